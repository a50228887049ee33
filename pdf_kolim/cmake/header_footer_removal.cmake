# Header, footer and artifact removal across a document, and the per-page
# search indexes that an erasure invalidates.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/header_footer_removal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/repeated_band_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/search_preparation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/search/page_search_index.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/header_footer_removal_test.cpp
)
