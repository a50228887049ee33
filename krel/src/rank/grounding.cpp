/*
 * Splits query and text into tokens that carry both code point and byte offsets, turns the tokens
 * into integer ids, and scores stretches of text ids against the query ids. Both entry points
 * follow that path with one interner per call, so equal ids mean equal normalised tokens on either
 * side. Sentence grounding returns a span for each sentence, even at score zero; highlighting
 * first finds runs of query tokens, widens them to sentences where they fit, and returns only the
 * best non-overlapping ones. Code point offsets drive lookups and length limits, while byte
 * offsets cut the returned strings. One WeightedLcs is passed through all scoring of a call to
 * reuse its rows and power cache.
 */
#include "rank/grounding.h"

#include <algorithm>
#include <cmath>

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "rank/limits.h"
#include "text/unicode/graphemes.h"
#include "text/unicode/segment.h"

namespace krel {

namespace {

using rank_limits::kMaxGroundingTokens;
using rank_limits::kMaxQueryTokens;

// Undoes the k^1.2 weighting, so one unbroken run of k matches in a sequence of length L gives a
// leg of k / L.
constexpr double kInverseExponent = 1.0 / 1.2;  // 0.8333333333333334

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool is_alnum(char32_t c) {
  // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' (0x41) becomes 0x61, while '@'
  // and '[' land just outside a..z.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return platform::unicode::is_alphanumeric(c);
}

bool any_of_chars(std::string_view s, bool (*pred)(char32_t)) {
  std::size_t pos = 0;
  while (pos < s.size())
    if (pred(platform::utf8::next_code_point(s, pos))) return true;
  return false;
}

std::string normalize_grounding_token(std::string_view piece) { return normalize_for_near_dup(piece); }

// Index of the first token with cp_end > cp (lo) or cp_start >= cp (hi).
std::size_t first_ending_after(const std::vector<GroundingToken>& t, std::uint64_t cp) {
  // The binary search needs tokens in text order without overlaps, as the tokenizer emits them.
  // With tokens [0,3) and [4,7), the sentence [4,7) gives lo = 1 and hi = 2. A token straddling a
  // sentence boundary falls into the ranges of both neighbours.
  return static_cast<std::size_t>(
      std::partition_point(t.begin(), t.end(), [&](const GroundingToken& x) { return x.cp_end <= cp; }) - t.begin());
}
std::size_t first_starting_at(const std::vector<GroundingToken>& t, std::uint64_t cp) {
  return static_cast<std::size_t>(
      std::partition_point(t.begin(), t.end(), [&](const GroundingToken& x) { return x.cp_start < cp; }) - t.begin());
}

std::vector<std::uint32_t> ids_of(const std::vector<GroundingToken>& tokens, TokenInterner& interner,
                                  std::size_t limit) {
  std::vector<std::uint32_t> out;
  const std::size_t n = std::min(limit, tokens.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(interner.id(tokens[i].text));
  return out;
}

}  // namespace

std::uint32_t TokenInterner::id(const std::string& token) {
  // The map size is read before insertion, so a new token gets the next dense id; for a known
  // token emplace changes nothing and the stored id is returned.
  const auto [it, fresh] = ids_.emplace(token, static_cast<std::uint32_t>(ids_.size()));
  return it->second;
}

// Fills the cache up to k on demand: the current size is the next base, so a first call with 3
// stores the powers of 0, 1, 2 and 3.
double WeightedLcs::f(std::uint64_t k) {
  while (pow_.size() <= k) pow_.push_back(std::pow(static_cast<double>(pow_.size()), 1.2));
  return pow_[k];
}

std::vector<GroundingToken> tokenize_for_grounding(std::string_view text) {
  std::vector<GroundingToken> out;
  WordSegmenter seg(text);
  SegmentEnd e;
  std::size_t byte = 0;
  std::uint64_t cp = 0;
  while (out.size() < kMaxGroundingTokens && seg.next(e)) {
    const std::string_view s = text.substr(byte, e.byte - byte);
    const std::uint64_t seg_cps = e.cp - cp;
    if (!any_of_chars(s, is_cjk)) {
      // Segments without a letter or digit yield no token, but the offsets below still move past
      // them.
      if (any_of_chars(s, is_alnum)) out.push_back({normalize_grounding_token(s), cp, e.cp, byte, e.byte});
    } else {
      // CJK clusters one by one; other clusters stay with the CJK cluster before them.
      std::size_t piece_byte = 0;
      std::uint64_t piece_cp = 0;
      bool pending = false;
      std::size_t cb = byte;
      std::uint64_t ccp = cp;
      // Closes the open piece at the given end, which is exclusive. The cap is tested again here
      // because one segment can yield many pieces.
      auto emit = [&](std::size_t end_byte, std::uint64_t end_cp) {
        if (!pending) return;
        pending = false;
        const std::string_view piece = text.substr(piece_byte, end_byte - piece_byte);
        if (out.size() < kMaxGroundingTokens && any_of_chars(piece, is_alnum))
          out.push_back({normalize_grounding_token(piece), piece_cp, end_cp, piece_byte, end_byte});
      };
      GraphemeWalker walker(s);
      for (std::size_t end = walker.next(); end != GraphemeWalker::npos; end = walker.next()) {
        // A throwaway cursor: only the cluster's first code point decides whether it counts as
        // CJK.
        std::size_t at = cb - byte;
        const char32_t first = platform::utf8::next_code_point(s, at);
        if (is_cjk(first)) {
          // The earlier piece ends where this cluster starts, so this must run before cb and ccp
          // advance. A segment "a漢b字" would give "a", "漢b" and "字".
          emit(cb, ccp);
          pending = false;
        }
        if (!pending) {
          pending = true;
          piece_byte = cb;
          piece_cp = ccp;
        }
        ccp += walker.code_points();
        // The walker's offsets are relative to the segment, hence the rebasing onto the whole
        // text.
        cb = byte + end;
      }
      // No later cluster closes the last piece, so it is flushed here.
      emit(cb, ccp);
    }
    byte = e.byte;
    cp += seg_cps;
  }
  return out;
}

std::vector<SentenceSpan> sentence_spans_with_bytes(std::string_view text) {
  std::vector<SentenceSpan> out;
  SentenceSegmenter seg(text);
  std::size_t byte = 0;
  std::uint64_t cp = 0;
  for_each_segment_end(seg, [&](const SegmentEnd& e) {
    // Each span starts where the previous one ended, which keeps the list sorted for the binary
    // search in highlight_core.
    out.push_back({cp, e.cp, byte, e.byte});
    byte = e.byte;
    cp = e.cp;
  });
  return out;
}

double rouge_leg(double weighted, std::uint64_t length, WeightedLcs& lcs) {
  // The length must be above zero, since f(0) is 0; rouge_w_f1 returns early for empty sides.
  return std::pow(weighted / lcs.f(length), kInverseExponent);
}

double rouge_w_f1(const std::uint32_t* query, std::size_t m, const std::uint32_t* candidate, std::size_t n,
                  WeightedLcs& lcs) {
  if (m == 0 || n == 0) return 0.0;
  const double w = lcs.run(query, m, candidate, n);
  // Written as a negation so that NaN also ends here; it also keeps a + b below from being zero.
  if (!(w > 0.0)) return 0.0;
  const double a = rouge_leg(w, m, lcs), b = rouge_leg(w, n, lcs);
  // Harmonic mean of the legs. Two query tokens matched as one run in a four-token candidate give
  // a = 1, b = 0.5 and F1 = 2 * 0.5 / 1.5, about 0.67.
  const double f1 = (a + a) * b / (a + b);
  return std::clamp(f1, 0.0, 1.0);
}

GroundingAnswer ground_sentences_core(std::string_view text, std::string_view query,
                                      std::optional<std::uint64_t> max_chars) {
  GroundingAnswer out;
  if (text.empty()) return out;
  const std::vector<GroundingToken> qt = tokenize_for_grounding(query);
  const std::vector<GroundingToken> tt = tokenize_for_grounding(text);
  TokenInterner interner;
  const std::vector<std::uint32_t> q = ids_of(qt, interner, kMaxQueryTokens);
  const std::vector<std::uint32_t> t = ids_of(tt, interner, tt.size());
  WeightedLcs lcs;
  for (const SentenceSpan& s : sentence_spans_with_bytes(text)) {
    const std::size_t lo = first_ending_after(tt, s.cp_start);
    const std::size_t hi = first_starting_at(tt, s.cp_end);
    double score = 0.0;
    if (lo < hi && !q.empty()) {
      std::size_t end = hi;
      if (max_chars) {
        // The limit shortens only the scored tokens, not the returned sentence. Tokens [0,3),
        // [4,7), [8,12) with a limit of 7 score the first two; if even the first is too long, it
        // is still scored alone.
        end = lo + 1;
        for (std::size_t e = hi; e > lo; --e) {
          if (tt[e - 1].cp_end - tt[lo].cp_start <= *max_chars) {
            end = e;
            break;
          }
        }
      }
      score = rouge_w_f1(q.data(), q.size(), t.data() + lo, end - lo, lcs);
    }
    out.spans.push_back(
        {std::string(text.substr(s.byte_start, s.byte_end - s.byte_start)), s.cp_start, s.cp_end, score});
    out.score = std::max(out.score, score);
  }
  return out;
}

GroundingAnswer highlight_core(std::string_view query, std::string_view text, std::uint64_t max_snippets,
                               std::uint64_t max_chars) {
  GroundingAnswer out;
  if (query.empty() || text.empty() || max_snippets == 0 || max_chars == 0) return out;
  const std::vector<GroundingToken> qt = tokenize_for_grounding(query);
  const std::vector<GroundingToken> tt = tokenize_for_grounding(text);
  if (qt.empty() || tt.empty()) return out;
  TokenInterner interner;
  const std::vector<std::uint32_t> q = ids_of(qt, interner, kMaxQueryTokens);
  // Must be sized before the text is interned: ids are dense, so any text id below this size came
  // from the query. Query tokens past the cap were never interned and do not count as members.
  std::vector<bool> in_query(interner.size(), true);
  const std::vector<std::uint32_t> t = ids_of(tt, interner, tt.size());
  auto member = [&](std::size_t i) { return t[i] < in_query.size(); };

  struct AnchorRun {
    std::size_t start, end;
  };
  std::vector<AnchorRun> runs;
  for (std::size_t i = 0; i < t.size();) {
    if (!member(i)) {
      ++i;
      continue;
    }
    // Starting at i + 1 guarantees progress and lets a single token exceed max_chars; a run that
    // grows too long is split, and the rest starts the next run.
    std::size_t j = i + 1;
    while (j < t.size() && member(j) && tt[j].cp_end - tt[i].cp_start <= max_chars) ++j;
    runs.push_back({i, j});
    i = j;
  }
  if (runs.empty()) return out;
  // Longest runs come first so that the cut below drops the shortest; stability keeps text order
  // among equals.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const AnchorRun& x, const AnchorRun& y) { return x.end - x.start > y.end - y.start; });
  if (runs.size() > rank_limits::kMaxAnchorRuns) runs.resize(rank_limits::kMaxAnchorRuns);

  const std::vector<SentenceSpan> sentences = sentence_spans_with_bytes(text);
  struct Candidate {
    std::size_t start, end;
    std::uint64_t cp_start, cp_end, byte_start, byte_end;
    double score;
  };
  std::vector<Candidate> cands;
  for (const AnchorRun& r : runs) {
    Candidate c{r.start, r.end, tt[r.start].cp_start, tt[r.end - 1].cp_end, tt[r.start].byte_start,
                tt[r.end - 1].byte_end, 0.0};
    const std::uint64_t first_cp = tt[r.start].cp_start;
    // Finds the sentence holding the run's first code point. If it fits in max_chars it replaces
    // the run, even when the run continues into the next sentence.
    const auto sit = std::partition_point(sentences.begin(), sentences.end(),
                                          [&](const SentenceSpan& s) { return s.cp_end <= first_cp; });
    if (sit != sentences.end() && sit->cp_start <= first_cp && sit->cp_end - sit->cp_start <= max_chars) {
      const std::size_t lo = first_ending_after(tt, sit->cp_start);
      const std::size_t hi = first_starting_at(tt, sit->cp_end);
      if (lo < hi) c = {lo, hi, sit->cp_start, sit->cp_end, sit->byte_start, sit->byte_end, 0.0};
    }
    while (c.end - c.start > 1 && tt[c.end - 1].cp_end - tt[c.start].cp_start > max_chars) --c.end;
    cands.push_back(c);
  }
  WeightedLcs lcs;
  std::vector<Candidate> scored;
  for (Candidate& c : cands) {
    c.score = rouge_w_f1(q.data(), q.size(), t.data() + c.start, c.end - c.start, lcs);
    if (c.score > 0.0) scored.push_back(c);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Candidate& x, const Candidate& y) {
    if (x.score != y.score) return x.score > y.score;
    return x.cp_start < y.cp_start;
  });
  std::vector<Candidate> kept;
  for (const Candidate& c : scored) {
    if (kept.size() >= max_snippets) break;
    // Ends are exclusive, so [0,5) and [5,9) may both stay. Two runs widened to the same sentence
    // give identical candidates, and this test drops the second.
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) {
      return c.cp_start < k.cp_end && k.cp_start < c.cp_end;
    });
    if (!overlaps) kept.push_back(c);
  }
  if (kept.empty()) return out;
  // Selection went by score; the answer goes out in text order.
  std::sort(kept.begin(), kept.end(), [](const Candidate& x, const Candidate& y) { return x.cp_start < y.cp_start; });
  for (const Candidate& c : kept) {
    out.spans.push_back(
        {std::string(text.substr(c.byte_start, c.byte_end - c.byte_start)), c.cp_start, c.cp_end, c.score});
    out.score = std::max(out.score, c.score);
  }
  return out;
}

}  // namespace krel
