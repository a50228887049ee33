#pragma once
// A span split into its characters with a box each, from the span's own
// glyph positions where it has trustworthy ones.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "layout/clustering.h"
#include "platform/byte_lanes.h"
#include "platform/default_init_allocator.h"
#include "platform/read_ahead.h"
#include "platform/short_copy.h"
#include "platform/utf8.h"
#include "pdf_kolim/text_span.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdf_kolim {

// One character per code point of the text (not per word), each with the
// span's y and height. x comes from `char_x_offsets` when there is one
// finite offset per character inside the span (widened by 0.5 each side);
// else the characters are laid side by side by complete `char_widths`;
// else the span's width is shared out evenly. An empty text gives none.
std::vector<TextChar> split_words(const TextSpan& span);

// The same characters as code point, start and advance only, for callers
// that need no full character record.
// No member initialisers: a page's glyph buffer is left unwritten until
// the cut writes every field (value-initialised ones are still zero).
struct SplitGlyph {
  char32_t ch;
  float x;
  float width;
};
std::vector<SplitGlyph> split_glyphs(const TextSpan& span);
// split_glyphs appended to `out`.
void append_split_glyphs(const TextSpan& span, std::vector<SplitGlyph>& out);
// The character's box as split_words gives it: never a negative extent;
// origin and advance keep the character's own start and width. The span
// gives its box alone.
inline Rect split_glyph_box(const Rect& span_box, const SplitGlyph& glyph) {
  Rect box{glyph.x, span_box.y, glyph.width, span_box.height};
  if (box.width < 0) box.x += box.width, box.width = -box.width;
  if (box.height < 0) box.y += box.height, box.height = -box.height;
  return box;
}
inline Rect split_glyph_box(const TextSpan& span, const SplitGlyph& glyph) { return split_glyph_box(span.bbox, glyph); }
// A glyph box's left edge, centre and right edge, each taken once: a walk
// over a span's glyphs carries the one before rather than taking its
// edges again at every step.
struct GlyphEdges {
  float left;
  float centre;
  float right;
  explicit GlyphEdges(const Rect& box) : left(box.x), centre(box.x + 0.5f * box.width), right(box.x + box.width) {}
};
// Whether `box` keeps the word clustering's own order after `before`:
// neither its left edge nor its centre steps back, and neither is NaN.
inline bool keeps_glyph_order(const GlyphEdges& before, const GlyphEdges& box) {
  return box.centre >= before.centre && box.left >= before.left;
}
inline bool keeps_glyph_order(const Rect& before, const Rect& box) {
  return keeps_glyph_order(GlyphEdges(before), GlyphEdges(box));
}
#if defined(__SSE2__)
// The same of four glyphs, a lane each: the edges of the box split_glyph_box
// makes of a glyph at `x` `width` wide (a negative width moves the left
// edge by it and turns), and the order test, all ones where kept.
struct GlyphEdges4 {
  __m128 left;
  __m128 centre;
  __m128 right;
  static GlyphEdges4 of_box(__m128 x, __m128 width) {
    const __m128 turned = _mm_cmplt_ps(width, _mm_setzero_ps());
    const __m128 left = _mm_or_ps(_mm_and_ps(turned, _mm_add_ps(x, width)), _mm_andnot_ps(turned, x));
    width = _mm_xor_ps(width, _mm_and_ps(turned, _mm_set1_ps(-0.0f)));
    return {left, _mm_add_ps(left, _mm_mul_ps(_mm_set1_ps(0.5f), width)), _mm_add_ps(left, width)};
  }
};
inline __m128 keeps_glyph_order4(const GlyphEdges4& before, const GlyphEdges4& box) {
  return _mm_and_ps(_mm_cmpge_ps(box.centre, before.centre), _mm_cmpge_ps(box.left, before.left));
}
#endif
// The character record split_words makes of one glyph, in two steps: the
// fields every character of the span shares, then over a copy of them the
// glyph's own (code point, box, origin and widths).
TextChar split_span_char(const TextSpan& span);
inline void place_split_glyph(const TextSpan& span, const SplitGlyph& glyph, TextChar& c) {
  c.ch = glyph.ch;
  c.bbox = split_glyph_box(span, glyph);
  c.advance_width = glyph.width;
  c.glyph_width = glyph.width;
  c.origin = {glyph.x, span.bbox.y};
}

// The glyphs of a page's spans; span i holds [starts[i], starts[i + 1]).
// The full character record is only made for those a caller keeps.
struct PageGlyphs {
  std::unique_ptr<SplitGlyph[]> storage;
  std::span<SplitGlyph> glyphs;  // within storage
  platform::UnsetVector<std::size_t> starts;
  // Span i's first ascii_leads[i] glyphs are the ASCII bytes its text
  // starts with, one a byte.
  platform::UnsetVector<std::size_t> ascii_leads;
  // Those bytes, span i's from lead_bytes[starts[i]] on, when the cut was
  // asked to keep them: a pass that reads them again reads this short list
  // rather than each span's record. Eight bytes longer than the glyphs, so
  // that a short lead is copied by one eight-byte store.
  std::unique_ptr<char[]> lead_bytes;
  bool ascii = true;  // every glyph below 0x80: one a byte of the texts
  // Span i's glyphs stand side by side, each from where the one before
  // ends (the same sum), by finite widths without a sign bit, at finite
  // positions: left edges and centres never step back, and every step
  // from a glyph's right edge to the next one's left edge is exactly 0.
  platform::UnsetVector<std::uint8_t> abutting;
  // Of the glyph boxes' widths: the least (infinity for none) and whether
  // any is NaN, which bound the word gap.
  float least_width = 0;
  bool any_nan_width = false;
  // Span i's row as its glyph boxes have it (split_glyph_box's y and
  // height), its size and rotation, taken as it is cut: the passes after
  // the cut read these rather than the span records, which are large.
  struct SpanRow {
    float y;
    float height;
    float font_size;
    float rotation;
    static SpanRow of(const TextSpan& span) {
      const Rect box = split_glyph_box(span.bbox, SplitGlyph{0, 0, 0});
      return {box.y, box.height, span.font_size, span.rotation_degrees};
    }
  };
  platform::UnsetVector<SpanRow> rows;
  // Set for span i when the cut took it as one solid word
  // (PageGlyphCut::next_solids, or next_solid, its one-span form) and left
  // its glyphs in the list unwritten: they are its text's bytes laid side
  // by side from its box's x by its widths. Empty when no span was taken so; write_unwritten_glyphs
  // writes them. Until then such a span has only its start listed: its
  // lead, abutting and row are set with its glyphs, as the caller that
  // took it was handed them, so that the common word writes no more than
  // a reader of the glyphs needs.
  std::vector<std::uint8_t> unwritten;
  bool is_unwritten(std::size_t i) const { return !unwritten.empty() && unwritten[i] != 0; }
  std::span<const SplitGlyph> of_span(std::size_t i) const {
    return {glyphs.data() + starts[i], starts[i + 1] - starts[i]};
  }
};
PageGlyphs cut_page_glyphs(std::span<const TextSpan> spans, bool keep_lead_bytes = false);
// The same cut a span at a time, in order, so that a caller reads each
// span's glyphs while its record is still in cache rather than walking
// the page again. page() holds the lists of the spans cut so far; the page
// measures (ascii, least_width, any_nan_width) come with finish().
class PageGlyphCut {
 public:
  PageGlyphCut(std::span<const TextSpan> spans, bool keep_lead_bytes);
  // The next span's glyphs and what the page's lists hold of it.
  struct Span {
    std::size_t start;  // its first glyph's place in the page's lists
    std::span<const SplitGlyph> glyphs;
    std::size_t ascii_lead;
    const char* lead_bytes;  // null unless kept
    bool abutting;
    PageGlyphs::SpanRow row;
  };
  Span next();
  // The next span taken as one solid word without writing its glyphs,
  // when its text is 2 to 8 ASCII bytes without white space whose glyphs
  // the cut lays side by side by complete widths (no offsets of its own)
  // and `accept(row)` holds for its row; false, with nothing taken, else.
  // A word's glyphs are the common case of a page, and a caller that
  // needs only the word's ends and bytes need not have them stored.
  struct Solid {
    std::size_t start;  // as Span::start
    std::size_t glyphs;
    float left;   // the first glyph's left edge
    float right;  // the last one's right edge
    PageGlyphs::SpanRow row;
    const char* lead_bytes;  // null unless kept
  };
  template <typename Accept>
  bool next_solid(Accept accept, Solid& out);
  // The spans from the next one on taken as next_solid takes them, for as
  // long as it would and `most` at most, `take(s, solid)` called for each
  // span s taken; returns how many were. One loop that keeps the cut's
  // state in locals rather than in the cut, where every byte stored (a
  // flag, the lead's bytes) has it read again: most spans of a page are
  // such words, one after another.
  template <typename Accept, typename Take>
  std::size_t next_solids(Accept accept, Take take, std::size_t most = static_cast<std::size_t>(-1));
  // The next span left unwritten as next_solid leaves it, of any length
  // and white space within: its text all ASCII bytes, which the cut lays
  // side by side by complete widths (no offsets of its own) from its box's
  // x; `accept(row)` holds for its row. No width reaches 2^100 nor has its
  // sign bit set, and the x is below 2^100 in magnitude, so that no
  // position overflows: the glyphs abut (PageGlyphs::abutting), and the
  // cut places them as it would write them, in the one walk over the
  // widths that measures them, into a list of its own kept from span to
  // span (`x`: each glyph's left edge and the last one's right edge, until
  // the next call), rather than store every glyph; its code points are then
  // only in the lead list, so a caller that reads them keeps it. False,
  // with nothing taken, else. Asks for no record ahead: a walk tries
  // next_solids (next_solid is its one-span form) on the span first, which
  // does.
  struct Unwritten {
    std::size_t start;  // as Span::start
    std::size_t glyphs;
    const float* x;  // glyphs + 1 of them
    PageGlyphs::SpanRow row;
    const char* lead_bytes;  // null unless kept
  };
  template <typename Accept>
  bool next_unwritten(Accept accept, Unwritten& out);
  const PageGlyphs& page() const { return page_; }
  // The bytes of the spans' texts, which the lists are first sized by:
  // counted where the page has few spans (then a bound on the glyphs),
  // else estimated from a few spans at even steps
  // (PageGlyphCut::kSampledSpans) with an eighth to spare. A walk over
  // every record first, on a page of many small spans, cost a read of each
  // record's line of its own; a page whose spans the sample misjudges has
  // its lists grow.
  std::size_t bytes() const { return bytes_; }
  PageGlyphs finish() &&;

  // What the cut learns of the glyphs as it writes them.
  struct Measures {
    bool ascii = true;
    std::size_t lead = 0;  // the last span's ASCII lead run, in glyphs
    bool abutting = false;  // the last span's, as PageGlyphs::abutting
    float least_width = std::numeric_limits<float>::infinity();
    float width_sum = 0;  // of the box widths: NaN exactly when one is NaN
#if defined(__SSE2__)
    // The same of the widths measured four at a time, lane by lane, folded
    // into the two above once: spans are mostly short, and a fold a span
    // cost more than its widths.
    __m128 least4 = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 sum4 = _mm_setzero_ps();
#endif
    void fold_lanes() {
#if defined(__SSE2__)
      alignas(16) float l[4], m[4];
      _mm_store_ps(l, least4);
      _mm_store_ps(m, sum4);
      for (int k = 0; k < 4; ++k) least_width = std::min(least_width, l[k]), width_sum += m[k];
      least4 = _mm_set1_ps(std::numeric_limits<float>::infinity());
      sum4 = _mm_setzero_ps();
#endif
    }
  };

 private:
  std::span<const TextSpan> spans_;
  PageGlyphs page_;
  Measures measures_;
  std::size_t span_ = 0;  // the next one
  // Asks for the fields a cut of span s reads, some spans ahead: the page
  // is walked a span at a time over records far larger than those fields.
  // They lie from the record's first line to its last (the text, box,
  // size and rotation lead it, the widths and offsets lie near its end),
  // so its lines are asked for whole: one request a line, not two a field.
  [[gnu::always_inline]] void read_ahead(std::size_t s) const {
    if (spans_.size() - s > platform::kReadAheadRecords) platform::read_ahead_whole(spans_[s + platform::kReadAheadRecords]);
  }
  // Whether `span` is one solid word as next_solid takes it: then its
  // text's bytes as loaded (zeros past its end), its row, the last glyph's
  // right edge and the least of its widths.
  template <typename Accept>
  static bool solid_word(const TextSpan& span, Accept accept, std::uint64_t& bytes, PageGlyphs::SpanRow& row,
                         float& right, float& least);
  // The most glyphs next_solid takes of a span: the lists keep room for as
  // many for each span not cut, past the bytes, so that it needs no check.
  static constexpr std::size_t kSolidGlyphs = 8;
  static constexpr std::size_t kSampledSpans = 64;
  // Room for the `glyphs` of span span_ - 1, being cut, and kSolidGlyphs
  // for each span after it. Out of line: most pages never grow.
  [[gnu::noinline]] void grow(std::size_t glyphs);
  // Whether each of the `n` widths of a span next_unwritten looks at has
  // its sign bit clear and is below 2^100. Their magnitudes are taken into
  // the page's least width either way, as write_split_glyphs takes them
  // (the lanes too): a span refused here is cut by next(), which lays it
  // by the same widths. The glyphs are placed from `left` by them into
  // positions_ as they are measured, the sums in the cut's order.
  bool place_unwritten(float left, const float* widths, std::size_t n);
  platform::UnsetVector<float> positions_;
  // Span s taken unwritten: its entries in the page's lists until its
  // glyphs are written (PageGlyphs::unwritten).
  void take_unwritten(std::size_t s) {
    if (page_.unwritten.empty()) page_.unwritten.resize(spans_.size());
    page_.unwritten[s] = 1;
    page_.starts[s] = count_;
  }
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  std::size_t room_ = 0;  // the glyphs the lists hold
};
// The glyphs of `span` written from `glyphs`, which has room for one a
// byte of its text (bytes bound the code points); returns their count.
// `ascii` is cleared for a text with a byte past 0x7F (an ill-formed byte
// is one glyph too, so the count alone cannot tell).
std::size_t write_split_glyphs(const TextSpan& span, SplitGlyph* glyphs, PageGlyphCut::Measures& measures);

// Inline: the walks that cut a span at a time keep the span's facts in
// registers rather than reading them back from a returned record.
[[gnu::always_inline]] inline PageGlyphCut::Span PageGlyphCut::next() {
  const std::size_t s = span_++;
  read_ahead(s);
  const TextSpan& span = spans_[s];
  const std::size_t first = count_;
  page_.starts[s] = first;
  // Bytes bound the code points; and eight glyphs stay for each span
  // after this one, the most next_solid takes, which so needs no check.
  if (span.text.size() + kSolidGlyphs * (spans_.size() - span_) > room_ - first) grow(span.text.size());
  count_ += write_split_glyphs(span, page_.storage.get() + first, measures_);
  const std::size_t lead = measures_.lead;
  page_.ascii_leads[s] = lead;
  char* lead_bytes = nullptr;
  if (page_.lead_bytes) {
    // Most leads are a short word: a few fixed stores, not a library call.
    lead_bytes = page_.lead_bytes.get() + first;
    if (lead <= 32) platform::copy_short_bytes(lead_bytes, span.text.data(), lead);
    else std::memcpy(lead_bytes, span.text.data(), lead);
  }
  page_.abutting[s] = measures_.abutting;
  const PageGlyphs::SpanRow row = PageGlyphs::SpanRow::of(span);
  page_.rows[s] = row;
  return {first, {page_.storage.get() + first, count_ - first}, lead, lead_bytes, measures_.abutting, row};
}

template <typename Accept>
[[gnu::always_inline]] inline bool PageGlyphCut::solid_word(const TextSpan& span, Accept accept, std::uint64_t& bytes,
                                                            PageGlyphs::SpanRow& row, float& right, float& least) {
  if constexpr (std::endian::native != std::endian::little) return false;
  const std::size_t n = span.text.size();
  if (n < 2 || n > kSolidGlyphs || span.char_widths.size() != n || span.char_x_offsets.size() == n) return false;
  bytes = platform::lanes::load_up_to8(span.text.data(), n);
  if (platform::lanes::any_ascii_white_space_or_high(bytes)) return false;
  row = PageGlyphs::SpanRow::of(span);
  if (!accept(row)) return false;
  // As write_split_glyphs lays them and measures their widths: side by
  // side only by widths without a sign bit, finite, to a finite end. An
  // infinite or NaN width leaves no end finite, so the widths' sign bits
  // and the end tell a bad one. Two a step; the sums in the cut's order.
  // Taken into the page's least width once, as a width at a time would.
  const float* const widths = span.char_widths.data();
  float x = span.bbox.x;
  std::uint32_t signs = 0;
  least = std::numeric_limits<float>::infinity();
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    x = x + widths[i] + widths[i + 1];
    signs |= std::bit_cast<std::uint32_t>(widths[i]) | std::bit_cast<std::uint32_t>(widths[i + 1]);
    least = std::min(least, std::min(widths[i], widths[i + 1]));
  }
  if (i < n) {
    x += widths[i];
    signs |= std::bit_cast<std::uint32_t>(widths[i]);
    least = std::min(least, widths[i]);
  }
  right = x;
  return (signs >> 31) == 0 && std::isfinite(x);
}

template <typename Accept>
[[gnu::always_inline]] inline bool PageGlyphCut::next_solid(Accept accept, Solid& out) {
  return next_solids(accept, [&](std::size_t, const Solid& solid) { out = solid; }, 1) != 0;
}

template <typename Accept, typename Take>
[[gnu::always_inline]] inline std::size_t PageGlyphCut::next_solids(Accept accept, Take take, std::size_t most) {
  const std::size_t first = span_, end = first + std::min(most, spans_.size() - first);
  std::size_t s = first;
  std::uint64_t bytes;
  PageGlyphs::SpanRow row;
  float right, least;
  // The state is taken into locals only once a span is taken: a span that
  // is not a word of its own, as on a page of lines, costs the test alone.
  if (s == end) return 0;
  read_ahead(s);
  if (!solid_word(spans_[s], accept, bytes, row, right, least)) return 0;
  std::size_t count = count_;
  float least_width = measures_.least_width;
  std::size_t* const starts = page_.starts.data();
  char* const lead = page_.lead_bytes.get();
  if (page_.unwritten.empty()) page_.unwritten.resize(spans_.size());
  std::uint8_t* const unwritten = page_.unwritten.data();
  do {
    const TextSpan& span = spans_[s];
    // No width is NaN: the page's NaN measure is left as it is.
    least_width = std::min(least_width, least);
    unwritten[s] = 1;
    starts[s] = count;
    const std::size_t n = span.text.size();
    char* lead_bytes = nullptr;
    if (lead != nullptr) {
      // The bytes as loaded, zeros past the n, in one store: the list has
      // room for eight past its end, and a later span writes over the rest.
      lead_bytes = lead + count;
      std::memcpy(lead_bytes, &bytes, 8);
    }
    take(s, Solid{count, n, span.bbox.x, right, row, lead_bytes});
    count += n;
    if (++s == end) break;
    read_ahead(s);
  } while (solid_word(spans_[s], accept, bytes, row, right, least));
  span_ = s, count_ = count;
  measures_.least_width = least_width;
  return s - first;
}

template <typename Accept>
inline bool PageGlyphCut::next_unwritten(Accept accept, Unwritten& out) {
  const std::size_t s = span_;
  const TextSpan& span = spans_[s];
  const std::size_t n = span.text.size();
  if (n == 0 || span.char_widths.size() != n || span.char_x_offsets.size() == n) return false;
  const PageGlyphs::SpanRow row = PageGlyphs::SpanRow::of(span);
  if (!accept(row) || !(std::fabs(span.bbox.x) < 0x1p100f)) return false;
  if (platform::utf8::first_non_ascii(span.text) != n) return false;
  // As write_split_glyphs measures them; no width is NaN, so the page's
  // NaN measure is left as it is.
  if (positions_.size() <= n) positions_.resize(2 * n + 1);
  if (!place_unwritten(span.bbox.x, span.char_widths.data(), n)) return false;
  ++span_;
  if (n + kSolidGlyphs * (spans_.size() - span_) > room_ - count_) grow(n);
  take_unwritten(s);
  char* lead_bytes = nullptr;
  if (page_.lead_bytes) {
    lead_bytes = page_.lead_bytes.get() + count_;
    if (n <= 32) platform::copy_short_bytes(lead_bytes, span.text.data(), n);
    else std::memcpy(lead_bytes, span.text.data(), n);
  }
  count_ += n;
  out = {count_ - n, n, positions_.data(), row, lead_bytes};
  return true;
}

// The glyphs the cut left unwritten (PageGlyphs::unwritten) written, with
// their spans' leads, abutting and rows.
void write_unwritten_glyphs(std::span<const TextSpan> spans, PageGlyphs& page);

// The boxes of one span's glyphs as split_words gives them, each with the
// span's size, written over `out`.
void span_glyph_boxes(const TextSpan& span, std::span<const SplitGlyph> glyphs, std::vector<ClusterBox>& out);

}  // namespace pdf_kolim
