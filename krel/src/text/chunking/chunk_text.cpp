// Character chunking: cuts at word or sentence ends within the budget,
// between grapheme clusters otherwise, with trailing whitespace moved to the
// head of the next chunk.
#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "text/chunking/boundary_tables.h"
#include "text/chunking/chunking.h"

namespace krel {

namespace {

using Table = BoundaryTables::Table;
constexpr std::uint64_t kNone = BoundaryTables::kNone;

// The end of the chunk that starts at `start` (a grapheme boundary). The
// candidate ends are the segment ends of `cut` that are cluster boundaries.
std::uint64_t next_chunk_end(BoundaryTables& t, Table cut, std::uint64_t max_chars, std::uint64_t start) {
  const std::uint64_t n = t.size();
  if (n - start <= max_chars) return n;
  const std::uint64_t limit = start + max_chars;
  std::uint64_t e = t.highest_in(cut, start, limit);
  // No segment end fits: the largest cluster boundary within the budget, or
  // the one cluster that is wider than the budget.
  if (e == kNone) e = t.snap_to_grapheme(start, limit);
  // Trailing whitespace goes to the next chunk unless nothing else is left.
  const std::uint64_t trimmed = t.highest_in(BoundaryTables::kNonWhiteEnd, start, e);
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
  BoundaryTables t(text);
  const std::uint64_t n = t.size();
  const Table cut = boundary == ChunkBoundary::Word ? BoundaryTables::kWordCut : BoundaryTables::kSentenceCut;
  if (overlap == 0) out.reserve(n / max_chars + 1);
  std::uint64_t start = 0;
  for (;;) {
    const std::uint64_t end = next_chunk_end(t, cut, max_chars, start);
    out.emplace_back(start, end);
    if (end >= n) break;
    std::uint64_t next = end;
    if (overlap > 0) {
      // Step back to a candidate end at least `overlap` before the end; keep
      // it only when it starts after the previous start and reaches new text.
      const std::uint64_t target = overlap > end ? 0 : end - overlap;
      const std::uint64_t u = t.highest_in(cut, start, target);
      if (u != kNone && u < end && next_chunk_end(t, cut, max_chars, u) > end) next = u;
    }
    start = next;
  }
  return out;
}

}  // namespace krel
