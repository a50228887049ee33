# The plain text of a page: the conversion with its structure and geometric
# roads, the ActualText decisions shared by every page text writer, text
# assembly from ordered spans and the final clean-up.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/actual_text_decisions.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/structure_content_pass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/link_annotations.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/structure_order_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/page_text_assembly.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/page_text_cleanup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/table_span_suppression.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/page_text/page_text.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/page_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/content/latin1_repair_test.cpp
)
