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
    VISIBILITY_INLINES_HIDDEN ON
    UNITY_BUILD ${NAVI_UNITY}
    UNITY_BUILD_BATCH_SIZE ${NAVI_UNITY_BATCH})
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
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE
                                           ${NAVI_TEST_UNITY_BATCH})
  # GCC 12 reports the standard library's own inlined string copies in the test files as out of
  # bounds (false, as -Wrestrict above; fixed in GCC 13). The sanitizer suite runs these tests.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                           -Wno-stringop-overread)
  endif()
endfunction()

# navi_test_dir(<target> [SAMPLE_CARD] [STRIP_CARD] [LABEL label] [TIMEOUT s] [LIBS lib...]
#               [SOURCES extra...] [ASAN_FILES test_x.cpp...] [TSAN_FILES test_y.cpp...])
# One GoogleTest program made of every test_*.cpp in the calling folder. SAMPLE_CARD: its tests
# copy the sample card that the fixture sample_card builds once per run (tests/harness/);
# STRIP_CARD: the large-map tests' strip card instead (fixture strip_card). TIMEOUT: seconds a
# test may take (120). LABEL:
# a ctest label for all its tests (ctest -L / -LE). ASAN_FILES, TSAN_FILES: the only test files
# of the program in the AddressSanitizer or ThreadSanitizer build, when that build runs only
# their tests (the rest would be compiled for nothing).
function(navi_test_dir name)
  cmake_parse_arguments(T "SAMPLE_CARD;STRIP_CARD" "LABEL;TIMEOUT"
                        "LIBS;SOURCES;ASAN_FILES;TSAN_FILES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABEL)
    list(APPEND props LABELS ${T_LABEL})
  endif()
  if(T_STRIP_CARD)
    # The strip's own build requires the sample card's.
    list(APPEND props FIXTURES_REQUIRED strip_card ENVIRONMENT NAVI_STRIP_CARD=${NAVI_STRIP_CARD})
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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()

# The sample card of the tests, built once per ctest run (tests/harness/CMakeLists.txt), and the
# strip card of the large-map tests.
set(NAVI_SAMPLE_CARD ${CMAKE_BINARY_DIR}/test-cards/sample)
set(NAVI_STRIP_CARD ${CMAKE_BINARY_DIR}/test-cards/strip)

# navi_fuzz_target(<name> [LIBS lib...] [SOURCES extra...])
# A libFuzzer program made of <name>.cpp in the calling folder and the shared fuzz support
# (tests/fuzz), built only with NAVI_FUZZ; scripts/navi.sh fuzz finds it in fuzz_targets.txt.
function(navi_fuzz_target name)
  if(NOT NAVI_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE navi_fuzz_support ${F_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY NAVI_FUZZ_TARGETS ${name})
endfunction()
