# A page as typed regions (roles, columns, sections) with its JSON form,
# the page-space rectangle of a span, header and footer band erasing and
# the font size of a form field's default appearance.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/structured_page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/structured_page_json.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/element_page_rect.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/structured/structured_page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/structured/page_bands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/extractors/text/appearance_font_size.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/structured_page_test.cpp
)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/structured_page_test.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
