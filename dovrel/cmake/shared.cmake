# Helpers the readers share: text cleaning, the embedded-asset store.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/assets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/text_clean.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/assets_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text_clean_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared/white_space_test.cpp
)
