# The raw-HTML preprocessing chain of the tree path.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/preprocessing/hidden_elements.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/preprocessing/hidden_tests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/preprocessing/list_items.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/preprocessing/markup_cleanup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/preprocessing/pass_search.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/preprocessing/preprocess_html.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/utility/preprocessing/script_style.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/preprocessing/hidden_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/preprocessing/in_place_builder_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/preprocessing/script_style_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/preprocessing/passes_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/preprocessing/chain_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/preprocessing/pass_search_test.cpp
)

# Benchmark of the whole chain over the saved web pages (run by hand).
add_executable(bench_html_preprocess ${PROJECT_SOURCE_DIR}/bench/html_preprocess_bench.cpp)
target_link_libraries(bench_html_preprocess PRIVATE vornet_internal)
target_compile_definitions(bench_html_preprocess PRIVATE KREL_FIXTURE_ROOT="${PROJECT_SOURCE_DIR}/../shared/fixtures")
set_target_properties(bench_html_preprocess PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
