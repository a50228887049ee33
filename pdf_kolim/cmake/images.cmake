# Page images: the extracted image record, colour spaces, palettes, /Decode
# and sample conversions.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_record.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_samples.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_palette.cpp
)
target_sources(pdf_kolim_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/image_samples_test.cpp)
