# Helpers the readers share: text cleaning.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/text_clean.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text_clean_test.cpp
)
