# The tree path's document: the lightweight parser with its selector query,
# the per-document node tables, the misnesting check and text collection,
# and the large buffers kept for the thread's next conversion.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/memory/kept_buffers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/document.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/name_table.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/parse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/selector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/tokenizer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/dom_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/misnesting.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/content/inline_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/node_text.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/parser/parse_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/parser/selector_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/converter/dom_context_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/converter/misnesting_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/memory/kept_buffers_test.cpp
)

# Benchmark beside Gumbo over the saved web pages (run by hand).
if(benchmark_FOUND)
  add_executable(bench_html_parse ${PROJECT_SOURCE_DIR}/bench/html_parse_bench.cpp)
  target_link_libraries(bench_html_parse PRIVATE vornet_internal benchmark::benchmark PkgConfig::GUMBO)
  target_compile_definitions(bench_html_parse PRIVATE KREL_FIXTURE_ROOT="${PROJECT_SOURCE_DIR}/../shared/fixtures")
  set_target_properties(bench_html_parse PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
