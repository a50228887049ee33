# HTML of a PDF page: escaping, span markup, tables, the semantic page
# converter with its heading rule and the layout-preserving variant, with
# the row texts and row tests they share with other outputs.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/html/html_escape.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/html/span_markup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/html/table_html.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/html/layout_html.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/html/heading_rule.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/html/html_converter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/html/page_images_html.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_html/body_close.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_html/page_html.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/soft_hyphens.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/editor/row_plain_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/row_text_tests.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/html_fragments_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/html_converter_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/page_html_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/page_html_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
