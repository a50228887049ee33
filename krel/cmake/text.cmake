# Text utilities of the toolkit: clean-up, unescaping, Markdown to plain
# text, URL quoting, code fences, truncation, normalisation, Merkle trees.
# Python-free libraries, so that the document front can link them too.
add_library(krel_text STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/unicode/graphemes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/unicode/unicode_props.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/markdown/markdown_plain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/unicode/normalize.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/quote.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/markdown/code_fences.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/bytes/merkle.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/bytes/sha256_stream.cpp
)
target_include_directories(krel_text PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(krel_text PUBLIC platform krel_toolkit OpenSSL::Crypto ICU::uc ICU::i18n ICU::data)

# Truncation builds on the word and sentence segmenters of the chunkers.
add_library(krel_truncate STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/text/truncate.cpp)
target_link_libraries(krel_truncate PUBLIC krel_text krel_chunking)

target_link_libraries(krel PUBLIC krel_text krel_truncate)
target_sources(krel PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/py/text_transforms.cpp)
# to_text renders converted Markdown as plain text.
target_link_libraries(krel_documents_core PUBLIC krel_text)

target_sources(krel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/graphemes_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/text_ops_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/markdown_plain_test.cpp
)
target_link_libraries(krel_tests PRIVATE krel_text krel_truncate)

# Benchmark of the Markdown renderer (run by hand).
add_executable(bench_text_markdown ${PROJECT_SOURCE_DIR}/bench/text_markdown_bench.cpp)
target_link_libraries(bench_text_markdown PRIVATE krel_text)
target_compile_definitions(bench_text_markdown PRIVATE KREL_FIXTURE_ROOT="${PROJECT_SOURCE_DIR}/../shared/fixtures")
set_target_properties(bench_text_markdown PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
