# JSON repair: the driver, value comparisons and integer text (pure C++ on
# the platform JSON value), and the repair_json bindings of the _krel module.
add_library(krel_json_repair STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/integer_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/parser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/array.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/parenthesized.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/string.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/lookahead.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/object.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/repair_driver.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_repair/value_compare.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/locale_separators.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/object_view.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/prepared_schema.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/repair_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/schema_refs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/validator_values.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/repair_to_schema.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/object_repair.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/key_remapping.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/valid_by_construction.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/missing_values.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/array_repair.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/scalar_coercion.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/locale_numbers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/string_formats.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/date_text.cpp
)
target_include_directories(krel_json_repair PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(krel_json_repair PUBLIC krel_text krel_rank platform PRIVATE PkgConfig::RE2)

target_link_libraries(krel PUBLIC krel_json_repair)
target_sources(krel PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/py/json_repair.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/src/py/json_objects.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/src/py/json_shaped_objects.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/src/py/json_value_objects.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/src/py/json_strict_objects.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/src/py/schema_arguments.cpp)

target_sources(krel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_repair/value_compare_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_repair/repair_driver_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_repair/tolerant_parser_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_schema/conformance_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_schema/evaluated_and_dynamic_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_schema/schema_context_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_schema/guided_repair_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/json_schema/shaped_repair_scan_test.cpp
)
target_compile_definitions(krel_tests PRIVATE KREL_JSON_SCHEMA_TEST_SUITE="${KREL_JSON_SCHEMA_TEST_SUITE}")
target_link_libraries(krel_tests PRIVATE krel_json_repair)
