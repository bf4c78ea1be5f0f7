# navi_module(<target> [DEPS lib...] [SOURCES extra...])
# A static library of the system's own code made of every .cpp in the calling folder.
# Compiled position-independent with hidden visibility: it ends up inside libnavi.so,
# which exports ZEB_DLL_MAIN only.
# The system's libraries are compiled in unity batches of eight files, as the test programs are:
# the standard headers each file includes are parsed once per batch (a cold build of the core,
# platform, graphics and recogniser libraries took two thirds of the CPU time of file by file),
# and an edit recompiles seven files besides its own. A file-local name (anonymous namespace,
# static) must be unique within its library; a file left out says why on its CMake line.
# NAVI_UNITY=OFF compiles file by file (to measure, or to find a clash's files).
option(NAVI_UNITY "Compile the system's libraries in unity batches" ON)
set(NAVI_UNITY_BATCH 8)
function(navi_module name)
  cmake_parse_arguments(M "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs AND NOT M_SOURCES)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs} ${M_SOURCES})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NAVI_UNITY)
    navi_unity(${name} ${NAVI_UNITY_BATCH} DEFER)
  endif()
endfunction()

# navi_unity(<target> <size> [DEFER]): the target's .cpp files compiled in batches of <size>, in
# the order of its sources, as CMake's UNITY_BUILD batches them (a file with its own compile
# options, definitions or include folders stays out and compiles alone). The batch files are
# written here, not by CMake: CMake 3.25 includes each file by its absolute path, so the compiler
# cache's direct mode (which hashes the batch's text before any preprocessing) never matched a
# batch of a clone in another folder, and every batch paid the preprocessor to hit. Ours include by
# the path from the project root (or from the build's generated folder), both on the include path,
# so a batch's text is the same in every clone. DEFER: after the calling folder's CMakeLists.txt
# ends, so source properties set after the target are seen.
function(navi_unity target size)
  if(ARGV2 STREQUAL "DEFER")
    # A deferred call's arguments are read when it runs: give it their values now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL navi_unity [[${target}]] [[${size}]])")
    return()
  endif()
  get_target_property(done ${target} NAVI_UNITY_DONE)
  if(done)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(bin ${target} BINARY_DIR)
  get_target_property(srcs ${target} SOURCES)
  set(kept)
  set(members)
  set(lines)
  foreach(src ${srcs})
    set(member OFF)
    if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
      set(member ON)
      # A relative name is the target's folder's, not the calling folder's.
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
      foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                   SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY)
        get_source_file_property(v ${abs} DIRECTORY ${dir} ${prop})
        if(v)
          set(member OFF)
        endif()
      endforeach()
    endif()
    if(NOT member)
      list(APPEND kept ${src})
      continue()
    endif()
    set(path ${abs})
    string(FIND "${path}" "${CMAKE_BINARY_DIR}/generated/" in_generated)
    string(FIND "${path}" "${CMAKE_SOURCE_DIR}/" in_source)
    if(in_generated EQUAL 0)
      file(RELATIVE_PATH path ${CMAKE_BINARY_DIR}/generated ${path})
    elseif(in_source EQUAL 0)
      file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${path})
    endif()
    list(APPEND lines "#include \"${path}\"")
    list(APPEND members ${abs})
  endforeach()
  list(LENGTH lines n)
  set(batches)
  set(i 0)
  while(i LESS n)
    math(EXPR batch "${i} / ${size}")
    math(EXPR last "${i} + ${size} - 1")
    if(last GREATER_EQUAL n)
      math(EXPR last "${n} - 1")
    endif()
    set(text "/* A unity batch of ${target} (cmake/navi.cmake) */\n")
    set(generated)
    foreach(j RANGE ${i} ${last})
      list(GET lines ${j} line)
      string(APPEND text "${line}\n")
      # A generated member's command runs before the batch compiles (and brings the command
      # into the target).
      list(GET members ${j} member)
      get_source_file_property(g ${member} DIRECTORY ${dir} GENERATED)
      if(g)
        list(APPEND generated ${member})
      endif()
    endforeach()
    # Written only when changed: an unchanged batch is not compiled again.
    set(file ${bin}/Unity/${target}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
    if(generated)
      set_source_files_properties(${file} DIRECTORY ${dir} PROPERTIES OBJECT_DEPENDS "${generated}")
    endif()
    list(APPEND batches ${file})
    math(EXPR i "${last} + 1")
  endwhile()
  list(APPEND kept ${batches})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF SOURCES "${kept}" NAVI_UNITY_DONE ON)
endfunction()

# navi_unity_folders(<folder>...): the libraries and programs of several files that these
# folders (and the folders below) add compile in unity batches of eight, as the system's
# libraries do (navi_unity): the card kit's and the stand-ins'. A program of one file gains
# nothing and stays as it is. A file-local name must be unique within its library. A file with its
# own compile options or definitions stays out of its batch: its CMake line says why it has them.
function(navi_unity_folders)
  foreach(dir ${ARGN})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(subdirs)
      navi_unity_folders(${subdirs})
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      get_target_property(srcs ${t} SOURCES)
      list(FILTER srcs INCLUDE REGEX "\\.cpp$")
      set(n 0)
      foreach(src ${srcs})
        set(own)
        get_filename_component(src ${src} ABSOLUTE BASE_DIR ${dir})
        foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
          get_source_file_property(v ${src} DIRECTORY ${dir} ${prop})
          if(v)
            set(own 1)
          endif()
        endforeach()
        if(NOT own)
          math(EXPR n "${n} + 1")
        endif()
      endforeach()
      if(NAVI_UNITY AND n GREATER 1 AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
        navi_unity(${t} ${NAVI_UNITY_BATCH})
      endif()
    endforeach()
  endforeach()
endfunction()

# Test programs are compiled in unity batches: GoogleTest's headers and macros, two thirds of a
# build's compile time, are parsed once per batch instead of once per file. Eight files a batch:
# the headers parsed once where eight files parsed them, while an edit to one test file recompiles
# seven others, not its whole folder (the largest has 42 files). Each test file keeps its
# helpers and tests in a namespace named after the file, so names never clash in a batch (an
# anonymous namespace is one namespace across the batch). Batches replaced the precompiled header:
# it saved little more, and clang's held the clone's folder, so other clones missed the cache.
set(NAVI_TEST_UNITY_BATCH 8)
function(navi_test_unity name)
  navi_unity(${name} ${NAVI_TEST_UNITY_BATCH} DEFER)
  # GCC 12 reports the standard library's own inlined string copies in the test files as out of
  # bounds (false, as -Wrestrict above; fixed in GCC 13). The sanitizer suite runs these tests.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                           -Wno-stringop-overread)
  endif()
endfunction()

# navi_test_dir(<target> [SAMPLE_CARD] [STRIP_CARD] [CARD_FIXTURE fixture] [LABEL label]
#               [TIMEOUT s] [LIBS lib...] [SOURCES extra...] [ASAN_FILES test_x.cpp...]
#               [TSAN_FILES test_y.cpp...])
# One GoogleTest program made of every test_*.cpp in the calling folder. SAMPLE_CARD: its tests
# copy the sample card that the fixture sample_card builds once per run (tests/harness/);
# STRIP_CARD: the large-map tests' strip card instead (fixture strip_card); CARD_FIXTURE: with
# the sample card, a kit card made beside it by that fixture (shifted_map, large_poi_card:
# tests/harness/CMakeLists.txt), which requires the sample card's. TIMEOUT: seconds a
# test may take (120). LABEL:
# a ctest label for all its tests (ctest -L / -LE). ASAN_FILES, TSAN_FILES: the only test files
# of the program in the AddressSanitizer or ThreadSanitizer build, when that build runs only
# their tests (the rest would be compiled for nothing).
function(navi_test_dir name)
  cmake_parse_arguments(T "SAMPLE_CARD;STRIP_CARD" "CARD_FIXTURE;LABEL;TIMEOUT"
                        "LIBS;SOURCES;ASAN_FILES;TSAN_FILES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props)
  if(T_LABEL)
    list(APPEND props LABELS ${T_LABEL})
  endif()
  if(T_STRIP_CARD)
    # The strip's own build requires the sample card's.
    list(APPEND props FIXTURES_REQUIRED strip_card ENVIRONMENT NAVI_STRIP_CARD=${NAVI_STRIP_CARD})
  elseif(T_CARD_FIXTURE)
    # Its own build requires the sample card's.
    list(APPEND props FIXTURES_REQUIRED ${T_CARD_FIXTURE}
         ENVIRONMENT NAVI_SAMPLE_CARD=${NAVI_SAMPLE_CARD})
  elseif(T_SAMPLE_CARD)
    list(APPEND props FIXTURES_REQUIRED sample_card
         ENVIRONMENT NAVI_SAMPLE_CARD=${NAVI_SAMPLE_CARD})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  set(only)
  if(NAVI_SANITIZE AND T_ASAN_FILES)
    set(only ${T_ASAN_FILES})
  elseif(NAVI_TSAN AND T_TSAN_FILES)
    set(only ${T_TSAN_FILES})
  endif()
  if(only)
    set(srcs)
    foreach(f ${only})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
        message(FATAL_ERROR "${name}: no test file ${f}")
      endif()
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  endif()
  add_executable(${name} ${srcs} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${NAVI_TEST_OPTIMIZE} ${NAVI_TEST_NO_COVERAGE})
  navi_test_unity(${name})
  # The folders come from navi_build_paths (tests/build_paths.h), never from the command line.
  target_link_libraries(${name} PRIVATE ${T_LIBS} navi_build_paths GTest::gtest GTest::gtest_main
                        Threads::Threads)
  # Registered when ctest starts (cmake/navi_ctest.cmake): a test a process, or with
  # NAVI_TEST_GROUPS=1 a suite a process (its long tests a process each).
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(args)
  foreach(p ${props})
    string(APPEND args " [==[${p}]==]")
  endforeach()
  file(GENERATE OUTPUT "${base}_ctest.cmake" CONTENT
       "include([==[${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake]==])
include([==[${NAVI_CTEST_SCRIPT}]==])\nnavi_ctest_register([==[$<TARGET_FILE:${name}>]==] \
[==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${base}_each.cmake]==] [==[${base}_suites.cmake]==] \
${T_TIMEOUT}${args})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_ctest.cmake")
  set_property(GLOBAL APPEND PROPERTY NAVI_TEST_PROGRAMS "$<TARGET_FILE:${name}>")
endfunction()
set(NAVI_CTEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/navi_ctest.cmake)

# The sample card of the tests, built once per ctest run (tests/harness/CMakeLists.txt), and the
# strip card of the large-map tests.
set(NAVI_SAMPLE_CARD ${CMAKE_BINARY_DIR}/test-cards/sample)
set(NAVI_STRIP_CARD ${CMAKE_BINARY_DIR}/test-cards/strip)

# navi_fuzz_target(<name> [LIBS lib...] [SOURCES extra...])
# A libFuzzer program made of <name>.cpp in the calling folder and the shared fuzz support
# (tests/fuzz), built only with NAVI_FUZZ; scripts/navi.sh fuzz finds it in fuzz_targets.txt.
# libFuzzer's calls of the target's LLVMFuzzerTestOneInput go through the support's wrapper
# (--wrap), which fails an input that keeps state from one input to the next.
function(navi_fuzz_target name)
  if(NOT NAVI_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer -Wl,--wrap=LLVMFuzzerTestOneInput)
  target_link_libraries(${name} PRIVATE navi_fuzz_support ${F_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY NAVI_FUZZ_TARGETS ${name})
endfunction()
