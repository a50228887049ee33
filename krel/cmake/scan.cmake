# Scanning and scrubbing (pure C++): the secret, PII and log scrubbers and
# multi-pattern search; their bindings in the _krel module.
add_library(krel_scan STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scan/correlation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scan/key_families.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scan/log_scrub.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scan/patterns.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scan/pii.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scan/secrets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scan/token_bounds.cpp
)
target_include_directories(krel_scan PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(krel_scan PUBLIC krel_text krel_toolkit platform ICU::uc)

target_link_libraries(krel PUBLIC krel_scan)
target_sources(krel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/compiled_patterns.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/lemma_dict.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/patterns.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/scrubbing.cpp
)

target_sources(krel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/scan/key_families_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/scan/patterns_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/scan/scrubbers_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/scan/token_bounds_test.cpp
)
target_link_libraries(krel_tests PRIVATE krel_scan)
