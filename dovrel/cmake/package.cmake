# XML parts, element queries and package part paths.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/xml.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/xml_element.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/paths_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/xml_element_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/xml_parse_test.cpp
)
