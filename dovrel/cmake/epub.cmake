# The EPUB reader and the XHTML conversion its chapters go through
# (blocks, CSS flags, lists and tables).
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/epub/chapter_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/epub/reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/epub/stylesheets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/html/blocks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/html/css.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/html/lists_tables.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/epub/epub_reader_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/html/css_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/html/xhtml_blocks_test.cpp
)
