/*
 * Ranks a corpus against a query with BM25. The query is tokenized into a list and reduced to its
 * unique terms; documents are streamed token by token through the same rules and only counted. One
 * pass gathers lengths, term counts and document frequencies, a second turns them into scores, and
 * a sort puts the best first. Each document appears in the result, also with score 0.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "rank/lexical.h"
#include "rank/tokens.h"

namespace krel {

// Tokens are copied into storage because the reader's views are not kept. They are noted as
// offsets while storage may still grow and move, and become views only at the end, so nothing may
// be appended afterwards.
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

namespace {

// The query's unique terms in order of first occurrence, and the lookup of
// a document token among them (a short scan for a few terms).
class QueryTerms {
 public:
  // Holds views into q, which must outlive this object. Looking a term up before adding it drops
  // repeats.
  explicit QueryTerms(const TokenList& q) {
    for (std::string_view t : q.tokens) {
      if (find(t) >= 0) continue;
      terms_.push_back(t);
      // find switches from scanning to the index once there are more than 8 terms, so the ninth
      // must bring all nine into the index at once; later terms are added singly.
      if (terms_.size() == kScan + 1) rebuild_index();
      else if (terms_.size() > kScan + 1) index_.emplace(t, terms_.size() - 1);
    }
  }
  std::size_t size() const { return terms_.size(); }
  std::string_view operator[](std::size_t i) const { return terms_[i]; }
  std::ptrdiff_t find(std::string_view t) const {
    if (terms_.size() <= kScan) {
      for (std::size_t i = 0; i < terms_.size(); ++i)
        if (terms_[i].size() == t.size() && (t.empty() || terms_[i][0] == t[0]) && terms_[i] == t)
          return static_cast<std::ptrdiff_t>(i);
      return -1;
    }
    const auto it = index_.find(t);
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  }

 private:
  static constexpr std::size_t kScan = 8;
  void rebuild_index() {
    for (std::size_t i = 0; i < terms_.size(); ++i) index_.emplace(terms_[i], i);
  }
  std::vector<std::string_view> terms_;
  std::unordered_map<std::string_view, std::size_t, TokenHash, std::equal_to<>> index_;
};

// Calls f(token) for every token of the text, in order.
template <typename F>
void for_each_lexical_token(std::string_view text, const LexicalOptions& o, F&& f) {
  // Must yield the same tokens as tokenize_lexical, or query terms would miss their counterparts
  // in documents. f must not keep the view it gets.
  if (!o.normalising()) {
    LowercaseWords words(text);
    std::string_view t;
    while (words.next(t)) f(t);
    return;
  }
  NonWhitespaceWords words(text);
  std::string_view w;
  while (words.next(w))
    if (auto t = apply_token_pipeline(w, o.strip_accents, o.stemmer, o.lemmas)) f(std::string_view(*t));
}

}  // namespace

// BM25 needs, per document, its length and the counts of the query's terms
// only, and per query term its document frequency; those are counted in
// one pass over the corpus.
std::vector<std::pair<std::uint64_t, double>> bm25_rank_core(std::string_view query,
                                                             std::span<const std::string_view> corpus, double k1,
                                                             double b, const LexicalOptions& options) {
  std::vector<std::pair<std::uint64_t, double>> out;
  // Also keeps the average below from dividing by zero documents.
  if (corpus.empty()) return out;
  const std::size_t n = corpus.size();
  const TokenList q = tokenize_lexical(query, options);
  const QueryTerms terms(q);
  const std::size_t nq = terms.size();
  std::vector<std::uint64_t> dl(n, 0), tf(n * nq, 0), df(nq, 0);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // tf is a flat table with one row of nq counts per document.
    std::uint64_t* row = tf.data() + i * nq;
    for_each_lexical_token(corpus[i], options, [&](std::string_view t) {
      ++dl[i];
      if (nq) {
        const std::ptrdiff_t k = terms.find(t);
        if (k >= 0) ++row[k];
      }
    });
    total += dl[i];
    // Adds one per document however often the term occurs in it.
    for (std::size_t k = 0; k < nq; ++k) df[k] += row[k] ? 1 : 0;
  }
  const double avgdl = static_cast<double>(total) / static_cast<double>(n);
  const double big_n = static_cast<double>(n);
  std::vector<double> idf(nq);
  for (std::size_t k = 0; k < nq; ++k) {
    const double dft = static_cast<double>(df[k]);
    // The added 1 keeps the logarithm above zero for common terms: with 2 documents, a term in
    // both gives ln(0.5 / 2.5 + 1) = 0.18, a term in one gives ln 2 = 0.69.
    idf[k] = std::log(((big_n - dft) + 0.5) / (dft + 0.5) + 1.0);
  }
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    double score = 0.0;
    // If all documents are empty avgdl is 0, but then each dl[i] is 0 too and the division is not
    // reached.
    if (nq && dl[i]) {
      // At b = 0.75, a document twice the average length has norm 1.75. With k1 = 1.5 and a count
      // of 2, idf is then multiplied by 5 / 4.625 = 1.08.
      const double norm = ((static_cast<double>(dl[i]) / avgdl) * b) + (1.0 - b);
      for (std::size_t k = 0; k < nq; ++k) {
        const std::uint64_t c = tf[i * nq + k];
        // With k1 = 0 an absent term would otherwise give 0 / 0.
        if (!c) continue;
        const double f = static_cast<double>(c);
        score += (idf[k] * ((k1 + 1.0) * f)) / ((k1 * norm) + f);
      }
    }
    out.emplace_back(i, score == 0.0 ? 0.0 : score);
  }
  // A score that does not compare (NaN from extreme finite k1) sorts last.
  std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    const bool xn = std::isnan(x.second), yn = std::isnan(y.second);
    if (xn != yn) return yn;
    if (!xn && x.second != y.second) return x.second > y.second;
    // Equal scores, and NaNs among themselves, go by corpus index, so the unstable sort still has
    // one possible result: scores 0.7, NaN, 0.7 come out as documents 0, 2, 1.
    return x.first < y.first;
  });
  return out;
}

}  // namespace krel
