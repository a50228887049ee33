# Page images: the extracted image record, colour spaces, palettes, /Decode
# and sample conversions.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_record.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_samples.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_palette.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_extraction.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/output_intent.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_samples_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_extraction_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/image_extraction_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
