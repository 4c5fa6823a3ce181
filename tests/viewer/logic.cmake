km_add_gtest(test_viewer_columns SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_WaveColumnData.cpp LIBS km_viewer_logic)
km_add_gtest(test_viewer_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_WaveViewLayout.cpp LIBS km_viewer_logic)
