# Damaged files: rebuilding cross-reference data by scanning, the opening
# probes, and the last-resort offset map.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/reconstruct.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/scan_offsets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/salvage.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/recovery_reconstruct_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/recovery_open_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/objects/recovery_damaged_files_test.cpp
)
