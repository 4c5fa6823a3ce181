# Dialog helpers and the decimal-symbol check (logic, no toolkit) and km_core_ui, the core's small
# windows on Qt.
target_sources(km_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mdlDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clsDPointCheck.cpp)

add_library(km_core_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frmStatusBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMassage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMsgButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmVersion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstrumentCommand.cpp)
target_include_directories(km_core_ui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(km_core_ui PUBLIC km_core km_platform_qt Qt6::Widgets)

# The access code of the hidden entrance is a setting beside the executables, one file per
# edition, holding a salted hash; none is part of the program. km-access-code writes one
# (scripts/set-access-code).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_library(km_access_code STATIC ${CMAKE_CURRENT_LIST_DIR}/AccessCode.cpp)
target_include_directories(km_access_code PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(km_access_code PRIVATE OpenSSL::Crypto)
target_link_libraries(km_core_ui PRIVATE km_access_code)
add_executable(km-access-code ${CMAKE_CURRENT_LIST_DIR}/km_access_code_main.cpp)
target_link_libraries(km-access-code PRIVATE km_access_code)
