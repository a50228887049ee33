# The document model, the error kind, the format byte and detection.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/detect.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/model/error.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/model/model.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/model_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/node_memory_test.cpp
)
