# The conversion entry: format resolution, the readers table, the PDF lane.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/convert.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/readers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/pdf.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/convert_test.cpp
)
