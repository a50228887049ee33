# Reading order: span comparison and line keys, the reading-order strategies
# and their factory (simple, geometric, XY-cut, structure-tree and
# article-thread orders), the ordered-span records, and the text pipeline.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/span_compare.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/line_keys.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/list_routines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/layout/column_content.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/reading_order_elements.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/factory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/simple.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/geometric.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/tategaki.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/key_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/line_map.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/start_clusters.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/projection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/column_cut.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/prose.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/single_block.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/partition.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/leaf_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/headings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/xycut/order_memo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/article_thread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/reading_order/structure_tree.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/position_counts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/text_pipeline.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pipeline/unicode_spaces.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/span_compare_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/line_keys_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/column_content_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/reading_order_strategies_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/text_pipeline_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/reading_order_property_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/xycut_cuts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/xycut_prose_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/xycut_order_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/structure_order_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/xycut_differential_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/xycut_page_facts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/xycut_order_memo_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/xycut_leaf_order_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/reading_order/structure_order_document_test.cpp
)
