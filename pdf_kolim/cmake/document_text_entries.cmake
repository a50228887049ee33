# Plain text of a page and of a whole document, and all page texts joined
# by form feeds.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_plain_text.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/document_text_entries_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/document_text_entries_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
