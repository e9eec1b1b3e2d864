# Build-wide flags and the helpers every folder uses to add tests, fuzz targets and benchmarks.

add_compile_options(-Wall -Wextra)

# GCC 12 at -O2 reports std::string copies inside libstdc++ as overlapping themselves when it
# inlines them (a known false report, gone in GCC 13); it would hide real warnings in a release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(QPX_SANITIZE)
  add_compile_options(-fsanitize=${QPX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QPX_SANITIZE})
endif()
if(QPX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
if(QPX_TESTS AND NOT QPX_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QPX_BENCH AND NOT QPX_FUZZ)
  find_package(benchmark REQUIRED)
endif()

set(QPX_TEST_TIMEOUT 300)

# qpx_add_test(name SOURCES ... LIBS ... [THREADED] [QT])
#   THREADED: also runs under the tsan preset (label "threaded").
#   QT: needs the Qt shell; runs on the offscreen platform.
function(qpx_add_test name)
  cmake_parse_arguments(T "THREADED;QT" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QPX_TESTS OR QPX_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testing/include)
  add_test(NAME ${name} COMMAND ${name})
  set(labels unit)
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  if(T_QT)
    list(APPEND labels qt)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    TIMEOUT ${QPX_TEST_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;QPX_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# qpx_add_fuzz(name SOURCES ... LIBS ... CORPUS dir)
#   The source defines LLVMFuzzerTestOneInput. Under QPX_FUZZ it links libFuzzer; otherwise a
#   replay driver runs every file of the committed corpus through the same entry point as a test.
#   Under QPX_FUZZ the libFuzzer binary itself runs over the corpus once as a test (ctest --preset fuzz).
function(qpx_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  foreach(lib IN LISTS F_LIBS)
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  if(QPX_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    # One pass over the corpus under libFuzzer itself: a target that only breaks under the real
    # driver (its start, its own input handling) fails here, not only when someone fuzzes.
    add_test(NAME fuzz_${name}_libfuzzer COMMAND fuzz_${name} -runs=0 ${F_CORPUS})
    set_tests_properties(fuzz_${name}_libfuzzer PROPERTIES
      LABELS "fuzz"
      TIMEOUT ${QPX_TEST_TIMEOUT}
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  elseif(QPX_TESTS)
    add_executable(fuzz_${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_${name}_replay PRIVATE ${F_LIBS})
    add_test(NAME fuzz_${name}_corpus COMMAND fuzz_${name}_replay ${F_CORPUS})
    set_tests_properties(fuzz_${name}_corpus PROPERTIES LABELS "fuzz" TIMEOUT ${QPX_TEST_TIMEOUT})
  endif()
endfunction()

# qpx_add_bench(name SOURCES ... LIBS ...)
function(qpx_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QPX_BENCH OR QPX_FUZZ)
    return()
  endif()
  foreach(lib IN LISTS B_LIBS)
    if(NOT TARGET ${lib} AND lib MATCHES "^qpx_|^tessolin")
      return()
    endif()
  endforeach()
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(qpx_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
