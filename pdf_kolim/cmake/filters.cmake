# Stream filters: Flate with recovery, predictors, LZW, RunLength, ASCII85,
# ASCIIHex, Brotli, the filter chain and the CCITT fax decoder.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/filters/brotli.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/filters/ccitt.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/filters/chain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/filters/flate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/filters/lzw.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/filters/predictor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/filters/simple_filters.cpp
)
target_link_libraries(pdf_kolim PRIVATE ZLIB::ZLIB PkgConfig::LIBDEFLATE PkgConfig::BROTLIDEC)

file(GLOB _filters_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/filters/filters_*.cpp)
target_sources(pdf_kolim_tests PRIVATE ${_filters_tests})
# Tests compress fixtures with zlib and brotli and write CCITT images with
# libtiff to cross-check the decoder.
target_link_libraries(pdf_kolim_tests PRIVATE ZLIB::ZLIB)
pkg_check_modules(BROTLIENC QUIET IMPORTED_TARGET libbrotlienc)
if(BROTLIENC_FOUND)
  target_link_libraries(pdf_kolim_tests PRIVATE PkgConfig::BROTLIENC)
  target_compile_definitions(pdf_kolim_tests PRIVATE PDF_KOLIM_TEST_BROTLIENC=1)
endif()
if(TIFF_FOUND)
  target_link_libraries(pdf_kolim_tests PRIVATE TIFF::TIFF)
  target_compile_definitions(pdf_kolim_tests PRIVATE PDF_KOLIM_TEST_LIBTIFF=1)
endif()
