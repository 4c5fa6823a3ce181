# Dialog helpers and the decimal-symbol check (logic, no toolkit) and km_core_ui, the core's small
# windows on Qt.
target_sources(km_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mdlDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clsDPointCheck.cpp)

add_library(km_core_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frmStatusBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMassage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMsgButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmVersion.cpp)
target_include_directories(km_core_ui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(km_core_ui PUBLIC km_core km_platform_qt Qt6::Widgets)

# The access codes of the hidden entrance are settings beside the executables, one per edition,
# not part of the program.
foreach(access_file KM5568.access KM5568Eng.access)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${access_file} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${access_file} COPYONLY)
endforeach()
