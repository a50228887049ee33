# Content streams: operation parsing, the stream readers, the fast scanners,
# large-stream plans, dispatch to an operator sink and the graphics state.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/parse_operation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/inline_image.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/content_readers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/fast_scan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/large_stream.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/dispatch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/graphics_state.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/content_parser_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/content_dispatch_test.cpp
)
target_sources(pdf_kolim_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/content_fixtures_test.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/content/content_fixtures_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
# Text extraction: the text extractor and the records it makes.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/text_extractor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/span_buffer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/span_finishing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/tj_spaces.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/optional_content.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/placed_pdf.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/char_extraction.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/gap_box_index.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/space_decision.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/span_merging.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/cmap_sharing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/page_spans.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/page_chars.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/page_fonts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/annotation_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/xobject_kind.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/form_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/tj_words.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/link_patterns.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/word_boundary.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converters/shared_checks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/span_measurements.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/bidi.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/cmyk_color.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/text_extractor_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/char_widths_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/span_merging_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/word_boundary_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/page_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/annotation_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/form_text_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/content/text_extractor_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/span_merging_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/page_text_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
