# Page passes that put a page's spans in reading order before text is
# written: the dominant text rotation, the column gutter detectors and the
# order of runs within one line, side-column labels tied to their lines,
# the margin number column, span blocks read column by column, and the
# lines of a page with rotated runs, and lines cut at the page centre
# joined back.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/dominant_rotation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/column_gutter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/interval_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/line_run_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/side_column_anchor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/left_edge_groups.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/margin_column.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/column_channel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/span_blocks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/rotated_run_lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/rotated_column_runs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/passes/centre_split_runs.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/dominant_rotation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/column_gutter_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/line_run_order_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/side_column_anchor_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/left_edge_groups_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/measured_intervals_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/column_measure_handoff_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_index_sets_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/margin_column_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_blocks_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/rotated_run_lines_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/rotated_column_runs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/centre_split_runs_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/dominant_rotation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/column_gutter_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
