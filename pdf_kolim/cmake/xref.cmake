# Cross-reference reading and document opening.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/xref/text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/xref/chain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/xref/classic.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/xref/stream.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/open.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/recovery.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/encryption.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/pdf_fixture_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/thread_warning_reset.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/xref_classic_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/xref_stream_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/xref_chain_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/document_open_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/document_fixtures_test.cpp
)
# The fixture builder compresses cross-reference and object streams.
target_link_libraries(pdf_kolim_tests PRIVATE ZLIB::ZLIB)
