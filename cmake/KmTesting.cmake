# km_add_gtest(<name> SOURCES ... LIBS ... [QT])
# One GoogleTest executable per call, registered test by test with ctest.
# QT marks a test that drives windows: it gets a QApplication on the offscreen platform.
include(GoogleTest)
function(km_add_gtest name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE km_qt_test_main)
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    set(env "QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    set(env "KM_TEST=1")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# km_add_wm_test(<name> SOURCES ... LIBS ...)
# A window test under a real window manager: each test runs in a process of its own on the xcb
# platform, on an X server of its own with openbox (tests/support/XProbe.h says how to drive it).
# Needs no display of the caller's: plain ctest starts what it needs.
function(km_add_wm_test name)
  # PREFIX names the tests apart when the sources also run on the offscreen platform.
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} km_wm_test_main GTest::gtest GTest::gmock)
  # A crash prints the stack with the names of the test's own functions.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  gtest_discover_tests(${name}
    TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES ENVIRONMENT "KM_TEST=1" TIMEOUT 120 LABELS wm
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
