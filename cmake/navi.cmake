# navi_module(<target> [DEPS lib...] [SOURCES extra...])
# A static library of the system's own code made of every .cpp in the calling folder.
# Compiled position-independent with hidden visibility: it ends up inside libnavi.so,
# which exports ZEB_DLL_MAIN only.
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
endfunction()

# GoogleTest and the standard headers most tests include, parsed once per build tree instead of
# once per test file (they were about half of a test file's compile time). Every test program
# reuses the header of navi_test_pch, built with the same flags.
set(NAVI_TEST_PCH_HEADERS <gtest/gtest.h> <vector> <string> <cstring> <cstdlib> <cstdio> <cmath>
    <algorithm> <memory> <map> <fstream> <filesystem>)
function(navi_test_pch name)
  if(NOT TARGET navi_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/test_pch.cpp CONTENT "// test headers\n")
    add_library(navi_test_pch OBJECT ${CMAKE_BINARY_DIR}/generated/test_pch.cpp)
    target_link_libraries(navi_test_pch PRIVATE GTest::gtest)
    target_compile_options(navi_test_pch PRIVATE ${NAVI_TEST_OPTIMIZE} ${NAVI_TEST_NO_COVERAGE})
    target_precompile_headers(navi_test_pch PRIVATE ${NAVI_TEST_PCH_HEADERS})
    # Clang records the header's time in the precompiled header and refuses one the compiler
    # cache gives back from another clone.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(navi_test_pch PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
  target_precompile_headers(${name} REUSE_FROM navi_test_pch)
  # GCC 12 reports the standard library's own inlined string copies as out of bounds when its
  # headers come precompiled (false, as -Wrestrict above; fixed in GCC 13). The sanitizer suite
  # runs these tests.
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
  navi_test_pch(${name})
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
