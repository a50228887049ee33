#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "rank/lexical.h"
#include "rank/tokens.h"

namespace krel {

TokenList tokenize_lexical(std::string_view text, const LexicalOptions& o) {
  TokenList out;
  out.storage.reserve(text.size() + 16);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  auto keep = [&](std::string_view t) {
    spans.emplace_back(out.storage.size(), t.size());
    out.storage.append(t);
  };
  if (!o.normalising()) {
    LowercaseWords words(text);
    std::string_view t;
    while (words.next(t)) keep(t);
  } else {
    NonWhitespaceWords words(text);
    std::string_view w;
    while (words.next(w))
      if (auto t = apply_token_pipeline(w, o.strip_accents, o.stemmer, o.lemmas)) keep(*t);
  }
  out.tokens.reserve(spans.size());
  for (auto [at, len] : spans) out.tokens.emplace_back(out.storage.data() + at, len);
  return out;
}

using TermCounts = std::unordered_map<std::string_view, std::uint64_t, TokenHash, std::equal_to<>>;

namespace {

TermCounts count_term_frequencies(const std::vector<std::string_view>& tokens) {
  TermCounts tf;
  tf.reserve(tokens.size());
  for (std::string_view t : tokens) ++tf[t];
  return tf;
}

}  // namespace

std::vector<std::pair<std::uint64_t, double>> bm25_rank_core(std::string_view query,
                                                             std::span<const std::string_view> corpus, double k1,
                                                             double b, const LexicalOptions& options) {
  std::vector<std::pair<std::uint64_t, double>> out;
  if (corpus.empty()) return out;
  const std::size_t n = corpus.size();
  std::vector<TokenList> docs;
  docs.reserve(n);
  std::uint64_t total = 0;
  for (std::string_view d : corpus) {
    docs.push_back(tokenize_lexical(d, options));
    total += docs.back().tokens.size();
  }
  const double avgdl = static_cast<double>(total) / static_cast<double>(n);
  std::vector<TermCounts> tf;
  tf.reserve(n);
  TermCounts df;
  for (const TokenList& d : docs) {
    tf.push_back(count_term_frequencies(d.tokens));
    for (const auto& [term, count] : tf.back()) ++df[term];
  }
  const TokenList q = tokenize_lexical(query, options);
  std::vector<std::string_view> terms;
  {
    std::unordered_set<std::string_view, TokenHash, std::equal_to<>> seen;
    for (std::string_view t : q.tokens)
      if (seen.insert(t).second) terms.push_back(t);
  }
  const double big_n = static_cast<double>(n);
  std::vector<double> idf(terms.size());
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const auto it = df.find(terms[i]);
    const double dft = it == df.end() ? 0.0 : static_cast<double>(it->second);
    idf[i] = std::log(((big_n - dft) + 0.5) / (dft + 0.5) + 1.0);
  }
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    double score = 0.0;
    if (!terms.empty() && !tf[i].empty()) {
      const double dl = static_cast<double>(docs[i].tokens.size());
      const double norm = ((dl / avgdl) * b) + (1.0 - b);
      for (std::size_t t = 0; t < terms.size(); ++t) {
        const auto it = tf[i].find(terms[t]);
        if (it == tf[i].end()) continue;
        const double f = static_cast<double>(it->second);
        score += (idf[t] * ((k1 + 1.0) * f)) / ((k1 * norm) + f);
      }
    }
    out.emplace_back(i, score == 0.0 ? 0.0 : score);
  }
  // A score that does not compare (NaN from extreme finite k1) sorts last.
  std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    const bool xn = std::isnan(x.second), yn = std::isnan(y.second);
    if (xn != yn) return yn;
    if (!xn && x.second != y.second) return x.second > y.second;
    return x.first < y.first;
  });
  return out;
}

}  // namespace krel
