# The DOCX reader: entry, styles, numbering and list levels, body and
# paragraph content, tables, drawings; the chart and diagram text it shares
# with the presentation readers.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/content.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/drawing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/entry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/levels.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/numbering.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/paragraph.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/styles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/docx/table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/officeart/chart_text.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/docx/docx_reader_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/chart_text_test.cpp
)
