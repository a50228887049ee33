#pragma once
// Lexical grounding: the grounding tokenizer, the weighted LCS (k^1.2 per
// run of k matches) and its ROUGE-W-shaped F1, sentence grounding and
// highlight snippets; offsets in code points.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rank/tokens.h"

namespace krel {

struct GroundingToken {
  std::string text;  // lowercased per character, NFC
  std::uint64_t cp_start, cp_end, byte_start, byte_end;
};

// At most 16,384 tokens: alphanumeric word segments whole, CJK clusters
// one by one.
std::vector<GroundingToken> tokenize_for_grounding(std::string_view text);

struct SentenceSpan {
  std::uint64_t cp_start, cp_end, byte_start, byte_end;
};
std::vector<SentenceSpan> sentence_spans_with_bytes(std::string_view text);

// The weighted LCS with reusable rows; f(k) = k^1.2 cached.
class WeightedLcs {
 public:
  // Units compared with ==.
  template <typename X, typename Y>
  double run(const X* x, std::size_t m, const Y* y, std::size_t n);
  double f(std::uint64_t k);

 private:
  std::vector<double> c0_, c1_;
  std::vector<std::uint64_t> w0_, w1_;
  std::vector<double> pow_;
};

// Token strings as dense ids (equal ids exactly for equal strings), in
// order of first appearance over the calls.
class TokenInterner {
 public:
  std::uint32_t id(const std::string& token);
  std::size_t size() const { return ids_.size(); }

 private:
  std::unordered_map<std::string, std::uint32_t, TokenHash, std::equal_to<>> ids_;
};

// F1 of the weighted LCS of the query ids (outer) and candidate ids, in [0, 1].
double rouge_w_f1(const std::uint32_t* query, std::size_t m, const std::uint32_t* candidate, std::size_t n,
                  WeightedLcs& lcs);

struct GroundedSpan {
  std::string text;
  std::uint64_t start, end;
  double score;
};
struct GroundingAnswer {
  std::vector<GroundedSpan> spans;
  double score = 0.0;
};

GroundingAnswer ground_sentences_core(std::string_view text, std::string_view query,
                                      std::optional<std::uint64_t> max_chars);
GroundingAnswer highlight_core(std::string_view query, std::string_view text, std::uint64_t max_snippets,
                               std::uint64_t max_chars);

// The 0.8333333333333334 power of W / len^1.2 (the recall or precision leg).
double rouge_leg(double weighted, std::uint64_t length, WeightedLcs& lcs);

template <typename X, typename Y>
double WeightedLcs::run(const X* x, std::size_t m, const Y* y, std::size_t n) {
  c0_.assign(n + 1, 0.0);
  c1_.assign(n + 1, 0.0);
  w0_.assign(n + 1, 0);
  w1_.assign(n + 1, 0);
  std::vector<double>* cp = &c0_;
  std::vector<double>* cc = &c1_;
  std::vector<std::uint64_t>* wp = &w0_;
  std::vector<std::uint64_t>* wc = &w1_;
  for (std::size_t i = 1; i <= m; ++i) {
    (*cc)[0] = 0.0;
    (*wc)[0] = 0;
    for (std::size_t j = 1; j <= n; ++j) {
      const double up = (*cp)[j], left = (*cc)[j - 1];
      const double best = up >= left ? up : left;
      if (x[i - 1] == y[j - 1]) {
        const std::uint64_t k = (*wp)[j - 1];
        const double d = (f(k + 1) + (*cp)[j - 1]) - f(k);
        if (d >= up && d >= left) {
          (*cc)[j] = d;
          (*wc)[j] = k + 1;
          continue;
        }
      }
      (*cc)[j] = best;
      (*wc)[j] = 0;
    }
    std::swap(cp, cc);
    std::swap(wp, wc);
  }
  return (*cp)[n];
}

}  // namespace krel
