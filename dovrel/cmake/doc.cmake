# The Word 97 reader and the OfficeArt picture records it shares with the
# PowerPoint 97 reader.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/doc/entry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/doc/fkp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/doc/lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/doc/pieces.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/doc/sprm.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/doc/stsh.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/doc/text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/officeart/blip.cpp
)
target_link_libraries(dovrel PRIVATE ZLIB::ZLIB PkgConfig::LIBDEFLATE)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/doc/doc_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/doc/doc_reader_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/doc/doc_parts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/doc/officeart_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/doc/doc_reader_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "DOVREL_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
