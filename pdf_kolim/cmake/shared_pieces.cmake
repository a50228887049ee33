# Small shared pieces of the engine: font metrics by resource name for text
# rewriting, the sound annotation dictionary, printed names of shared
# enumerations and the row set of a span group.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/fonts/page_font_metrics.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/writer/sound_annotation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/display_names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/distinct_row_keys.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/shared_pieces_test.cpp
)
