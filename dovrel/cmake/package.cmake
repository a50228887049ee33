# XML parts, element queries, package part paths, ZIP packages with their
# relationships, compound-file streams.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/archive.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/cfb.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/ole.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/relationships.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/relationships_scan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/xml.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/package/xml_element.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/cfb_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/detect_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/package_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/paths_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/relationships_scan_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/xml_element_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/xml_parse_test.cpp
)

# Writers of ZIP packages and compound files for the readers' tests.
add_library(dovrel_test_builders STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/builders/cfb_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/builders/zip_builder.cpp
)
target_include_directories(dovrel_test_builders PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(dovrel_test_builders PUBLIC ZLIB::ZLIB)
target_link_libraries(dovrel_tests PRIVATE dovrel_test_builders)
