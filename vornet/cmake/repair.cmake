# The repair road: the HTML5 tree builder (Gumbo) behind an adapter, the
# reference-counted repair tree and its serializer, and the markup repair.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rcdom/rcdom.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rcdom/serialize.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/repair/gumbo_adapter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/repair/repair_markup.cpp
)
target_link_libraries(vornet PRIVATE PkgConfig::GUMBO)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/rcdom/rcdom_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/converter/repair_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/converter/hostile_input_test.cpp
)
