# Words and lines from loose characters: word and line clustering, words
# built from characters, the page statistics their thresholds come from,
# and the geometric filters applied before tables and Office pages are laid out.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/clustering.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/text_blocks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/page_layout_stats.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/positive_median.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/word_gap.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/layout_filters.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/layout_words_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/layout_filters_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/span_characters_test.cpp
)
