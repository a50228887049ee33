# The one-pass scanner: records and state, character references, text runs,
# inline markers, links, the start-tag attribute parser, blocks, lists,
# quotes, tables, images, start tags, the main loop and the entry.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/char_refs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/inline.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/links.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/blocks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/quotes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/implied_ends.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/navigation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/images.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/start_tags.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/main_loop.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/scanner/entry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/tier1/parse.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/tier1/state_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/tier1/char_refs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/tier1/text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/tier1/inline_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/tier1/parse_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/tier1/scan_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/tier1/blocks_test.cpp
)
