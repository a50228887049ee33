# The OpenDocument reader: text documents, spreadsheets and presentations.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/odf/entry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/odf/lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/odf/pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/odf/styles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/odf/table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/odf/text.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/odf_test.cpp
)
