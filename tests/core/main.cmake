km_add_gtest(test_core_main SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mdlMain.cpp LIBS km_core km_link_binding km_platform_testing)
