# Helpers shared by every folder of the suite.

# suite_library(name SOURCES ... LIBS ...): a shared library whose public
# headers live in <folder>/include.
function(suite_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
endfunction()

# suite_test(name SOURCES ... LIBS ...): one GoogleTest executable, one ctest entry.
function(suite_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# suite_benchmark(name SOURCES ... LIBS ...): a Google Benchmark executable (built, not run by ctest).
function(suite_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
endfunction()

# suite_plugin(name SOURCES ... LIBS ...): a plug-in of the program, built as
# suite_library builds a library but named <name>.so without a prefix and put
# into bin/PlugIns, where the program's loader looks. Its run path finds the
# suite's libraries one folder up and plug-ins it links beside it.
function(suite_plugin name)
  suite_library(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/PlugIns
                                           BUILD_RPATH "\$ORIGIN;\$ORIGIN/..")
endfunction()
