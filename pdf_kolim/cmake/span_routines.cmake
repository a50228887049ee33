# Span routines of the page passes: in-place filters, copying selections,
# column-gutter inputs, table-aware and index selections, measurement
# lists, page font statistics, script-position helpers, the region test,
# and the converters' list-marker tests they share.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/region_match.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/span_filters.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/column_gutter_inputs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/table_selection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/index_selections.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/conversion_selections.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/measurement_lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/page_font_stats.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/script_position.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/script_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/word_runs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/mcid_keys.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/span_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/running_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/redaction_runs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/page_font_setup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/table_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/span_text_output.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/spans/small_document.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/font_stats.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/converters/list_markers.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_filters_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_selections_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_measurements_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_routines_property_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_routines_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_routines_layout_test.cpp
)
