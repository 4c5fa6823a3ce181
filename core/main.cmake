target_sources(km_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mdlMain.cpp)
