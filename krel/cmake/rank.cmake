# Ranking and similarity (pure C++): BM25 and TF-IDF with the normalisation
# pipeline, diffs and fuzzy metrics, MinHash / SimHash / LSH, grounding,
# rank metrics, encoding detection; their bindings in the _krel module.
add_library(krel_rank STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/bm25.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/claim_grounding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/diff.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/fuzzy.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/grounding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/lsh.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/minhash.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/near_dup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/pipeline.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/rank_fusion.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/tf_idf.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/rank/tokens.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/encoding_detect.cpp
)
target_include_directories(krel_rank PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(krel_rank PUBLIC krel_text krel_chunking platform ICU::uc ICU::i18n PkgConfig::XXHASH Stemmer::Stemmer)

target_link_libraries(krel PUBLIC krel_rank)
target_sources(krel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/diff.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/encoding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/fuzzy.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/grounding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/lexical.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/minhash.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/near_dup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/py/rank_metrics.cpp
)

target_sources(krel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/rank/diff_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/rank/fuzzy_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/rank/rank_test.cpp
)
target_link_libraries(krel_tests PRIVATE krel_rank)
