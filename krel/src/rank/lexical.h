#pragma once
// Okapi BM25 and TF-IDF over a small corpus given in one call.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rank/pipeline.h"

namespace krel {

// The three opt-in knobs of the tokenizer; the normalisation path runs
// when any is set (an empty lemma map counts).
struct LexicalOptions {
  bool strip_accents = false;
  Stemmer* stemmer = nullptr;
  const LemmaMap* lemmas = nullptr;
  bool normalising() const { return strip_accents || stemmer || lemmas; }
};

// The tokens of one text: views into `storage`.
struct TokenList {
  std::string storage;
  std::vector<std::string_view> tokens;
};
TokenList tokenize_lexical(std::string_view text, const LexicalOptions& options);

// (document index, score), score descending, ties by ascending index.
std::vector<std::pair<std::uint64_t, double>> bm25_rank_core(std::string_view query,
                                                             std::span<const std::string_view> corpus, double k1,
                                                             double b, const LexicalOptions& options);

// Per document, its (term, count x smoothed idf) pairs sorted by term bytes.
std::vector<std::vector<std::pair<std::string, double>>> tf_idf_core(std::span<const std::string_view> corpus,
                                                                     const LexicalOptions& options);

// ln((N + 1) / (df + 1)) + 1.
inline double smoothed_idf(double n_docs, double df) { return std::log((n_docs + 1.0) / (df + 1.0)) + 1.0; }

// Fills `idf` with the smoothed idf of every term of `df` (consumed) over N
// documents.
template <typename DfMap, typename IdfMap>
void smooth_idf_map(std::uint64_t n_docs, DfMap&& df, IdfMap& idf) {
  const double n = static_cast<double>(n_docs);
  idf.reserve(idf.size() + df.size());
  for (auto& [term, k] : df) idf.emplace(std::move(term), smoothed_idf(n, static_cast<double>(k)));
  df.clear();
}

}  // namespace krel
