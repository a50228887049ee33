# Page images: the extracted image record, colour spaces, palettes, /Decode
# and sample conversions.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_record.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_samples.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_palette.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_extraction.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/images/image_decoding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/ccitt_bilevel/fax_decoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/output_intent.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_images.cpp
)
target_link_libraries(pdf_kolim PRIVATE PkgConfig::LIBPNG PkgConfig::TURBOJPEG TIFF::TIFF)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/image_samples_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/image_decoding_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/image_extraction_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/page_images_test.cpp
)
# The tests make small JPEGs with the encoder and read PNGs back.
target_link_libraries(pdf_kolim_tests PRIVATE PkgConfig::LIBPNG PkgConfig::TURBOJPEG)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/content/image_extraction_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/image_decoding_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/page_images_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
# Vector paths of page content and its forms.
target_sources(pdf_kolim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/paths/path_extractor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/paths/path_shape.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/form_content_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/auto/ocr_languages.cpp)
target_sources(pdf_kolim_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/path_extractor_test.cpp)
