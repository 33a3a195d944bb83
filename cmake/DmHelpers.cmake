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
  set_property(GLOBAL APPEND PROPERTY DM_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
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
