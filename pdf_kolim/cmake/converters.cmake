# Converter helpers shared by the Markdown, plain-text and HTML outputs of a
# page: span tests, heading and list tests, label-value joining, Markdown
# writing operations and tables, the converter patterns, white-space
# normalisation, file-name sanitising, line-end hyphenation and the
# span-by-span text joining of the page-text writers.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/converter_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/span_tests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/text_tests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/heading_candidate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/label_value_lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/markdown_writing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/markdown_table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/markdown_patterns.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/markdown_converter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/span_text_class.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/markdown_footnotes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/markdown_links.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/markdown_cleanup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/bidi_lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converters/whitespace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converters/regex_replace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converters/file_name.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/hyphenation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/span_text_joining.cpp
)
target_link_libraries(pdf_kolim PRIVATE PkgConfig::RE2 ICU::uc)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/converter_span_tests_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/converter_text_tests_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/markdown_writing_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/markdown_table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/converter_whitespace_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/regex_replace_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/hyphenation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/span_text_joining_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/converter_passes_hostile_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/markdown_converter_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/span_text_class_test.cpp
)
