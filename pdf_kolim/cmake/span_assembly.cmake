# The finished spans of a page: crop, repairs, upright boxes, reading order
# with the multi-column test, annotation texts, pagination marks, glyph
# positions, and the page span cache.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/annotation_spans.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/glyph_positions.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/marginal_marks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/multi_column.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/page_rotation_passes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/page_span_assembly.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/reading_order_pass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/span_cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/assembly/text_repairs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/page_pass_routines.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_pass_routines_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/multi_column_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_text_repairs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_span_assembly_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_span_assembly_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
