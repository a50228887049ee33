// The page's words as plain spans for the table detector, kerned pieces of
// one word glued back together.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <span>
#include <utility>

#include "layout/clustering.h"
#include "layout/page_layout_stats.h"
#include "layout/span_words.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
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

// A word (full or lean form) moved into a plain span.
template <typename W>
void fill_word_span(TextSpan& s, W&& w) {
  s.text = std::move(w.text);
  s.font_name = std::move(w.font_name);
  s.bbox = w.bbox;
  s.font_size = w.font_size;
  s.mcid = w.mcid;
  s.font_weight = w.is_bold ? FontWeight::Bold : FontWeight::Normal;
  s.is_italic = w.is_italic;
}

template <typename W>
TextSpan word_span(W&& w) {
  TextSpan s;
  fill_word_span(s, std::forward<W>(w));
  return s;
}

// A word as the table detector reads it: the fields a plain span keeps and
// the character count the merges weigh sizes by.
struct LeanWord {
  std::string text;
  std::string font_name;
  std::optional<std::uint32_t> mcid;
  Rect bbox;
  float font_size = 0;
  std::size_t chars = 0;
  bool is_bold = false;
  bool is_italic = false;
};

struct LeanRaw {
  // Provided, so that a new record is not first zeroed whole.
  LeanRaw() {}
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

bool is_rtl_char(char32_t c) {
  return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// ASCII, most of the text, is tested in place.
bool is_space_char(char32_t c) {
  return c < 0x80 ? c == U' ' || (c >= 0x09 && c <= 0x0D) : platform::unicode::is_white_space(c);
}

// merge_text_block over the lean form.
void merge_lean(LeanWord& into, LeanWord&& other) {
  const float x0 = low(into.bbox.x, other.bbox.x), y0 = low(into.bbox.y, other.bbox.y);
  const float x1 = high(into.bbox.x + into.bbox.width, other.bbox.x + other.bbox.width);
  const float y1 = high(into.bbox.y + into.bbox.height, other.bbox.y + other.bbox.height);
  into.bbox = Rect{x0, y0, x1 - x0, y1 - y0};
  const float n = static_cast<float>(into.chars), m = static_cast<float>(other.chars);
  if (n + m > 0) into.font_size = (into.font_size * n + other.font_size * m) / (n + m);
  if (into.chars < other.chars) into.font_name = std::move(other.font_name);
  if (into.mcid != other.mcid) into.mcid.reset();
  into.text += other.text;
  into.chars += other.chars;
  into.is_bold = into.is_bold || other.is_bold;
  into.is_italic = into.is_italic || other.is_italic;
}

// A character as the word clustering reads it; the rest comes from its span.
struct GlyphBox {
  char32_t ch = 0;
  Rect bbox;
  float font_size = 0;
};

// A span's glyphs in the page list, and whether they stand in
// cluster_chars_into_words' own order: one shared, non-NaN centre line a
// positive font size wide (one row), and left edges and centres that never
// step back and are never NaN (its sorts keep the order). Every glyph of a
// span takes the span's y, height and size, so only the x order is
// followed glyph by glyph, as the glyphs are made.
struct SpanGlyphs {
  std::size_t start = 0;
  std::size_t end = 0;
  bool one_row = true;
};

// The clustering's gap, 0.3 of the median glyph width of the page,
// selected only when a cut asks for it. With no NaN width the median is one
// of the widths, so no less than the least: a step within 0.3 of that is
// within the gap.
class WordGap {
 public:
  WordGap(std::span<const GlyphBox> glyphs, bool any_nan, float least)
      : glyphs_(glyphs), bounded_(!any_nan), bound_(0.3f * least) {}

  float value() {
    if (!gap_) {
      std::vector<float> widths;
      widths.reserve(glyphs_.size());
      for (const GlyphBox& g : glyphs_) widths.push_back(g.bbox.width);
      gap_ = 0.3f * median_char_width(std::move(widths));
    }
    return *gap_;
  }
  // In the one-row order the clustering cuts a word before a glyph whose
  // step from the one before is past the gap.
  bool cuts_before(const GlyphBox& p, const GlyphBox& g) {
    const float step = std::max(g.bbox.x - (p.bbox.x + p.bbox.width), 0.0f);
    if (bounded_ && step <= bound_) return false;
    return !(value() >= step);
  }

 private:
  std::span<const GlyphBox> glyphs_;
  std::optional<float> gap_;
  bool bounded_;
  float bound_;
};

// The raw words of one span: its characters clustered, white space
// dropped; every character carries the span's font, size and id.
void span_raw_words(const TextSpan& span, std::span<const GlyphBox> chars, bool one_row, WordGap& gap,
                    std::vector<LeanRaw>& raws) {
  const std::size_t first_raw = raws.size();
  LeanRaw raw;
  bool open = false;
  float x1 = 0, y1 = 0, size_sum = 0;
  auto finish = [&] {
    if (!open) return;
    LeanWord& w = raw.word;
    w.bbox = Rect{w.bbox.x, w.bbox.y, x1 - w.bbox.x, y1 - w.bbox.y};
    w.font_size = size_sum / static_cast<float>(w.chars);
    w.font_name = span.font_name;
    w.mcid = span.mcid;
    w.is_bold = is_bold_weight(span.font_weight);
    w.is_italic = span.is_italic;
    raws.push_back(std::move(raw));
    raw = LeanRaw{};
    size_sum = 0;
    open = false;
  };
  auto take = [&](std::size_t k) {
    const GlyphBox& c = chars[k];
    if (is_space_char(c.ch)) {
      finish();
      return;
    }
    // ASCII, most of the text, is written in place.
    const bool ascii = c.ch < 0x80;
    LeanWord& w = raw.word;
    if (!open) {
      open = true;
      raw.first = raw.last = k;
      w.bbox.x = c.bbox.x;
      w.bbox.y = c.bbox.y;
      x1 = c.bbox.x + c.bbox.width;
      y1 = c.bbox.y + c.bbox.height;
    }
    raw.first = std::min(raw.first, k);
    raw.last = std::max(raw.last, k);
    if (ascii) {
      w.text.push_back(static_cast<char>(c.ch));
    } else {
      platform::utf8::append_code_point(w.text, c.ch);
    }
    w.bbox.x = low(w.bbox.x, c.bbox.x);
    w.bbox.y = low(w.bbox.y, c.bbox.y);
    x1 = high(x1, c.bbox.x + c.bbox.width);
    y1 = high(y1, c.bbox.y + c.bbox.height);
    size_sum += c.font_size;
    ++w.chars;
    raw.rtl = raw.rtl || is_rtl_char(c.ch);
  };
  if (one_row) {
    // The glyphs come in the clustering's order: each run of non-space
    // glyphs up to a cut is one word, built in place.
    const std::size_t end = chars.size();
    std::size_t k = 0;
    while (k < end) {
      if (is_space_char(chars[k].ch)) {
        ++k;
        continue;
      }
      std::size_t stop = k + 1;
      while (stop < end && !is_space_char(chars[stop].ch) && !gap.cuts_before(chars[stop - 1], chars[stop])) ++stop;
      LeanRaw& r = raws.emplace_back();
      LeanWord& w = r.word;
      r.first = k;
      r.last = stop - 1;
      // In this order the first glyph holds the word's left edge, and every
      // glyph the span's bottom and top: only the right edge is searched.
      const GlyphBox& c0 = chars[k];
      const float wx = c0.bbox.x, wy = c0.bbox.y, wy1 = c0.bbox.y + c0.bbox.height;
      float wx1 = c0.bbox.x + c0.bbox.width;
      float sum = 0;
      bool rtl = false;
      w.text.reserve(stop - k);
      for (std::size_t j = k; j < stop; ++j) {
        const GlyphBox& c = chars[j];
        if (c.ch < 0x80) {
          w.text.push_back(static_cast<char>(c.ch));
        } else {
          platform::utf8::append_code_point(w.text, c.ch);
          rtl = rtl || is_rtl_char(c.ch);
        }
        wx1 = high(wx1, c.bbox.x + c.bbox.width);
        sum += c.font_size;
      }
      w.chars = stop - k;
      w.bbox = Rect{wx, wy, wx1 - wx, wy1 - wy};
      w.font_size = sum / static_cast<float>(w.chars);
      w.font_name = span.font_name;
      w.mcid = span.mcid;
      w.is_bold = is_bold_weight(span.font_weight);
      w.is_italic = span.is_italic;
      r.rtl = rtl;
      k = stop;
    }
  } else {
    std::vector<TextChar> full(chars.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
      full[k].ch = chars[k].ch;
      full[k].bbox = chars[k].bbox;
      full[k].font_size = chars[k].font_size;
    }
    for (const std::vector<std::size_t>& group : cluster_chars_into_words(full, gap.value())) {
      for (std::size_t k : group) take(k);
      finish();
    }
  }
  if (span.rotation_degrees == 0.0f && span.wmode == 0) {
    for (std::size_t r = first_raw + 1; r < raws.size(); ++r) raws[r].attached = raws[r].first == raws[r - 1].last + 1;
  }
  if (span.split_boundary_before && raws.size() > first_raw) raws[first_raw].hard_start = true;
  if (span.rotation_degrees != 0.0f) {  // NaN included
    for (std::size_t r = first_raw; r < raws.size(); ++r) raws[r].isolated = true;
  }
}

}  // namespace

std::vector<TextSpan> table_words_from_spans(std::span<const TextSpan> spans) {
  if (spans.empty()) return {};
  // Characters with the fields the clustering reads; the rest comes from
  // their span.
  std::vector<GlyphBox> chars;
  std::vector<SpanGlyphs> of_span;
  of_span.reserve(spans.size());
  // Lead bytes estimate the character count (a hint only: damaged text
  // may split otherwise) without over-reserving for multi-byte text.
  std::size_t estimate = 0;
  for (const TextSpan& span : spans) {
    // An ASCII lead run, most text, is one character a byte.
    const std::size_t ascii = platform::utf8::first_non_ascii(span.text);
    estimate += ascii;
    for (std::size_t i = ascii; i < span.text.size(); ++i)
      estimate += (static_cast<unsigned char>(span.text[i]) & 0xC0) != 0x80;
  }
  chars.reserve(estimate);
  std::vector<SplitGlyph> glyphs;  // one span's, the buffer reused
  bool any_nan_width = false;
  float least_width = std::numeric_limits<float>::infinity();
  for (const TextSpan& span : spans) {
    SpanGlyphs& range = of_span.emplace_back();
    range.start = chars.size();
    glyphs.clear();
    append_split_glyphs(span, glyphs);
    for (const SplitGlyph& g : glyphs) {
      GlyphBox& c = chars.emplace_back();
      c.ch = g.ch;
      c.bbox = split_glyph_box(span, g);
      c.font_size = span.font_size;
      if (std::isnan(c.bbox.width)) any_nan_width = true;
      else if (c.bbox.width < least_width) least_width = c.bbox.width;
      const bool after_first = chars.size() - 1 > range.start;
      if (range.one_row &&
          (std::isnan(c.bbox.x) || (after_first && !keeps_glyph_order(chars[chars.size() - 2].bbox, c.bbox))))
        range.one_row = false;
    }
    range.end = chars.size();
    if (range.end > range.start) {
      const GlyphBox& c0 = chars[range.start];
      const float cy = c0.bbox.y + 0.5f * c0.bbox.height;
      if (std::isnan(cy) || !(0.5f * c0.font_size > 0.0f)) range.one_row = false;
    }
  }
  if (chars.empty()) return {};
  WordGap gap(chars, any_nan_width, least_width);

  std::vector<LeanRaw> raws;
  // Words mostly take five characters or more with their space: room for a
  // fifth of the characters saves most regrowth moves of the records.
  raws.reserve(chars.size() / 5 + spans.size());
  for (std::size_t si = 0; si < spans.size(); ++si) {
    const SpanGlyphs& range = of_span[si];
    if (range.start == range.end) continue;
    span_raw_words(spans[si], std::span<const GlyphBox>(chars.data() + range.start, range.end - range.start),
                   range.one_row, gap, raws);
  }

  // Raw words continuing the word before are merged into it; the words
  // kept are moved down to the front of the same list.
  std::size_t count = 0;
  bool after_isolated = false;
  for (std::size_t r = 0; r < raws.size(); ++r) {
    LeanRaw& raw = raws[r];
    const bool fresh = raw.isolated || after_isolated || raw.hard_start || count == 0;
    after_isolated = raw.isolated;
    if (!fresh) {
      LeanRaw& last = raws[count - 1];
      if (continues_word(last.word, last.rtl, raw.word, raw.rtl)) {
        last.rtl = last.rtl || raw.rtl;
        merge_lean(last.word, std::move(raw.word));
        continue;
      }
    }
    if (count != r) raws[count] = std::move(raw);
    ++count;
  }

  // Glued in place: the word a piece joins is the last one kept.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    LeanRaw& w = raws[i];
    if (kept > 0 && w.attached) {
      LeanWord& last = raws[kept - 1].word;
      const float gap = std::fabs(w.word.bbox.x - (last.bbox.x + last.bbox.width));
      if (gap < 0.5f * larger_size(w.word.font_size, last.font_size)) {
        merge_lean(last, std::move(w.word));
        continue;
      }
    }
    if (kept != i) raws[kept] = std::move(w);
    ++kept;
  }
  std::vector<TextSpan> out;
  out.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    // Built in place in the output list.
    fill_word_span(out.emplace_back(), std::move(raws[i].word));
  }
  return out;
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

PdfResult<std::vector<TextSpan>> PdfDocument::table_word_spans(std::uint64_t index) {
  auto spans = page_order_spans(*this, index, true);
  if (!spans) return std::unexpected(std::move(spans.error()));
  return table_words_from_spans(*spans);
}

}  // namespace pdf_kolim
