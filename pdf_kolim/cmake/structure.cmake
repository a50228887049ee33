# Structure tree: element types, the parser with its page index map, the
# content map and ActualText walks, article threads, and the document's
# cached tree, ActualText index, article threads and per-page structure
# order.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/struct_type.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/elapsed.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/page_index_map.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/parser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/traversal.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/article_threads.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/structure_cache.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/structure_parser_test.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/structure_traversal_test.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/article_threads_test.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/structure_hostile_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/structure_access_test.cpp
)
# Table records, grid assembly and plain-text rendering.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/spatial_table_detector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/table_extractor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/span_bands.cpp
)
# Drawn tables: rulings, ruled grids, path regions, rule-separated text
# tables and the detection driver.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/rulings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/span_centre_index.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/ruled_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/ruled_grid_fill.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/ruled_table_merge.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/path_regions.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/region_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/rule_separated_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/rule_fallback.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/spatial_table_detector_driver.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/table_ruled_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/table_regions_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/table_detect_test.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/table_records_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/table_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/table_grid_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/table_bands_test.cpp
)
# Aligned-text tables, page layout columns, structure-tree tables and the
# logarithmic band lookups they share.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/band_lookup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/aligned_text_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/page_columns.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/structure/structure_tables.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/band_lookup_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/aligned_text_tables_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/page_columns_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/structure/structure_tables_test.cpp
)
