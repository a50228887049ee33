// Segment chunking: windows of whole lines, word tokens, sentences or
// paragraphs.
#include <stdexcept>

#include <fmt/format.h>

#include "text/chunking/chunking.h"
#include "text/chunking/line_breaks.h"

namespace krel {

namespace {

inline bool ascii_ws(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

// Whether the bytes hold a code point without the White_Space property.
bool has_non_white(std::string_view text, std::size_t b, std::size_t e) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = b; i < e;) {
    if (p[i] < 0x80) {
      if (!ascii_ws(p[i])) return true;
      ++i;
      continue;
    }
    if (!is_white_space_cp(decode_at(text, i))) return true;
  }
  return false;
}

// The length of the newline unit at `pos` (1 or 2), or 0.
inline std::size_t newline_unit(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// Code points of a stretch, by its byte length while the text is known ASCII.
struct CpCounter {
  bool ascii;
  std::uint64_t count(std::string_view text, std::size_t b, std::size_t e) const {
    return ascii ? e - b : count_code_points(text.substr(b, e - b));
  }
};

SpanList line_units(std::string_view text) {
  SpanList units;
  const CpCounter cc{is_ascii(text)};
  LineBreakFinder breaks(text);
  std::size_t pos = 0;
  std::uint64_t cp = 0;
  while (pos < text.size()) {
    const std::size_t nl = breaks.next(pos);
    const std::uint64_t len = cc.count(text, pos, nl);
    if (has_non_white(text, pos, nl)) units.emplace_back(cp, cp + len);
    cp += len;
    pos = nl;
    // Every newline unit after the line: the empty lines between are no units.
    while (std::size_t u = newline_unit(text, pos)) {
      pos += u;
      cp += u;
    }
  }
  return units;
}

// Word or sentence segments, merged where their shared edge falls inside a
// grapheme cluster; for words only the segments with a non-space character.
template <typename Segmenter>
SpanList segment_units(std::string_view text, bool tokens_only) {
  SpanList units;
  if (text.empty()) return units;
  const std::uint64_t n = count_code_points(text);
  const GraphemeBitmap bm = grapheme_boundary_bitmap(text, n);
  Segmenter seg(text);
  std::size_t start_byte = 0;
  std::uint64_t start_cp = 0;
  bool pending = false, pending_content = false;
  CodepointSpan cur{0, 0};
  for_each_segment_end(seg, [&](const SegmentEnd& e) {
    const bool content = tokens_only ? has_non_white(text, start_byte, e.byte) : true;
    if (pending && bm.is_boundary(start_cp)) {
      if (pending_content) units.push_back(cur);
      pending = false;
    }
    if (pending) {
      cur.second = e.cp;
      pending_content = pending_content || content;
    } else {
      cur = {start_cp, e.cp};
      pending = true;
      pending_content = content;
    }
    start_byte = e.byte;
    start_cp = e.cp;
  });
  if (pending && pending_content) units.push_back(cur);
  return units;
}

}  // namespace

SpanList group_unit_windows(const SpanList& units, std::uint64_t per_chunk, std::uint64_t overlap) {
  SpanList out;
  if (units.empty()) return out;
  if (per_chunk == 0) throw std::logic_error("per_chunk must be at least 1, got 0");
  if (overlap >= per_chunk)
    throw std::logic_error(fmt::format(
        "overlap must be less than per_chunk (no forward progress otherwise), got overlap={}, per_chunk={}", overlap,
        per_chunk));
  const std::uint64_t stride = per_chunk - overlap;
  const std::uint64_t count = units.size();
  out.reserve(count / stride + 1);
  for (std::uint64_t i = 0;; i += stride) {
    const std::uint64_t last = std::min(i + per_chunk, count) - 1;
    out.emplace_back(units[i].first, units[last].second);
    if (i + per_chunk >= count) break;
  }
  return out;
}

SpanList chunk_by_lines_spans(std::string_view text, std::uint64_t per_chunk, std::uint64_t overlap) {
  return group_unit_windows(line_units(text), per_chunk, overlap);
}

SpanList chunk_by_words_spans(std::string_view text, std::uint64_t per_chunk, std::uint64_t overlap) {
  return group_unit_windows(segment_units<WordSegmenter>(text, true), per_chunk, overlap);
}

SpanList chunk_by_sentences_spans(std::string_view text, std::uint64_t per_chunk, std::uint64_t overlap) {
  return group_unit_windows(segment_units<SentenceSegmenter>(text, false), per_chunk, overlap);
}

SpanList paragraph_spans(std::string_view text) {
  SpanList units;
  const CpCounter cc{is_ascii(text)};
  LineBreakFinder breaks(text);
  std::size_t pos = 0, para_byte = 0;
  std::uint64_t cp = 0, para_cp = 0;
  while (pos < text.size()) {
    const std::size_t nl = breaks.next(pos);
    cp += cc.count(text, pos, nl);
    pos = nl;
    if (pos >= text.size()) break;
    // A run of newline units: two or more separate paragraphs.
    const std::size_t run_byte = pos;
    const std::uint64_t run_cp = cp;
    std::size_t units_in_run = 0;
    while (std::size_t u = newline_unit(text, pos)) {
      pos += u;
      cp += u;
      ++units_in_run;
    }
    if (units_in_run >= 2) {
      if (run_byte > para_byte) units.emplace_back(para_cp, run_cp);
      para_byte = pos;
      para_cp = cp;
    }
  }
  if (text.size() > para_byte) units.emplace_back(para_cp, cp);
  return units;
}

}  // namespace krel
