# Text lookup and the message tables, over the compiled string table.
target_sources(km_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mdlTexts.cpp)
target_link_libraries(km_core PUBLIC km_texts)
