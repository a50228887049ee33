# Object resolution, object streams, catalog, page tree and page count.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/resolve.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/resolve_deep.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/read_object.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/objstm.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/catalog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_content.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_attributes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/raw_spans.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_chars.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/font_programs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/object_numbers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/text_presence.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/document_resolve_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/keyword_search_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/document_pages_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/document_page_content_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/page_basics_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/document/page_basics_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
