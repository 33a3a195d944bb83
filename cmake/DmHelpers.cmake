# dm_test_code(target...)
# The tests' own code (test programs, fixtures, test kits) compiles for a
# quick build (DM_QUICK_TEST_CODE, on by default): without optimisation,
# since it runs once per test and the optimiser spends up to half of a test
# unit's compile time on GoogleTest's expanded macros, and in the
# AddressSanitizer build without UBSan's checks of its own statements, which
# take a third of that build's compile time. The program's code under test
# keeps its preset's flags, so what the tests run is still the optimised
# program, and in the 'asan' preset still checked by both sanitizers.
# The programs a test only starts (the game stand-in) keep the preset's flags.
option(DM_QUICK_TEST_CODE "Compile test code unoptimised (and without UBSan's checks under DM_ASAN)" ON)
function(dm_test_code)
  if(NOT DM_QUICK_TEST_CODE)
    return()
  endif()
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -O0)
    if(DM_ASAN)
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
  endforeach()
endfunction()

# dm_add_test(NAME src... LIBS lib... [ENV VAR=VALUE...] [XVFB] [WM name] [CASES suffix=filter...])
# One GoogleTest executable registered with CTest. Tests run with the
# source tree's data folder as a known location (DM_SOURCE_DIR) and an
# offscreen Qt platform; XVFB wraps the run in tools/with-xvfb (a private Xvfb) for X11 tests.
# WM (e.g. openbox) runs that window manager on the private Xvfb too.
# CASES registers one CTest entry NAME.suffix per GoogleTest filter instead
# of one for the whole program (long real-time cases that may run in parallel).
# Every test program joins the target `dm_tests` (top CMakeLists.txt), which
# builds what CTest runs and nothing else.
function(dm_add_test name)
  cmake_parse_arguments(T "XVFB" "WM" "SOURCES;LIBS;ENV;CASES" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  dm_test_code(${name})
  set_property(GLOBAL APPEND PROPERTY DM_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  dm_test_precompiled(${name})
  target_compile_definitions(${name} PRIVATE
    DM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Sanitizer builds run several times slower.
  set(timeout 300)
  if(DM_ASAN OR DM_TSAN)
    set(timeout 1200)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "DM_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  # A sanitizer finding fails the test (UBSan only prints by default); leaks
  # inside Qt, X and the model libraries are suppressed, ours are reported.
  set(supp ${CMAKE_SOURCE_DIR}/tools/sanitizers)
  if(DM_ASAN)
    list(APPEND env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
      "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${supp}/ubsan.supp")
  endif()
  if(DM_TSAN)
    # Qt, OpenCV and the other system libraries are not built for TSan: their
    # own locks wait on futexes TSan cannot see, so the allocations and
    # copies they make on their worker threads would read as races. Their
    # calls into the runtime (malloc, memcpy, ...) are left out; every access
    # our own code makes is still checked.
    list(APPEND env "TSAN_OPTIONS=suppressions=${supp}/tsan.supp:halt_on_error=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1")
  endif()
  set(runner)
  set(labels)
  if(T_WM)
    set(runner ${CMAKE_SOURCE_DIR}/tools/with-xvfb --wm ${T_WM})
    set(labels LABELS x11)
  elseif(T_XVFB)
    set(runner ${CMAKE_SOURCE_DIR}/tools/with-xvfb)
    set(labels LABELS x11)
  endif()
  if(NOT T_CASES)
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} ${labels})
    return()
  endif()
  # One CTest entry per group of cases, so that `ctest -j` runs them side by side.
  foreach(case ${T_CASES})
    string(REPLACE "=" ";" parts "${case}")
    list(GET parts 0 suffix)
    list(GET parts 1 filter)
    add_test(NAME ${name}.${suffix} COMMAND ${runner} $<TARGET_FILE:${name}> --gtest_filter=${filter})
    set_tests_properties(${name}.${suffix} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} ${labels})
  endforeach()
endfunction()

# dm_precompile(target header...)
# Precompiles third-party headers that every file of a many-file library
# includes (OpenCV, JSON, Qt). Only for headers outside this tree: a change
# of ours never rebuilds the precompiled header.
set(DM_PCH_STD <string> <vector> <map> <memory> <functional> <optional> <mutex> <thread> <atomic> <chrono>)
set(DM_PCH_QT_WIDGETS <QObject> <QString> <QWidget> <QLabel> <QPushButton> <QComboBox> <QMessageBox> <QTimer>)
function(dm_precompile target)
  if(DM_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# dm_test_precompiled(target)
# Test programs share one precompiled header of the third-party headers
# nearly all of them read (GoogleTest, the JSON library, OpenCV's core, Qt's
# core, the standard library; target dm_test_pch, made by the first test
# program): each test unit then parses its own code and the project's
# headers only. The flags that decide whether a precompiled header fits
# (optimisation, sanitizers, definitions the headers read) are the same for
# every test program; CMake's -Winvalid-pch says so if one ever does not, and
# the headers are then read as text.
set(DM_PCH_TESTS <gtest/gtest.h> <nlohmann/json.hpp> <opencv2/core.hpp> <QObject> <QString> ${DM_PCH_STD}
    <filesystem> <fstream> <sstream> <algorithm> <stdexcept>)
function(dm_test_precompiled target)
  if(NOT DM_PCH)
    return()
  endif()
  # Every test program can read what the shared header includes.
  target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json opencv_core Qt6::Core)
  if(NOT TARGET dm_test_pch)
    # Written only when it changes, so that a new configure run rebuilds nothing.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/dm_test_pch.cpp
         CONTENT "// The shared precompiled header of the test programs.\n")
    add_library(dm_test_pch OBJECT ${CMAKE_BINARY_DIR}/dm_test_pch.cpp)
    dm_test_code(dm_test_pch)
    target_link_libraries(dm_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads
                          nlohmann_json::nlohmann_json opencv_core Qt6::Core)
    target_compile_definitions(dm_test_pch PRIVATE
      DM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DM_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set_target_properties(dm_test_pch PROPERTIES UNITY_BUILD OFF)
    target_precompile_headers(dm_test_pch PRIVATE ${DM_PCH_TESTS})
  endif()
  target_precompile_headers(${target} REUSE_FROM dm_test_pch)
endfunction()
