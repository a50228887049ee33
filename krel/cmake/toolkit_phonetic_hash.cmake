# Phonetic codes (encoders in platform/) and the canonical content hash, with
# their bindings in the _krel module; the JSON value helpers (non-recursive
# release, schema array conversion) that the JSON repair builds on.
target_sources(krel_text PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/json/canonical_digest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/unicode/case_map.cpp
)
target_sources(krel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/phonetic.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/content_hash.cpp
)
target_sources(krel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/text/json_values_test.cpp
)
