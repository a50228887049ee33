#include <algorithm>
#include <unordered_map>

#include "rank/lexical.h"
#include "rank/tokens.h"

namespace krel {

std::vector<std::vector<std::pair<std::string, double>>> tf_idf_core(std::span<const std::string_view> corpus,
                                                                     const LexicalOptions& options) {
  using Counts = std::unordered_map<std::string_view, std::uint64_t, TokenHash, std::equal_to<>>;
  std::vector<std::vector<std::pair<std::string, double>>> out;
  if (corpus.empty()) return out;
  std::vector<TokenList> docs;
  docs.reserve(corpus.size());
  std::vector<Counts> counts;
  counts.reserve(corpus.size());
  Counts df;
  for (std::string_view d : corpus) {
    docs.push_back(tokenize_lexical(d, options));
    Counts c;
    c.reserve(docs.back().tokens.size());
    for (std::string_view t : docs.back().tokens) ++c[t];
    for (const auto& [term, k] : c) ++df[term];
    counts.push_back(std::move(c));
  }
  std::unordered_map<std::string_view, double, TokenHash, std::equal_to<>> idf;
  smooth_idf_map(corpus.size(), df, idf);
  out.resize(corpus.size());
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    std::vector<std::pair<std::string_view, std::uint64_t>> terms(counts[i].begin(), counts[i].end());
    std::sort(terms.begin(), terms.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    auto& row = out[i];
    row.reserve(terms.size());
    for (const auto& [term, k] : terms) row.emplace_back(std::string(term), static_cast<double>(k) * idf.at(term));
  }
  return out;
}

}  // namespace krel
