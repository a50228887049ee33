# Page passes over span texts and their order: the layout tests and span
# text joins of the text assembly, the plain row order, the page span
# reorderings (vertical CJK, journal sidebars, two columns at a gutter,
# right-to-left lines), the right-to-left and raised-marker repairs, and
# the rebuilding of right-to-left lines whose marks came as separate spans.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/page_layout_tests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/page_row_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/span_text_joins.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/span_index_sets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/rtl_clusters.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/cjk_vertical_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/sidebar_column.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/position_rows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/column_region.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/column_split_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/rtl_lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/digit_comma_list.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/rtl_marker_fixups.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/conversion_spans.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/split_words.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_layout_tests_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_text_joins_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_span_reordering_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/position_rows_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/rtl_marker_fixups_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/conversion_spans_test.cpp
)
