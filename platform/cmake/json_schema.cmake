# The JSON Schema validator: our own, patterns on RE2.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/validator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/uri_reference.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/re2_bridge.cpp)
target_link_libraries(platform PUBLIC PkgConfig::RE2)
if(KREL_LIBFUZZER)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/json_schema/re2_bridge.cpp
                              PROPERTIES COMPILE_OPTIONS "-stdlib=libstdc++")
endif()
target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/uri_reference_test.cpp)
