# Spreadsheet cell values (number-format codes, value formatting, cell
# rendering), the sheet grid, and the CSV reader.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/csv/markdown.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/csv/reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/csv/record_parser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/cell.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/controls.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/dispatch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/grid.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/numfmt_format.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/numfmt_parse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/workbook.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/xls.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/xls_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/xlsb.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/xlsb_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/xlsx.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/sheet/xstring.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sheet/binary_workbook_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sheet/csv_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sheet/grid_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sheet/numfmt_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sheet/sheet_output_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/sheet/xlsx_test.cpp
)
