# The conversion entry: options, router and input preparation, the tree
# path's driver, walk, text nodes and text-block handlers.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/convert_api.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/walk.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tag_family.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/text_node.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handler_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/navigation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/removal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/references.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/paragraph.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/heading.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/block/line_break.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/tier2_reason.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/convert/router_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/convert/walk_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/convert/text_node_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/convert/removal_test.cpp
)
