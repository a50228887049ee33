# The PPTX reader: entry, shape tree and text bodies, tables, pictures and
# embedded objects, placeholder and list-style inheritance.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/pptx/entry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/pptx/graphic.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/pptx/inherit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/pptx/shapes.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/pptx/pptx_reader_test.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/pptx/pptx_builder.cpp
)
