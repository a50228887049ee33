# The PowerPoint 97 reader: record walks and the persist directory, text
# atoms with their character and paragraph styles.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/ppt/entry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/formats/ppt/styletext.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ppt/ppt_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/ppt/ppt_reader_test.cpp
)
