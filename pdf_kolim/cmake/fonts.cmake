# Fonts: the font record, ToUnicode CMaps and their process-wide cache, glyph
# names, named encodings, CID collections, name classification, Type 1
# built-in encodings, script text rules and the generated constant tables.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/cmap.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/cmap_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/encodings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_classification.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_info.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/glyph_names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/predefined_cid.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/predefined_cidfont.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/script_rules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/type1_encoding.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_cmap_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_cmap_cache_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_encodings_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_classification_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_glyph_names_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_script_rules_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_type1_encoding_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts_cmap_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
