# Tests of the dialog helpers, the picture surface, the decimal-symbol check and the small windows.
km_add_gtest(test_core_picture QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_Picture.cpp LIBS km_platform_qt)
km_add_gtest(test_core_picture_text QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_PictureText.cpp LIBS km_platform_qt)
km_add_gtest(test_core_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mdlDialogs.cpp
  LIBS km_core km_platform_testing)
km_add_gtest(test_core_dpointcheck SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_clsDPointCheck.cpp
  LIBS km_core km_platform_testing)
km_add_gtest(test_core_windows QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_coreWindows.cpp ${CMAKE_CURRENT_LIST_DIR}/test_frmVersion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_InstrumentCommand.cpp
  LIBS km_core_ui km_access_code km_platform_testing Qt6::Test)
# The ceiling test derives a key of its own.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
km_add_gtest(test_core_access_code SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_AccessCode.cpp LIBS km_access_code OpenSSL::Crypto)

# Not a test: renders the windows to PNG files for a look (run it with an output folder).
add_executable(snap_coreWindows ${CMAKE_CURRENT_LIST_DIR}/snap_coreWindows.cpp)
target_link_libraries(snap_coreWindows PRIVATE km_core_ui)

# The access-code script on a checkout where its tool is not built yet.
add_test(NAME SetAccessCode.SaysWhatItDoesWhileItBuilds
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_set_access_code.sh ${CMAKE_SOURCE_DIR})
