# Unicode segmentation and the chunkers (pure C++), and their bindings in the
# _krel module.
add_library(krel_chunking STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/unicode/segment.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/chunking/boundary_tables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/chunking/chunk_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/chunking/chunk_units.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/chunking/chunk_hierarchical.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/chunking/chunk_budget.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/chunking/chunk_cdc.cpp
)
target_include_directories(krel_chunking PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(krel_chunking PUBLIC krel_text platform ICU::uc)

target_link_libraries(krel PUBLIC krel_chunking)

target_sources(krel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chunking/boundary_tables_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chunking/segment_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/chunking/chunking_test.cpp
)
target_link_libraries(krel_tests PRIVATE krel_chunking)

target_sources(krel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/spans.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/segmentation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/chunking.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/chunk_budget.cpp
)
