// Character chunking: cuts at word or sentence ends within the budget,
// between grapheme clusters otherwise, with trailing whitespace moved to the
// head of the next chunk.
#include <algorithm>
#include <bit>
#include <stdexcept>

#include <fmt/format.h>

#include "text/chunking/chunking.h"

namespace krel {

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0};

// A bit per code-point offset 0..n.
struct Bits {
  std::vector<std::uint64_t> words;
  explicit Bits(std::uint64_t n) : words(n / 64 + 1, 0) {}
  void set(std::uint64_t k) { words[k >> 6] |= std::uint64_t{1} << (k & 63); }
  bool test(std::uint64_t k) const { return (words[k >> 6] >> (k & 63)) & 1u; }
  // The highest set offset x with lo < x <= hi, or kNone.
  std::uint64_t highest_in(std::uint64_t lo, std::uint64_t hi) const {
    if (hi <= lo) return kNone;
    std::size_t w = hi >> 6;
    std::uint64_t bits = words[w];
    const unsigned shift = static_cast<unsigned>(hi & 63);
    if (shift != 63) bits &= (std::uint64_t{1} << (shift + 1)) - 1;
    const std::size_t lo_word = lo >> 6;
    for (;;) {
      if (w == lo_word) {
        const unsigned ls = static_cast<unsigned>(lo & 63);
        bits &= ls == 63 ? 0 : ~((std::uint64_t{2} << ls) - 1);
      }
      if (bits) return w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(bits));
      if (w == lo_word) return kNone;
      bits = words[--w];
    }
  }
};

// Grapheme boundaries G (a bitmap, as the snap expects), the ends of clusters
// that are not pure White_Space, and the candidate ends C: segment ends that
// are grapheme boundaries.
struct CutTables {
  std::uint64_t n = 0;
  GraphemeBitmap g;
  Bits nonws_end{0};
  Bits cand{0};
};

CutTables build_tables(std::string_view text, ChunkBoundary boundary) {
  CutTables t;
  const bool ascii = is_ascii(text);
  t.n = ascii ? text.size() : count_code_points(text);
  t.nonws_end = Bits(t.n);
  t.cand = Bits(t.n);
  t.g = grapheme_boundary_bitmap(text, t.n, &t.nonws_end.words);
  auto mark = [&](auto& seg) {
    for_each_segment_end(seg, [&](const SegmentEnd& e) {
      if (t.g.is_boundary(e.cp)) t.cand.set(e.cp);
    });
  };
  if (ascii && boundary == ChunkBoundary::Word) {
    // Every ASCII offset but a CR LF's middle is a cluster boundary, and no
    // word segment ends there: the segment ends are the candidates.
    t.cand.words = ascii_word_end_bits(text);
  } else if (boundary == ChunkBoundary::Word) {
    WordSegmenter seg(text);
    mark(seg);
  } else {
    SentenceSegmenter seg(text);
    mark(seg);
  }
  return t;
}

// The end of the chunk that starts at `start` (a grapheme boundary).
std::uint64_t next_chunk_end(const CutTables& t, std::uint64_t max_chars, std::uint64_t start) {
  if (t.n - start <= max_chars) return t.n;
  const std::uint64_t limit = start + max_chars;
  std::uint64_t e = t.cand.highest_in(start, limit);
  // No word end fits: the largest cluster boundary within the budget, or the
  // one cluster that is wider than the budget.
  if (e == kNone) e = snap_to_grapheme_boundary(t.g, start, limit);
  // Trailing whitespace goes to the next chunk unless nothing else is left.
  const std::uint64_t trimmed = t.nonws_end.highest_in(start, e);
  return trimmed != kNone ? trimmed : e;
}

}  // namespace

SpanList chunk_text_spans(std::string_view text, std::uint64_t max_chars, std::uint64_t overlap,
                          ChunkBoundary boundary) {
  SpanList out;
  if (text.empty()) return out;
  if (max_chars == 0)
    throw std::logic_error(fmt::format("max_chars must be at least 1 (chunks are non-empty), got {}", max_chars));
  if (overlap > 0 && overlap >= max_chars)
    throw std::logic_error(fmt::format(
        "overlap must be less than max_chars (no forward progress otherwise), got overlap={}, max_chars={}", overlap,
        max_chars));
  const CutTables t = build_tables(text, boundary);
  if (overlap == 0) out.reserve(t.n / max_chars + 1);
  std::uint64_t start = 0;
  for (;;) {
    const std::uint64_t end = next_chunk_end(t, max_chars, start);
    out.emplace_back(start, end);
    if (end >= t.n) break;
    std::uint64_t next = end;
    if (overlap > 0) {
      // Step back to a candidate end at least `overlap` before the end; keep
      // it only when it starts after the previous start and reaches new text.
      const std::uint64_t target = overlap > end ? 0 : end - overlap;
      const std::uint64_t u = t.cand.highest_in(start, target);
      if (u != kNone && u < end && next_chunk_end(t, max_chars, u) > end) next = u;
    }
    start = next;
  }
  return out;
}

}  // namespace krel
