# Helpers shared by every folder of the suite.
#
# Every library, test program and benchmark made through these helpers is
# built fast without changes in its folder (see "Build" in the README):
#  - unity batches: SUITE_UNITY_BATCH sources of a target compiled as one;
#    a source that cannot share a batch (two files with the same static or
#    anonymous-namespace name, a file-local macro that leaks) is left out with
#    suite_no_unity(file ...) in its folder's CMakeLists.txt;
#  - a precompiled header per target, made of the standard headers and the
#    platform layer's headers (framework, ui, controls, gdi) and Qt's and
#    GoogleTest's that the target can see through its libraries.
# -DSUITE_UNITY=OFF and -DSUITE_PCH=OFF build every source on its own, as a
# check that each includes what it uses.

option(SUITE_UNITY "Compile the sources of each target in batches" ON)
set(SUITE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
# gcc 12 warns wrongly of reads past the end inside the standard strings
# (-Warray-bounds) when they come from a precompiled header, so with gcc the
# headers are precompiled only on request; clang (the fuzz build) has them.
# Measured with gcc: they save a third of a lone test source's time but
# nothing in a batch, and making them costs about as much, so about 4 % of
# the CPU time of the test programs in all. Made once and shared by every
# test program of one set of headers, they still save nothing: loading the
# header (100 to 180 MB) costs gcc 12 as much as the parse it saves (a batch
# of the interface tests took 16.4 CPU seconds with it, 15.3 without).
# Batches of 16 save about 8 %, but bring together sources whose file-scope
# names clash.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  option(SUITE_PCH "Precompiled headers per target" ON)
else()
  option(SUITE_PCH "Precompiled headers per target" OFF)
endif()

# The test programs' own sources (setup and checks) are compiled for speed of
# compiling: no optimisation and no debug information take a batch about
# 0.55 of the time of -O1 with line tables. The libraries they test keep the
# build type's level. Under a sanitizer they keep line tables, for the
# reports' stacks, and -O1. -DSUITE_TEST_DEBUG=-g gives full debug information.
if(SUITE_SANITIZE)
  set(SUITE_TEST_DEBUG -g1 CACHE STRING "Debug information option of the test programs")
  set(SUITE_TEST_OPT -O1 CACHE STRING "Optimisation option of the test programs' own sources")
else()
  set(SUITE_TEST_DEBUG -g0 CACHE STRING "Debug information option of the test programs")
  set(SUITE_TEST_OPT -O0 CACHE STRING "Optimisation option of the test programs' own sources")
endif()

# Seconds of the longest ctest entries in a two-core run (_suite_add_test).
set(SUITE_TEST_COSTS
    corvale_tests_scale_2=65 interface_tests=25 grafton_score_view_tests_scale_2_long=50
    grafton_score_view_tests_scale_2=45 corvale_tests=53 sonmira_tests=41 tabulon_tests=37
    grafton_score_view_tests_long=37 grafton_score_view_tests=35 corvale_tests_scale_2_long=32
    grafton_view_tests_scale_2=32 grafton_view_tests=27 corvale_tests_long=26 sequencer_tests=25 pf_ui_tests=23
    sequencer_tests_long=21 portlane_tests=15 sonmira_tests_scale_2=12 grafton_display_tests=12 keystrip_tests=10
    sonoscope_tests_scale_2=8 sonoscope_tests=5)

# suite_no_unity(file ...): sources (relative to the calling folder) that are
# compiled on their own, outside the unity batches.
function(suite_no_unity)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# suite_no_pch(file ...): sources compiled without the target's precompiled
# header (one that a compiler warns about wrongly with it).
function(suite_no_pch)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The targets whose headers a target sees: its own libraries and, through
# them, their public ones.
function(_suite_visible_targets out)
  set(seen)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      foreach(l ${links})
        # $<LINK_ONLY:x> and other generator expressions name no headers.
        if(NOT l MATCHES "^\\$<")
          list(APPEND queue ${l})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Unity batches and the precompiled header for one target of the suite.
function(suite_speed_up target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  if(SUITE_UNITY AND count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_BATCH}
                                               UNITY_BUILD_MODE BATCH)
    # gcc takes a batch's sources for headers, and a test fixture in an
    # anonymous namespace for a header's type that a test's class derives from.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # A header is worth precompiling once it saves more parses than it costs.
  if(NOT SUITE_PCH OR count LESS 3)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    set(libs)
  endif()
  _suite_visible_targets(visible ${libs})
  set(headers <algorithm> <atomic> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory>
              <mutex> <string> <utility> <vector>)
  if(pf_base IN_LIST visible)
    list(APPEND headers "\"platform/types.h\"" "\"platform/debug.h\"" "\"platform/cstring.h\""
                        "\"platform/archive.h\"" "\"platform/collections.h\"")
  endif()
  if(pf_framework IN_LIST visible)
    list(APPEND headers "\"platform/framework.h\"")
  elseif(pf_ui IN_LIST visible)
    list(APPEND headers "\"platform/ui.h\"" "\"platform/controls.h\"")
  elseif(pf_graphics IN_LIST visible)
    list(APPEND headers "\"platform/gdi.h\"" "\"platform/cdc.h\"")
  endif()
  if(Qt6::Widgets IN_LIST visible)
    list(APPEND headers <QApplication> <QImage> <QPainter> <QWidget>)
  elseif(Qt6::Gui IN_LIST visible)
    list(APPEND headers <QImage> <QPainter>)
  endif()
  if(GTest::gtest IN_LIST visible)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# suite_library(name SOURCES ... LIBS ...): a shared library whose public
# headers live in <folder>/include.
function(suite_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
  suite_speed_up(${name})
endfunction()

# Under the sanitizers the user-interface tests run several times slower
# than in the plain build (ThreadSanitizer about four times, AddressSanitizer
# about twice, more when every entry runs side by side); their time limits
# grow with them.
function(_suite_scale_timeout var)
  if(SUITE_SANITIZE STREQUAL "thread")
    math(EXPR scaled "${${var}} * 4")
    set(${var} ${scaled} PARENT_SCOPE)
  elseif(SUITE_SANITIZE)
    math(EXPR scaled "${${var}} * 2")
    set(${var} ${scaled} PARENT_SCOPE)
  endif()
endfunction()

# suite_test(name SOURCES ... LIBS ... [LONG filter]): one GoogleTest
# executable, one ctest entry. LONG names (as a --gtest_filter pattern) tests
# that take long: they run as a second entry, <name>_long, beside the rest, so
# that a parallel run spreads them; KEEP names tests that the long entry runs
# too (a start-up the others need). Each test runs with folders of its own for
# the user's runtime files, settings, state and data (_suite_add_test below).
function(suite_test name)
  cmake_parse_arguments(A "" "TIMEOUT;LONG;KEEP" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS} ${SUITE_TEST_DEBUG} ${SUITE_TEST_OPT})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  _suite_scale_timeout(A_TIMEOUT)
  set(entries ${name})
  if(A_LONG)
    _suite_add_test(${name} $<TARGET_FILE:${name}> --gtest_filter=-${A_LONG})
    if(A_KEEP)
      _suite_add_test(${name}_long $<TARGET_FILE:${name}> --gtest_filter=${A_KEEP}:${A_LONG})
    else()
      _suite_add_test(${name}_long $<TARGET_FILE:${name}> --gtest_filter=${A_LONG})
    endif()
    list(APPEND entries ${name}_long)
  else()
    _suite_add_test(${name} $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${entries} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  suite_speed_up(${name})
endfunction()

# suite_benchmark(name SOURCES ... LIBS ...): a Google Benchmark executable,
# built by the target "benchmarks" (make bench), not by a plain build or
# make test, and never run by ctest.
if(NOT TARGET benchmarks)
  add_custom_target(benchmarks)
endif()
function(suite_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  add_dependencies(benchmarks ${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_options(${name} PRIVATE ${SUITE_WARNINGS})
endfunction()

# suite_plugin(name SOURCES ... LIBS ... [LINKED]): a plug-in of the program,
# built as suite_library builds a library but named <name>.so without a prefix
# and put into bin/PlugIns, where the program's loader looks. Its run path
# finds the suite's libraries one folder up and plug-ins it links beside it.
#
# LINKED: programs link the plug-in's code (its tests, the benchmarks). They
# link <name>, all its symbols, named <name>.so.linked beside the plug-in (the
# loader takes "*.so" only; its resource folder is the same); the program
# loads <name>_plugin, <name>.so made of the same objects, which exports its
# entry points only (cmake/plugin-exports.map): the dynamic loader binds its
# references to its own vtables, type names and data when it is linked, not
# by looking them up at each start.
function(suite_plugin name)
  cmake_parse_arguments(P "LINKED" "" "" ${ARGN})
  if(NOT P_LINKED)
    suite_library(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/PlugIns
                                             BUILD_RPATH "\$ORIGIN;\$ORIGIN/..")
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${P_UNPARSED_ARGUMENTS})
  add_library(${name}_objects OBJECT ${A_SOURCES})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name}_objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name}_objects PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  target_compile_options(${name}_objects PRIVATE ${SUITE_WARNINGS})
  suite_speed_up(${name}_objects)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so.linked" LIBRARY_OUTPUT_DIRECTORY
                                           ${CMAKE_BINARY_DIR}/bin/PlugIns BUILD_RPATH "\$ORIGIN;\$ORIGIN/..")

  set(exports ${CMAKE_SOURCE_DIR}/cmake/plugin-exports.map)
  add_library(${name}_plugin SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name}_plugin PRIVATE ${A_LIBS} ${A_PRIVATE_LIBS})
  target_link_options(${name}_plugin PRIVATE -Wl,--version-script=${exports})
  set_target_properties(${name}_plugin PROPERTIES OUTPUT_NAME ${name} PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                  ${CMAKE_BINARY_DIR}/bin/PlugIns BUILD_RPATH "\$ORIGIN;\$ORIGIN/.."
                                                  LINK_DEPENDS ${exports})
endfunction()

# suite_command_test(name COMMAND program args... [ENVIRONMENT ...]): a ctest
# entry for a program or script that is no GoogleTest executable, run like
# those of suite_test with folders of its own.
function(suite_command_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  _suite_add_test(${name} ${A_COMMAND})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  _suite_scale_timeout(A_TIMEOUT)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${A_ENVIRONMENT}")
endfunction()

# Every test runs through cmake/test-folders, which gives it empty private
# folders below build/test-home/<test> for XDG_RUNTIME_DIR, XDG_CONFIG_HOME,
# XDG_STATE_HOME and XDG_DATA_HOME, made afresh at each run, so that the
# tests never meet a running copy of the suite (its second-start socket) or
# the user's settings; programs that a test starts inherit them.
#
# The longest entries carry their seconds (SUITE_TEST_COSTS) as ctest's
# cost: a parallel run starts them first, instead of in the order of the
# folders, and does not end on one long entry started last. ctest keeps its
# own measures once it has run (Testing/Temporary/CTestCostData.txt); these
# order the first run of a fresh build, as CI's is.
function(_suite_add_test name)
  add_test(NAME ${name} COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/test-folders ${CMAKE_BINARY_DIR}/test-home/${name}
                                ${ARGN})
  foreach(entry ${SUITE_TEST_COSTS})
    string(FIND "${entry}" "${name}=" at)
    if(at EQUAL 0)
      string(LENGTH "${name}=" skip)
      string(SUBSTRING "${entry}" ${skip} -1 cost)
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()
