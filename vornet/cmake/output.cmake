# Output passes: head metadata as front matter, reflow at a width, the
# plain-text output and the document structure collector.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/head_metadata.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output/head_metadata_test.cpp
)
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/wrapper/utils.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output/wrap_test.cpp
)
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/plain_text.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output/plain_text_test.cpp
)
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/collector.cpp
)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/output/structure_test.cpp
)
# Node ids are checked against OpenSSL's SipHash.
target_link_libraries(vornet_tests PRIVATE OpenSSL::Crypto)
