# Read by ctest (each test program's include file, written by navi_test_dir()): registers a
# GoogleTest program's tests. By default each test is a ctest test of its own, a process of its
# own, as gtest_discover_tests() registers them. With NAVI_TEST_GROUPS=1 in ctest's environment
# (scripts/navi.sh's test steps) a program registers one ctest test per suite, named SUITE.*:
# one process runs the suite's tests, and the start of a process (the loader, the sanitizer's
# shadow memory, static initialisers, GoogleTest, a suite's shared set-up, for an end-to-end test
# the render library's driver) is paid once a suite instead of once a test. A test with a line
# of its own in tests/test_costs.txt (a long one, whose start is a small part of it) stays a
# process of its own, so that the long tests still spread over ctest's jobs. With
# NAVI_TEST_GROUPS=program (the test steps' unit and reader tests: a start costs some 0.2 CPU s
# under the sanitizers, the leak check's at the exit among it, and ctest's fork and exec of it)
# the suites without a line in that file share one process, a ctest test named PROGRAM.*; a suite
# or test with a line and a waiting suite keep their own as above, and an end-to-end program
# (label end-to-end) a suite a process.

# The include file reads CMake's GoogleTestAddTests.cmake first (ctest knows no CMAKE_ROOT).

# ctest starts the tests of a level of fixtures by their cost, the longest first, from the times
# of its last run in this tree; a fresh clone has none, and a long test started last leaves the
# other jobs idle at the end of a step. tests/test_costs.txt gives the long tests a cost (about
# their seconds, the slower build's) so that they start first. navi_ctest_costs(<tests...>): the
# program's tests (a parameterised test's name carries its value after " #"); none: its suites.
macro(navi_ctest_read_costs)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/test_costs.txt" lines
       REGEX "^[0-9]+ +[^ ]+$")
  set(names)
  set(costs)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9]+) +([^ ]+)$" ignored "${line}")
    list(APPEND names "${CMAKE_MATCH_2}")
    list(APPEND costs "${CMAKE_MATCH_1}")
  endforeach()
endmacro()

# The test steps run one job more than their cores (scripts/navi.sh check); a test that mostly
# waits on the real clock or on another process (tests/waiting_tests.txt) may take it, every other
# test takes one of the cores (the resource group below, which ctest ignores without the step's
# resource file). navi_ctest_read_waiting(): their names into `waiting`.
macro(navi_ctest_read_waiting)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/waiting_tests.txt" waiting
       REGEX "^[^# ]+$")
endmacro()

# navi_ctest_core(<test or SUITE.*> <var>): into var the properties that make the test hold a core
# (" RESOURCE_GROUPS cpus:1"), or nothing when it or its suite is in `waiting`.
function(navi_ctest_core test var)
  string(REGEX REPLACE "\\..*$" ".*" suite "${test}")
  list(FIND waiting "${test}" w)
  list(FIND waiting "${suite}" ws)
  if(w EQUAL -1 AND ws EQUAL -1)
    set(${var} " RESOURCE_GROUPS cpus:1" PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

function(navi_ctest_costs)
  navi_ctest_read_costs()
  if(NOT ARGN)
    # Suites: a name the program does not register is left alone (ctest ignores it).
    foreach(name cost IN ZIP_LISTS names costs)
      set_tests_properties("${name}" PROPERTIES COST ${cost})
    endforeach()
    return()
  endif()
  navi_ctest_read_waiting()
  foreach(test IN LISTS ARGN)
    string(REGEX REPLACE " +#.*$" "" base "${test}")
    list(FIND names "${base}" i)
    if(i GREATER -1)
      list(GET costs ${i} cost)
      set_tests_properties("${test}" PROPERTIES COST ${cost})
    endif()
    navi_ctest_core("${base}" core)
    if(core)
      set_tests_properties("${test}" PROPERTIES RESOURCE_GROUPS cpus:1)
    endif()
  endforeach()
endfunction()

# navi_ctest_register(<program> <working dir> <each file> <grouped file> <timeout>
#                     <properties...>)
function(navi_ctest_register exe workdir each_file grouped_file timeout)
  set(props ${ARGN})
  get_filename_component(name "${exe}" NAME)
  if(NOT EXISTS "${exe}")
    add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
    return()
  endif()
  if("$ENV{NAVI_TEST_GROUPS}" STREQUAL "" OR "$ENV{NAVI_TEST_GROUPS}" STREQUAL "0")
    if(NOT EXISTS "${each_file}" OR NOT "${each_file}" IS_NEWER_THAN "${exe}" OR
       NOT "${each_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}" OR
       NOT "${each_file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
      gtest_discover_tests_impl(
        TEST_EXECUTABLE "${exe}" TEST_WORKING_DIR "${workdir}"
        TEST_PROPERTIES TIMEOUT ${timeout} ${props}
        TEST_LIST ${name}_TESTS CTEST_FILE "${each_file}" TEST_DISCOVERY_TIMEOUT 30
        NO_PRETTY_TYPES FALSE NO_PRETTY_VALUES FALSE)
    endif()
    include("${each_file}")
    navi_ctest_costs(${${name}_TESTS})
    return()
  endif()
  # NAVI_TEST_GROUPS=program (above): its own file, so that a tree keeps both registrations.
  set(program_mode OFF)
  # An end-to-end program keeps a suite a process: each test starts the whole program afresh.
  if("$ENV{NAVI_TEST_GROUPS}" STREQUAL "program" AND NOT "end-to-end" IN_LIST props)
    set(program_mode ON)
    string(REGEX REPLACE "_suites\\.cmake$" "_program.cmake" grouped_file "${grouped_file}")
  endif()
  set(costs_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/test_costs.txt")
  set(waiting_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/waiting_tests.txt")
  if(NOT EXISTS "${grouped_file}" OR NOT "${grouped_file}" IS_NEWER_THAN "${exe}" OR
     NOT "${grouped_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}" OR
     NOT "${grouped_file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" OR
     NOT "${grouped_file}" IS_NEWER_THAN "${costs_file}" OR
     NOT "${grouped_file}" IS_NEWER_THAN "${waiting_file}")
    execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${workdir}"
                    TIMEOUT 30 OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${exe} --gtest_list_tests failed (${rc}):\n${listed}")
    endif()
    navi_ctest_read_costs()
    navi_ctest_read_waiting()
    # Suite lines end in '.' (a typed suite's with "# TypeParam = ..."); test lines are indented.
    string(REPLACE ";" "" listed "${listed}")
    string(REPLACE "\n" ";" lines "${listed}")
    set(suites)
    set(suite)
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
      elseif(suite AND line MATCHES "^  ([^ ]+)")
        # Kept before the next MATCHES, which clears CMAKE_MATCH_1 when it fails.
        set(case "${CMAKE_MATCH_1}")
        set(test "${suite}.${case}")
        # A suite whose tests are all disabled is not run: gtest would report it empty.
        if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
          if(NOT DEFINED count_${suite})
            list(APPEND suites "${suite}")
            set(count_${suite} 0)
            set(alone_${suite})
          endif()
          list(FIND names "${test}" i)
          if(i GREATER -1)
            list(GET costs ${i} cost)
            list(APPEND alone_${suite} "${test}")
            set(cost_${test} ${cost})
          else()
            math(EXPR count_${suite} "${count_${suite}} + 1")
          endif()
        endif()
      endif()
    endforeach()
    set(script "")
    set(all_alone)
    foreach(suite IN LISTS suites)
      list(APPEND all_alone ${alone_${suite}})
    endforeach()
    set(program_suites)
    set(program_count 0)
    set(program_cost 0)
    foreach(suite IN LISTS suites)
      foreach(test IN LISTS alone_${suite})
        navi_ctest_core("${test}" core)
        string(APPEND script
          "add_test([==[${test}]==] [==[${exe}]==] [==[--gtest_filter=${test}]==])\n"
          "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
          " TIMEOUT ${timeout} COST ${cost_${test}}${core}")
        foreach(p IN LISTS props)
          string(APPEND script " [==[${p}]==]")
        endforeach()
        string(APPEND script ")\n")
      endforeach()
      if(count_${suite} EQUAL 0)
        continue()
      endif()
      navi_ctest_core("${suite}.*" core)
      list(FIND names "${suite}.*" i)
      if(program_mode AND core AND i EQUAL -1)
        # A suite without a line (under 2 s): about a second of the process's cost. A listed one
        # keeps its process: it balances the jobs, and a test that forks a hundred writers took
        # three times as long from a process that had run the program's other suites first.
        list(APPEND program_suites "${suite}.*")
        math(EXPR program_count "${program_count} + ${count_${suite}}")
        math(EXPR program_cost "${program_cost} + 1")
        continue()
      endif()
      # The per-test limit, once for each of the suite's tests: a hung test still ends the step.
      math(EXPR limit "${timeout} * ${count_${suite}}")
      set(filter "${suite}.*")
      if(alone_${suite})
        list(JOIN alone_${suite} ":" apart)
        string(APPEND filter "-${apart}")
      endif()
      # No skip expression here: a skipped test must not hide its suite's others; gtest reports
      # each skip in the suite's output (scripts/navi.sh lists them).
      string(APPEND script
        "add_test([==[${suite}.*]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
        " TIMEOUT ${limit}${core}")
      foreach(p IN LISTS props)
        string(APPEND script " [==[${p}]==]")
      endforeach()
      string(APPEND script ")\n")
    endforeach()
    if(program_suites)
      # The program's short suites, each whole but its long tests, named after the program.
      math(EXPR limit "${timeout} * ${program_count}")
      list(JOIN program_suites ":" filter)
      if(all_alone)
        list(JOIN all_alone ":" apart)
        string(APPEND filter "-${apart}")
      endif()
      navi_ctest_core("${name}.*" core)
      string(APPEND script
        "add_test([==[${name}.*]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}.*]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
        " TIMEOUT ${limit} COST ${program_cost}${core}")
      foreach(p IN LISTS props)
        string(APPEND script " [==[${p}]==]")
      endforeach()
      string(APPEND script ")\n")
    endif()
    file(WRITE "${grouped_file}" "${script}")
  endif()
  include("${grouped_file}")
  navi_ctest_costs()
endfunction()
