// One pass over a page's spans in reading order: a span joins the one
// before it when it continues it on the line, with nothing, one space or a
// decimal point between the texts.
#include "pdf_kolim/extractors/span_merging.h"

#include <algorithm>
#include <cmath>

#include "extractors/text/gap_box_index.h"
#include "extractors/text/line_gap_threshold.h"
#include "extractors/text/merge_font_facts.h"
#include "extractors/text/seam_chars.h"
#include "pdf_kolim/extractors/span_measurements.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "platform/log.h"
#include "platform/short_equal.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";

bool is_blank(std::string_view text) { return platform::unicode::is_white_space_only(text); }

bool only_ascii_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char ch) { return ch >= '0' && ch <= '9'; });
}

struct PairSignals {
  float gap = 0;
  float max_size = 0;
  bool aligned = false;
  bool same_mcid = false;
  bool same_style = false;
  bool fragment = false;
  bool jitter = false;
};

PairSignals signals_of(const TextSpan& c, const TextSpan& n) {
  PairSignals s;
  s.gap = n.bbox.x - (c.bbox.x + c.bbox.width);
  s.max_size = n.font_size > c.font_size ? n.font_size : c.font_size;
  const bool same_line = std::fabs(n.bbox.y - c.bbox.y) < 1.0f;
  s.aligned = c.wmode == n.wmode && same_line && c.rotation_degrees == 0 && n.rotation_degrees == 0;
  s.same_mcid = c.mcid == n.mcid;
  const bool same_face =
      platform::same_bytes(c.font_name, n.font_name) && c.font_weight == n.font_weight && c.is_italic == n.is_italic;
  s.same_style = same_face && std::fabs(c.font_size - n.font_size) < 0.01f;
  if (s.same_style || c.text.empty() || n.text.empty()) return s;
  const char32_t last = *seam::last_char(c.text);
  const char32_t first = *seam::first_char(n.text);
  const bool cjk_switch = seam::is_cjk_switch_char(last) != seam::is_cjk_switch_char(first);
  const bool letters = !cjk_switch && seam::is_letter(last) && seam::is_letter(first);
  if (!letters || !s.aligned) return s;
  s.fragment = s.gap > -1.0f && s.gap < 0.12f * s.max_size &&
               (seam::char_count(c.text) == 1 || seam::char_count(n.text) == 1);
  s.jitter = same_face && std::fabs(s.gap) < 1.0f;
  return s;
}

bool decimal_join(const TextSpan& c, bool c_all_digits, const TextSpan& n, const PairSignals& s,
                  const GapBoxIndex& boxes) {
  // Pure tests, the cheapest and rarest first.
  if (!c_all_digits) return false;
  if (!(c.font_size > 0 && n.font_size > 0) || !s.same_mcid || !s.aligned) return false;
  const float lo = std::min(c.font_size, n.font_size), hi = std::max(c.font_size, n.font_size);
  if (!(lo / hi >= 0.85f)) return false;
  if (!(s.gap > 0.4f * c.font_size && s.gap < 1.3f * c.font_size)) return false;
  if (n.text.empty() || n.text.size() > 2 || !only_ascii_digits(n.text)) return false;
  if (s.gap > 0.02f) {
    const float y_hi = std::max(c.bbox.y + c.bbox.height, n.bbox.y + n.bbox.height);
    const float y_lo = std::min(c.bbox.y, n.bbox.y);
    if (boxes.any(c.bbox.x + c.bbox.width + 0.01f, n.bbox.x - 0.01f, y_lo, y_hi)) return false;
  }
  return true;
}

// Punctuation that a font kerns into the word before it ("y." in Arial
// overlaps by 0.074 em), beyond the fixed overlap tolerance at body sizes.
bool starts_with_kerned_punctuation(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')' || c == ']';
}

bool merge_decision(const TextSpan& n, const PairSignals& s, const SpanMergeSettings& settings) {
  if (s.same_style) {
    if (!s.aligned || !s.same_mcid) return false;
    if (n.split_boundary_before) return true;
    const float m = std::isnan(s.max_size) ? settings.merge_gap_max
                                           : std::max(settings.merge_gap_max, 0.5f * s.max_size);
    float lower = settings.merge_gap_min;
    if (starts_with_kerned_punctuation(n.text)) lower = std::min(lower, -0.15f * s.max_size);
    return lower <= s.gap && s.gap < std::max(m, 3.0f) && s.gap <= m;
  }
  return s.same_mcid && ((s.aligned && n.split_boundary_before) || s.fragment);
}

[[gnu::noinline]] bool contains_arabic_beyond_ascii(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII is never Arabic: stepped over without decoding.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (seam::in(c, 0x0600, 0x06FF) || seam::in(c, 0x0750, 0x077F) || seam::in(c, 0x08A0, 0x08FF)) return true;
  }
  return false;
}

// ASCII text (a glyph's, mostly) is decided here without the call.
inline bool contains_arabic(std::string_view text) {
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return contains_arabic_beyond_ascii(text);
  }
  return false;
}

// What the walk knows of the pending span's text without rescanning it.
// Its characters and script are counted at its first join: most spans
// join none.
struct PendingText {
  std::size_t chars = 0;
  bool all_digits = false;
  bool has_arabic = false;
  bool counted = false;

  static PendingText of(std::string_view text) { return {0, !text.empty() && only_ascii_digits(text), false, false}; }
  void count(std::string_view text) {
    if (counted) return;
    chars = seam::char_count(text);
    has_arabic = contains_arabic(text);
    counted = true;
  }
};

// C absorbs N with `sep` between the texts.
// `line_left` counts the spans of the line from N on.
void finish_join(TextSpan& c, PendingText& info, const TextSpan& n, std::string_view sep, bool fragment,
                 std::size_t line_left) {
  info.count(c.text);
  const std::size_t k = info.chars;
  const std::size_t m = seam::char_count(n.text);
  const std::size_t e = sep.size();  // "", "." or " "
  const std::size_t t = k + e + m;
  const float pad = c.font_size > 0 ? 0.25f * c.font_size : 1.0f;
  const float old_right = c.bbox.x + c.bbox.width;
  const float old_width = c.bbox.width;
  c.rtl_draw_logical = c.rtl_draw_logical || n.rtl_draw_logical;
  c.bbox.width = n.bbox.x + n.bbox.width - c.bbox.x;
  if (n.bbox.height > c.bbox.height) c.bbox.height = n.bbox.height;

  CharWidths& w = c.char_widths;
  // A line piece grows a glyph or a word at a time: room for the rest of
  // its line at once (up to 64 widths, each span left taken as up to eight)
  // rather than doubling up to it.
  if (t > w.capacity() && w.capacity() < 64) {
    w.reserve(std::max<std::size_t>(t, std::min<std::size_t>(k + 8 * line_left, 64)));
  }
  if (e == 0 && w.size() == k && n.char_widths.size() == m && m == 1) {
    // A glyph onto a piece whose widths are complete: the steps below
    // come to appending its one width.
    w.push_back(n.char_widths[0]);
  } else {
    if (w.empty() && k > 0) w.assign(k, std::max(old_width, 0.0f) / static_cast<float>(k));
    else w.resize(k, pad);
    const float between = n.bbox.x - old_right;
    for (std::size_t i = 0; i < e; ++i) {
      const float each = between / static_cast<float>(e);
      w.push_back(each > 0 && std::isfinite(each) ? each : pad);
    }
    if (n.char_widths.empty() && m > 0) w.insert(w.end(), m, std::max(n.bbox.width / static_cast<float>(m), 0.0f));
    else w.insert(w.end(), n.char_widths.begin(), n.char_widths.end());
    if (w.size() < t) w.resize(t, pad);
  }

  info.has_arabic = info.has_arabic || contains_arabic(n.text);
  info.all_digits = info.all_digits && sep.empty() && !n.text.empty() && only_ascii_digits(n.text);
  info.chars = t;
  if (info.has_arabic && m > 0 && m < t && t >= 2) {
    const std::size_t j = t - m;
    float sum = 0;
    for (std::size_t i = 0; i < j; ++i) sum += w[i];
    const float delta = (n.bbox.x - c.bbox.x) - sum;
    if (std::fabs(delta) > 0.01f) w[j - 1] += delta;
  }
  if (fragment && k < m) {
    c.font_name = n.font_name;
    c.font_weight = n.font_weight;
    c.is_italic = n.is_italic;
  }
  if (!sep.empty()) c.text.push_back(sep[0]);
  // A glyph's one byte without the library call.
  if (n.text.size() == 1) c.text.push_back(n.text[0]);
  else c.text.append(n.text);
}

}  // namespace

std::vector<TextSpan> merge_spans(std::vector<TextSpan> spans, const SpanMergeSettings& settings) {
  if (spans.empty()) return spans;
  const GapBoxIndex boxes(non_blank_span_boxes(spans));
  const MergeFontFactsMap facts = merge_font_facts_of(settings.fonts);
  // Neighbouring spans mostly share their font: the last answer is kept.
  const std::string* last_name = nullptr;
  const MergeFontFacts* last_facts = nullptr;
  auto facts_of = [&](const std::string& name) -> const MergeFontFacts* {
    if (last_name && platform::same_bytes(*last_name, name)) return last_facts;
    auto it = facts.find(name);
    last_facts = it == facts.end() ? nullptr : &it->second;
    last_name = it == facts.end() ? nullptr : &it->first;
    return last_facts;
  };
  const std::size_t before = spans.size();
  // Merged spans are written back into the list: the k-th span out uses at
  // least k + 1 spans in, so its slot has been read already. The pending
  // span is read in its own slot, which it leaves only for an earlier one.
  std::size_t written = 0;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t pending = kNone;
  PendingText info;
  // The pending span's font facts, looked up when first asked for.
  const MergeFontFacts* pending_facts = nullptr;
  bool pending_facts_known = false;
  // The learned threshold of the line the walk is in, worked out where it
  // enters the line: the line's spans from there on are still unread.
  std::optional<float> line_threshold;
  std::size_t next_line = 0;
  // The list keeps its length and block through the walk.
  const std::size_t count = spans.size();
  TextSpan* const all = spans.data();
  for (std::size_t idx = 0; idx < count; ++idx) {
    if (idx == next_line) {
      const LineGapThreshold line = line_gap_threshold_at(spans, idx);
      line_threshold = line.threshold;
      next_line = line.last + 1;
    }
    TextSpan& n = all[idx];
    if (pending == kNone) {
      pending = idx;
      info = PendingText::of(n.text);
      pending_facts_known = false;
      continue;
    }
    TextSpan& c = all[pending];
    const PairSignals s = signals_of(c, n);
    std::string_view sep;
    bool fragment_join = false;
    bool join = false;
    if (decimal_join(c, info.all_digits, n, s, boxes)) {
      LOG_DEBUG(kTarget, "Decimal value merge: '{}' + '{}' -> '{}.{}' (gap={:.1f}pt)", c.text, n.text, c.text, n.text,
                s.gap);
      sep = ".";
      join = true;
    } else if (s.fragment || (s.jitter && s.same_mcid)) {
      fragment_join = s.fragment;
      join = true;
    } else if (merge_decision(n, s, settings)) {
      if (is_blank(n.text)) {
        LOG_DEBUG(kTarget, "Merging with whitespace-only span: '{}' + '{}' (whitespace, offset_semantic={})", c.text,
                  n.text, n.offset_semantic);
      } else {
        if (!pending_facts_known) {
          pending_facts = facts_of(c.font_name);
          pending_facts_known = true;
        }
        if (decide_merge_space_with(c, n, settings, pending_facts, line_threshold, boxes).insert) sep = " ";
      }
      join = true;
    }
    if (join) {
      finish_join(c, info, n, sep, fragment_join, next_line - idx);
      // A fragment join may take N's font.
      if (fragment_join) pending_facts_known = false;
      LOG_TRACE(kTarget, "Merged span: appended '{}' (gap={:.1f}pt, now {} chars)", n.text, s.gap, info.chars);
      continue;
    }
    if (s.aligned) {
      if (n.split_boundary_before) {
        LOG_TRACE(kTarget, "Not merging spans (split boundary): '{}' | '{}'", c.text, n.text);
      } else {
        LOG_TRACE(kTarget, "Not merging spans (gap={:.1f}pt > 3pt): '{}' | '{}'", s.gap, c.text, n.text);
      }
    }
    if (written != pending) all[written] = std::move(c);
    ++written;
    pending = idx;
    info = PendingText::of(n.text);
    pending_facts_known = false;
  }
  if (pending != kNone) {
    if (written != pending) all[written] = std::move(all[pending]);
    ++written;
  }
  spans.resize(written);
  LOG_DEBUG(kTarget, "Merged adjacent spans: {} -> {} spans", before, spans.size());
  return spans;
}

SpanMergeSettings TextExtractor::merge_settings() const {
  SpanMergeSettings settings;
  settings.merge_gap_max = merge_gap_max_;
  settings.merge_gap_min = merge_gap_min_;
  settings.email_gap_factor = email_gap_factor_;
  settings.detect_email_context = detect_email_context_;
  settings.detect_citation_context = detect_citation_context_;
  settings.reversed_chars_seen = reversed_chars_;
  settings.fonts = &page_fonts_;
  return settings;
}

void TextExtractor::merge_spans() {
  if (spans_.empty()) return;
  spans_ = pdf_kolim::merge_spans(std::move(spans_), merge_settings());
}

}  // namespace pdf_kolim
