# ICC colour: the transform to sRGB through the colour-management library
# and the sample conversions built on it.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/editor/icc_transform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/icc_color.cpp
)
target_link_libraries(pdf_kolim PRIVATE PkgConfig::LCMS2)
target_sources(pdf_kolim_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/icc_color_test.cpp)
# The tests make their profiles with the library itself.
target_link_libraries(pdf_kolim_tests PRIVATE PkgConfig::LCMS2)
