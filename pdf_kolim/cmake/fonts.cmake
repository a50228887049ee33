# Fonts: the font record, ToUnicode CMaps and their process-wide cache, glyph
# names, named encodings, CID collections, name classification, Type 1
# built-in encodings, script text rules, the generated constant tables, and
# the embedded font programs (TrueType cmaps, CFF charsets and encodings,
# the OpenType wrapper, cmap and width injection, fonts for embedding,
# system fallback fonts).
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/cff_encoding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/cff_reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/cmap_subtables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/deferred_program.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/embedded_font.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/fallback_fonts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_injection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/freetype_face.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/lazy_program_data.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/opentype_wrapper.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/program_glyph_names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/sfnt_directory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/truetype_cmap.cpp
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
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/char_to_unicode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/cid_widths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/descendant_font.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/encoding_resolution.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_char_map.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_dict.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_widths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/legacy_decoders.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/unicode_decode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_fingerprint.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/font_graph_digest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/document_fonts.cpp
)
# FreeType reads caller fonts prepared for embedding.
target_link_libraries(pdf_kolim PRIVATE PkgConfig::FREETYPE)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_cmap_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_cmap_cache_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_code_memo_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_single_char_table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_encodings_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_classification_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_glyph_names_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_script_rules_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_type1_encoding_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_truetype_cmap_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_sfnt_directory_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_cff_encoding_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_opentype_wrapper_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_font_injection_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_embedded_font_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_lazy_program_data_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_fallback_fonts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_font_programs_hostile_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_fixture_fonts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_font_dict_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_font_fingerprint_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_deferred_program_test.cpp
)
set_source_files_properties(
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_cmap_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_truetype_cmap_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_cff_encoding_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_font_injection_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_embedded_font_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_lazy_program_data_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_font_programs_hostile_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_fixture_fonts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fonts/fonts_deferred_program_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
