# f32 numbers in the structured output's JSON form.
target_sources(platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/float_json.cpp)
target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/float_json_test.cpp)
