km_add_gtest(test_core_texts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mdlTexts.cpp
  LIBS km_core km_texts_source)
# The table source and the source tree, so the tests can check the file itself and every id the
# code looks up.
target_compile_definitions(test_core_texts PRIVATE
  KM_STRINGS_TSV="${KM_STRINGS_TSV}"
  KM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
