# Object resolution, object streams, catalog, page tree and page count.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/resolve.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/read_object.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/objstm.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/catalog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_content.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document_resolve_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document_pages_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document_page_content_test.cpp
)
