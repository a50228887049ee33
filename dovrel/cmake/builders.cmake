# Builders the readers share: the table builder with its header vote, grid
# tables, list assembly, link targets, hyperlink fields, quote and code
# grouping, block plain text, DrawingML list styles.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/model/position_map.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/model/table_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/model/table_header.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/blockstyle.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/drawingml_lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/fields.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/grid.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/plain_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/uri.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/blockstyle_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/drawingml_lists_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/fields_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/grid_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/lists_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/table_builder_test.cpp
)
