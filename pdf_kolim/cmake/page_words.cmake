# A page's words and lines in reading order, and the classification of a
# page as text layer or scan from its words, images, paths and text modes.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/page_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_words.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/table_word_spans.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/classification/page_verdict.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/classification/page_signals.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_classification_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_words_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_order_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_classification_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/page_words_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
