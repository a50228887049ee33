# The Markdown writer: blocks, tables and cells, inline runs, escaping,
# heading slugs, list labels, footnotes; the model measures it shares with
# the readers.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/model/text_measures.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/blocks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/cells.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/document.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/escape.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/inline.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/labels.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/notes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/slugs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/render/markdown/table.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/markdown/escape_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/markdown/table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/markdown/writer_test.cpp
)
