# dm_add_test(NAME src... LIBS lib... [ENV VAR=VALUE...] [XVFB])
# One GoogleTest executable registered with CTest. Tests run with the
# source tree's data folder as a known location (DM_SOURCE_DIR) and an
# offscreen Qt platform; XVFB wraps the run in tools/with-xvfb (a private Xvfb) for X11 tests.
function(dm_add_test name)
  cmake_parse_arguments(T "XVFB" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    DM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Sanitizer builds run several times slower.
  set(timeout 300)
  if(DM_ASAN OR DM_TSAN)
    set(timeout 1200)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "DM_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  if(T_XVFB)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tools/with-xvfb $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS x11)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
  endif()
endfunction()
