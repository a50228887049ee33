# A page and a whole document as Markdown: the page road with its passes in
# order (access check, running headers, structure roles; shared with HTML),
# and the helpers it shares with the plain-text entries (region options,
# tables turned into a sideways page's upright frame).
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/region_filters.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/table_rotation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/conversion_access.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_markdown/running_header_removal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_markdown/structure_roles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_road/ordered_page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_markdown/page_markdown.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/conversion_page_helpers_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/page_markdown_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/page_markdown_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
