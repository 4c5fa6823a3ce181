# Shared data, tables, number texts, text codec, file helpers, special folders, configuration file,
# and the texts in which an instrument's settings travel with their validation (the connection
# below the settings windows reads and writes them).
target_sources(km_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mdlGlobal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clsMakeSpecialFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaseFold.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilePaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlFileUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlSettingText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdlCheckSettings.cpp)
