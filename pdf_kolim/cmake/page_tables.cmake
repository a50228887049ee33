# The tables of a page for the converters and for callers with their own
# detector settings, and a page's text lines inside a rectangle.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/tables/conversion_table_steps.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/conversion_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_tables.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/conversion_tables_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/conversion_tables_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
