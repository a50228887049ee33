# The plain-text converter of a page: column runs read row by row, lines
# rebuilt by position, tables in place and text orphaned by a table put back.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/plain_text/column_runs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/plain_text/line_groups.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/plain_text/orphan_lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/plain_text/plain_text_converter.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/conversion/plain_text_converter_test.cpp
)
