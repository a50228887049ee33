# Document helpers: writing objects and content operations back as PDF
# syntax, named destinations and name trees, outline flattening, text-string
# encoding, the catalog helpers of the editor, and the small predicates and
# text helpers of the page passes.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/fixed_decimal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/serialize.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/object/decode_array.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/operator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/content/serialize_operations.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/name_tree.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/outline.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/editor/catalog_names.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/arabic_spaces.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/cjk_break.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/page_pass_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/page_predicates.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/page_joins.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/script_digits.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/text_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/text_span.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/text_string_encode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/token_bag.cpp
)
target_link_libraries(pdf_kolim PRIVATE ICU::uc)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/serialize_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/serialize_roundtrip_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/name_tree_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/editor_catalog_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/page_predicates_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/page_joins_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/text_helpers_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/page_pass_helpers_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/document/name_tree_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
