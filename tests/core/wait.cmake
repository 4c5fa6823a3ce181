km_add_gtest(test_core_wait SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mdlWait.cpp LIBS km_core km_platform_testing)
