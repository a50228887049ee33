# The JSON value, its strict reader and canonical writer, shared by the
# toolkit's JSON repair and the engines' JSON interfaces.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json/arena.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json/number_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json/strict_reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json/strict_rewrite.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json/value.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json/writer.cpp
)
target_sources(platform_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_arena_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_value_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_strict_reader_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_strict_rewrite_test.cpp
)
