# Block handlers: lists, tables, block containers, block quotes, figures,
# form controls and embedded media.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/list/lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/list/item.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/list/definition.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/table/mod.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/table/cell.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/table/cells.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/containers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/div.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/horizontal_rule.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/unknown.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/blockquote.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/figure.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/form.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/media.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/convert/block_test.cpp
)
