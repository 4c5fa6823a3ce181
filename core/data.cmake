# Shared data, tables, number texts, text codec, file helpers, special folders, configuration file.
target_sources(km_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mdlGlobal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clsMakeSpecialFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlFileUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlConfig.cpp)
