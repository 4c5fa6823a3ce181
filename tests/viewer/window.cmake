km_add_gtest(test_viewer_window QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frmWaveDataView.cpp
  LIBS km_viewer km_platform_testing)
target_compile_definitions(test_viewer_window PRIVATE KM_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
target_link_libraries(test_viewer_window PRIVATE Qt6::Test)
