# Text tools shared by the handlers: white space, Markdown escaping,
# chomping, link-label and table-cell escaping, tag tests, link targets,
# appends of several short texts.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/chomp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/link_label_escape.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/link_target.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/markdown_escape.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/table_cell_escape.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/tag_tests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/whitespace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/self_closing_tag.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/whitespace_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/escape_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/chomp_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/tag_tests_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/byte_search_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/node_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/self_closing_tag_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/append_joined_test.cpp
)
