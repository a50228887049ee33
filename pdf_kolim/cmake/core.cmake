# Object model, lexer, object parser, object cache, warnings, cross-reference
# types, text-layer checks and the engine's error kind.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/object.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/error.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/warnings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/cache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/xref.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/text_layer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/lexer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/parser.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/object_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/object_threads_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/error_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/lexer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/parser_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/parser_differential_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/cache_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/warnings_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/text_layer_test.cpp
)
