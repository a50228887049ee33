// The page's words as plain spans for the table detector, kerned pieces of
// one word glued back together.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "document/tables/conversion_table_steps.h"
#include "layout/clustering.h"
#include "layout/span_words.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "layout/word_gap.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/words.h"
#include "pipeline/page_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

// The larger size with a NaN side ignored, at least 1.
float larger_size(float a, float b) {
  float m = 1.0f;
  if (!std::isnan(a)) m = std::max(m, a);
  if (!std::isnan(b)) m = std::max(m, b);
  return m;
}

// Attached words glued onto the word before them when the gap is under
// half the larger size.
template <typename W, typename Merge>
std::vector<W> glue_attached_words(std::span<W> words, const std::vector<bool>& attached, Merge merge) {
  std::vector<W> merged;
  merged.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    W& w = words[i];
    if (!merged.empty() && attached[i]) {
      const W& last = merged.back();
      const float gap = std::fabs(w.bbox.x - (last.bbox.x + last.bbox.width));
      if (gap < 0.5f * larger_size(w.font_size, last.font_size)) {
        merge(merged.back(), std::move(w));
        continue;
      }
    }
    merged.push_back(std::move(w));
  }
  return merged;
}

// A word's fields in a plain span but its text and font name, which a
// full word moves and a lean one has copied from where it points.
template <typename W>
void fill_word_fields(TextSpan& s, const W& w) {
  s.bbox = w.bbox;
  s.font_size = w.font_size;
  s.mcid = w.mcid;
  s.font_weight = w.is_bold ? FontWeight::Bold : FontWeight::Normal;
  s.is_italic = w.is_italic;
}

TextSpan word_span(Word&& w) {
  TextSpan s;
  s.text = std::move(w.text);
  s.font_name = std::move(w.font_name);
  fill_word_fields(s, w);
  return s;
}

// A word as the table detector reads it: the fields a plain span keeps and
// the character count the merges weigh sizes by. Its text is a stretch of
// one page-wide buffer and its font name that of one span, so the records
// hold no strings of their own.
struct LeanWord {
  Rect bbox;
  float font_size = 0;
  std::size_t chars = 0;
  std::size_t text_begin = 0;
  std::size_t text_end = 0;
  std::size_t font_of = 0;  // the span whose font name the word takes
  std::optional<std::uint32_t> mcid;
  bool is_bold = false;
  bool is_italic = false;
};

struct LeanRaw {
  LeanWord word;
  std::size_t first = 0;
  std::size_t last = 0;
  bool attached = false;
  bool hard_start = false;
  bool isolated = false;
  bool rtl = false;
};

// A NaN coordinate on one side yields the other side's value.
float low(float a, float b) { return b < a || std::isnan(a) ? b : a; }
float high(float a, float b) { return b > a || std::isnan(a) ? b : a; }

// ASCII, most of the text, is tested in place.
bool is_space_char(char32_t c) {
  return c < 0x80 ? platform::unicode::is_ascii_white_space(static_cast<unsigned char>(c))
                  : platform::unicode::is_white_space(c);
}

// ASCII, never right-to-left, is written in place; whether the character
// is right-to-left is returned.
bool append_char(std::string& text, char32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
    return false;
  }
  platform::utf8::append_code_point(text, c);
  return is_rtl_table_code_point(c);
}

// merge_text_block over the lean form. Raw words write their text to the
// buffer in order and a word only takes in the one after it, so the
// joined text is one stretch.
void merge_lean(LeanWord& into, const LeanWord& other) {
  const float x0 = low(into.bbox.x, other.bbox.x), y0 = low(into.bbox.y, other.bbox.y);
  const float x1 = high(into.bbox.x + into.bbox.width, other.bbox.x + other.bbox.width);
  const float y1 = high(into.bbox.y + into.bbox.height, other.bbox.y + other.bbox.height);
  into.bbox = Rect{x0, y0, x1 - x0, y1 - y0};
  const float n = static_cast<float>(into.chars), m = static_cast<float>(other.chars);
  if (n + m > 0) into.font_size = (into.font_size * n + other.font_size * m) / (n + m);
  if (into.chars < other.chars) into.font_of = other.font_of;
  if (into.mcid != other.mcid) into.mcid.reset();
  into.text_end = other.text_end;
  into.chars += other.chars;
  into.is_bold = into.is_bold || other.is_bold;
  into.is_italic = into.is_italic || other.is_italic;
}

// What the in-order cut reads of one span's glyphs, taken ahead of it:
// each glyph box's left and right edge, and for each glyph after the first
// whether its step from the one before is within the gap's bound.
struct GlyphSteps {
  std::vector<float> left;
  std::vector<float> right;
  std::vector<std::uint8_t> within;
};

// The buffers one page's spans share.
struct RawWordBuffers {
  std::vector<LeanRaw> raws;
  std::string text;  // the raw words' characters, one after another
  std::vector<ClusterBox> boxes;
  IndexRuns runs;
  GlyphSteps steps;
};

#if defined(__SSE2__)
// The four bits of a lane mask as four bytes of 0 or 1, lane 0 first in
// memory.
constexpr auto kLaneBytes = [] {
  std::array<std::uint32_t, 16> bytes{};
  for (std::uint32_t m = 0; m < 16; ++m) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(m & 1), static_cast<std::uint8_t>(m >> 1 & 1),
                               static_cast<std::uint8_t>(m >> 2 & 1), static_cast<std::uint8_t>(m >> 3 & 1)};
    bytes[m] = std::bit_cast<std::uint32_t>(b);
  }
  return bytes;
}();
#endif

// The glyph steps of a span's glyphs into `out`; false, with the steps
// not all taken, where a glyph does not keep the order after the one
// before. With SSE2 four glyphs a step: no call and no branch a glyph.
bool take_glyph_steps(std::span<const SplitGlyph> chars, const WordGap& gap, GlyphSteps& out) {
  const std::size_t n = chars.size();
  if (out.left.size() < n) {
    out.left.resize(n);
    out.right.resize(n);
    out.within.resize(n);
  }
  float* const left = out.left.data();
  float* const right = out.right.data();
  std::uint8_t* const within = out.within.data();
  // Only a box's x extent is read: any row serves.
  GlyphEdges before(split_glyph_box(Rect{}, chars[0]));
  left[0] = before.left;
  right[0] = before.right;
  std::size_t j = 1;
#if defined(__SSE2__)
  static_assert(sizeof(SplitGlyph) == 3 * sizeof(float));
  if (n >= 5) {
    // Lane 3 of `last` holds glyph j - 1.
    GlyphEdges4 last{_mm_set1_ps(before.left), _mm_set1_ps(before.centre), _mm_set1_ps(before.right)};
    // The lanes of `v` one glyph on: glyph j - 1 and the three after.
    const auto shifted = [](__m128 previous, __m128 v) {
      const __m128 t = _mm_shuffle_ps(previous, v, _MM_SHUFFLE(0, 0, 3, 3));
      return _mm_shuffle_ps(t, v, _MM_SHUFFLE(2, 1, 2, 0));
    };
    int kept = 0xF;
    for (; j + 4 <= n; j += 4) {
      // Four glyphs (code point, x, width each) in three loads, taken apart.
      const float* g = reinterpret_cast<const float*>(chars.data() + j);
      const __m128 m0 = _mm_loadu_ps(g), m1 = _mm_loadu_ps(g + 4), m2 = _mm_loadu_ps(g + 8);
      const __m128 a = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(1, 0, 2, 1));  // x0 w0 x1 w1
      const __m128 b = _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(3, 2, 0, 3));  // x2 x1 x3 w3
      const __m128 c = _mm_shuffle_ps(m2, b, _MM_SHUFFLE(3, 3, 0, 0));   // w2 w2 w3 w3
      const GlyphEdges4 box =
          GlyphEdges4::of_box(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 3, 1)));
      const GlyphEdges4 prior{shifted(last.left, box.left), shifted(last.centre, box.centre),
                              shifted(last.right, box.right)};
      kept &= _mm_movemask_ps(keeps_glyph_order4(prior, box));
      const int in = _mm_movemask_ps(gap.within_bound4(_mm_sub_ps(box.left, prior.right)));
      std::memcpy(within + j, &kLaneBytes[in], 4);
      _mm_storeu_ps(left + j, box.left);
      _mm_storeu_ps(right + j, box.right);
      last = box;
    }
    if (kept != 0xF) return false;
    before = GlyphEdges(split_glyph_box(Rect{}, chars[j - 1]));
  }
#endif
  for (; j < n; ++j) {
    const GlyphEdges b(split_glyph_box(Rect{}, chars[j]));
    if (!keeps_glyph_order(before, b)) return false;
    within[j] = gap.within_bound(b.left - before.right);
    left[j] = b.left;
    right[j] = b.right;
    before = b;
  }
  return true;
}

// The raw words of a span as the clustering cuts them, when its glyphs
// stand in cluster_chars_into_words' own order: one shared, non-NaN centre
// line a positive font size wide (one row), and left edges and centres
// that never step back and are never NaN (its sorts keep the order). Then
// each run of non-space glyphs up to a cut is one word, built as it is
// found from the glyph steps taken ahead. False, with nothing kept, for
// any other span. Every glyph box takes the span's y and height: in this
// order the first glyph holds the word's left edge and only the right
// edge is searched. `ascii_lead` is the length of the text's ASCII lead
// run, as the glyph cut measured it.
template <typename Close>
bool in_order_raw_words(const TextSpan& span, std::span<const SplitGlyph> chars, std::size_t ascii_lead, WordGap& gap,
                        RawWordBuffers& buf, Close close) {
  std::vector<LeanRaw>& raws = buf.raws;
  std::string& text = buf.text;
  const Rect first = split_glyph_box(span.bbox, chars.front());
  const float cy = first.y + 0.5f * first.height;
  if (std::isnan(first.x) || std::isnan(cy) || !(0.5f * span.font_size > 0.0f)) return false;
  const float y = first.y, top = first.y + first.height;
  const std::size_t end = chars.size();
  // Every glyph keeps the order after the one before, or the span is not
  // cut here.
  if (!take_glyph_steps(chars, gap, buf.steps)) return false;
  const float* const lefts = buf.steps.left.data();
  const float* const rights = buf.steps.right.data();
  const std::uint8_t* const within = buf.steps.within.data();
  // Glyphs of the text's ASCII lead run are its bytes, copied as they are.
  const std::size_t ascii = std::min(ascii_lead, end);
  const float size = span.font_size;
  std::size_t k = 0;
  while (k < end) {
    if (is_space_char(chars[k].ch)) {
      ++k;
      continue;
    }
    const float wx = lefts[k];
    float wx1 = rights[k];
    float sum = size;
    std::size_t stop = k + 1;
    for (; stop < end; ++stop) {
      if (is_space_char(chars[stop].ch) || (!within[stop] && gap.cuts_at(lefts[stop] - rights[stop - 1]))) break;
      wx1 = high(wx1, rights[stop]);
      sum += size;
    }
    LeanRaw& r = raws.emplace_back();
    LeanWord& w = r.word;
    r.first = k;
    r.last = stop - 1;
    w.text_begin = text.size();
    if (stop <= ascii) {
      text.append(span.text.data() + k, stop - k);  // k < stop <= ascii <= size
    } else {
      for (std::size_t j = k; j < stop; ++j)
        if (append_char(text, chars[j].ch)) r.rtl = true;
    }
    w.chars = stop - k;
    w.bbox = Rect{wx, y, wx1 - wx, top - y};
    close(w, sum);
    k = stop;
  }
  return true;
}

// The raw words of span `si`: its characters clustered, white space
// dropped; every character carries the span's font, size and id.
void span_raw_words(const TextSpan& span, std::size_t si, std::span<const SplitGlyph> chars, std::size_t ascii_lead,
                    WordGap& gap, RawWordBuffers& buf) {
  std::vector<LeanRaw>& raws = buf.raws;
  std::string& text = buf.text;
  const std::size_t first_raw = raws.size();
  auto close = [&](LeanWord& w, float size_sum) {
    w.text_end = text.size();
    w.font_size = size_sum / static_cast<float>(w.chars);
    w.font_of = si;
    w.mcid = span.mcid;
    w.is_bold = is_bold_weight(span.font_weight);
    w.is_italic = span.is_italic;
  };
  if (!in_order_raw_words(span, chars, ascii_lead, gap, buf, close)) {
    span_glyph_boxes(span, chars, buf.boxes);
    cluster_boxes_into_words(buf.boxes, gap.value(), buf.runs);
    const auto& order = buf.runs.order;
    const auto white = [&](std::size_t j) { return is_space_char(chars[order[j]].ch); };
    for_each_unspaced_stretch(buf.runs, white, [&](std::size_t from, std::size_t to) {
      LeanRaw& r = raws.emplace_back();
      LeanWord& w = r.word;
      const Rect& b0 = buf.boxes[order[from]].bbox;
      r.first = r.last = order[from];
      w.bbox.x = b0.x;
      w.bbox.y = b0.y;
      float x1 = b0.x + b0.width, y1 = b0.y + b0.height, sum = 0;
      w.text_begin = text.size();
      for (std::size_t j = from; j < to; ++j) {
        const std::size_t k = order[j];
        const ClusterBox& c = buf.boxes[k];
        r.first = std::min(r.first, k);
        r.last = std::max(r.last, k);
        if (append_char(text, chars[k].ch)) r.rtl = true;
        w.bbox.x = low(w.bbox.x, c.bbox.x);
        w.bbox.y = low(w.bbox.y, c.bbox.y);
        x1 = high(x1, c.bbox.x + c.bbox.width);
        y1 = high(y1, c.bbox.y + c.bbox.height);
        sum += c.font_size;
      }
      w.chars = to - from;
      w.bbox = Rect{w.bbox.x, w.bbox.y, x1 - w.bbox.x, y1 - w.bbox.y};
      close(w, sum);
    });
  }
  if (span.rotation_degrees == 0.0f && span.wmode == 0) {
    for (std::size_t r = first_raw + 1; r < raws.size(); ++r) raws[r].attached = raws[r].first == raws[r - 1].last + 1;
  }
  if (span.split_boundary_before && raws.size() > first_raw) raws[first_raw].hard_start = true;
  if (span.rotation_degrees != 0.0f) {  // NaN included
    for (std::size_t r = first_raw; r < raws.size(); ++r) raws[r].isolated = true;
  }
}

// The table words of the spans read in the order `order` gives them, each
// span once. Every span's glyphs and raw words are its own, and the word
// gap is the same over any order of the spans: only the order the raw
// words are listed in follows it.
std::vector<TextSpan> table_words_in_order(std::span<const TextSpan> spans, std::span<const std::size_t> order,
                                           std::size_t* rtl_words) {
  if (rtl_words) *rtl_words = 0;
  if (spans.empty()) return {};
  // The glyphs of every span in one list; the rest of a glyph's box comes
  // from its span. Every reader of a box normalises it as it reads it.
  PageGlyphs page = cut_page_glyphs(spans);
  if (page.glyphs.empty()) return {};
  std::size_t bytes = 0;
  for (const TextSpan& span : spans) bytes += span.text.size();
  WordGap gap(spans, page);

  RawWordBuffers buf;
  // Words mostly take five characters or more with their space: room for a
  // fifth of the characters saves most regrowth moves of the records.
  buf.raws.reserve(page.glyphs.size() / 5 + spans.size());
  buf.text.reserve(bytes);
  for (const std::size_t si : order) {
    const std::size_t start = page.starts[si], end = page.starts[si + 1];
    if (start == end) continue;
    span_raw_words(spans[si], si, page.of_span(si), page.ascii_leads[si], gap, buf);
  }
  std::vector<LeanRaw>& raws = buf.raws;

  // Raw words continuing the word before are merged into it; the words
  // kept are moved down to the front of the same list.
  std::size_t count = 0;
  bool after_isolated = false;
  for (std::size_t r = 0; r < raws.size(); ++r) {
    const LeanRaw& raw = raws[r];
    const bool fresh = raw.isolated || after_isolated || raw.hard_start || count == 0;
    after_isolated = raw.isolated;
    if (!fresh) {
      LeanRaw& last = raws[count - 1];
      if (continues_word(last.word, last.rtl, raw.word, raw.rtl)) {
        last.rtl = last.rtl || raw.rtl;
        merge_lean(last.word, raw.word);
        continue;
      }
    }
    if (count != r) raws[count] = raw;
    ++count;
  }

  // Glued in place: the word a piece joins is the last one kept.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const LeanRaw& w = raws[i];
    if (kept > 0 && w.attached) {
      LeanWord& last = raws[kept - 1].word;
      const float gap = std::fabs(w.word.bbox.x - (last.bbox.x + last.bbox.width));
      if (gap < 0.5f * larger_size(w.word.font_size, last.font_size)) {
        merge_lean(last, w.word);
        raws[kept - 1].rtl = raws[kept - 1].rtl || w.rtl;
        continue;
      }
    }
    if (kept != i) raws[kept] = w;
    ++kept;
  }
  const std::string_view text = buf.text;
  std::vector<TextSpan> out;
  out.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    // Built in place in the output list.
    const LeanWord& w = raws[i].word;
    TextSpan& s = out.emplace_back();
    // Appended to the new span's empty strings: no assignment's checks.
    s.text.append(text.data() + w.text_begin, w.text_end - w.text_begin);
    s.font_name.append(spans[w.font_of].font_name);
    fill_word_fields(s, w);
    // A word's flag is set by its characters as they are written: it holds
    // a right-to-left character exactly when its text does.
    if (rtl_words && raws[i].rtl) ++*rtl_words;
  }
  return out;
}

}  // namespace

std::vector<TextSpan> table_words_from_spans(std::span<const TextSpan> spans, std::size_t* rtl_words) {
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  return table_words_in_order(spans, order, rtl_words);
}

std::vector<TextSpan> table_spans_from_words(PageWords page_words) {
  const std::size_t n = std::min(page_words.words.size(), page_words.attached.size());
  std::vector<Word> merged = glue_attached_words(std::span<Word>(page_words.words.data(), n), page_words.attached,
                                                 [](Word& into, Word&& w) { merge_text_block(into, std::move(w)); });
  std::vector<TextSpan> out;
  out.reserve(merged.size());
  for (Word& w : merged) out.push_back(word_span(std::move(w)));
  return out;
}

PdfResult<std::vector<TextSpan>> PdfDocument::table_word_spans(std::uint64_t index, std::size_t* rtl_words) {
  // The cached spans are read in their order where it is found from them
  // alone, instead of reordering a copy of them.
  if (const std::optional<PageSpanOrder> ordered = page_span_order(*this, index)) {
    return table_words_in_order(*ordered->spans, ordered->order, rtl_words);
  }
  auto spans = page_order_spans(*this, index, true);
  if (!spans) return std::unexpected(std::move(spans.error()));
  return table_words_from_spans(*spans, rtl_words);
}

}  // namespace pdf_kolim
