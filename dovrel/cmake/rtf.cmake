# RTF: lexer, header tables, body interpreter, tables, paragraphs, equations.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/body.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/encoding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/header.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/lexer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/math.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/paragraph.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/rtf/table.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/rtf/rtf_lexer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/rtf/rtf_reader_test.cpp
)
