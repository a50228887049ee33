# PDF text strings: PDFDocEncoding and UTF-16 with a byte-order mark.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/text_string.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/text_string_test.cpp
)
