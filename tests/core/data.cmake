km_add_gtest(test_core_globals SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mdlGlobal.cpp LIBS km_core)
km_add_gtest(test_core_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mdlTables.cpp LIBS km_core)
km_add_gtest(test_core_numbertext SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_NumberText.cpp LIBS km_core)
km_add_gtest(test_core_textcodec SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_TextCodec.cpp LIBS km_core)
