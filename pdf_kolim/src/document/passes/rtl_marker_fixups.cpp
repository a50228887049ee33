#include "document/passes/rtl_marker_fixups.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "document/passes/digit_comma_list.h"
#include "document/spans/span_filters.h"
#include "document/spans/span_text.h"
#include "pdf_kolim/bidi.h"
#include "platform/float_order.h"
#include "platform/read_ahead.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

// How far back a marker looks for its base.
constexpr std::size_t kMarkerLookBack = 30;

[[gnu::always_inline]] inline bool is_latin_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_presentation_form(char32_t c) { return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF); }
bool is_space(char32_t c) { return platform::unicode::is_white_space(c); }

template <typename Pred>
bool any_char(std::string_view text, Pred pred) {
  for (std::size_t pos = 0; pos < text.size();)
    if (pred(platform::utf8::next_code_point(text, pos))) return true;
  return false;
}

template <typename Pred>
bool all_chars(std::string_view text, Pred pred) {
  return !any_char(text, [&](char32_t c) { return !pred(c); });
}

// Holds a right-to-left character and no Latin letter.
bool is_rtl_text(std::string_view text) {
  bool rtl = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (is_latin_letter(c)) return false;
    rtl = rtl || is_rtl_char(c);
  }
  return rtl;
}

bool is_blank(std::string_view text) { return spans::is_blank_text(text); }

// The code point count, as spans::char_count reads it, or `limit` when
// there are that many or more: the tests here ask only about short texts,
// and a long one is not read to its end.
[[gnu::always_inline]] inline std::size_t chars_up_to(std::string_view text, std::size_t limit) {
  // A code point takes four bytes at most, so a text this long has as many.
  if (text.size() / 4 >= limit) return limit;
  // An ASCII byte is one code point: a lead of them is counted unread.
  std::size_t pos = 0;
  const std::size_t ascii_end = std::min(text.size(), limit);
  while (pos < ascii_end && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  std::size_t n = pos;
  for (; n < limit && pos < text.size(); ++n) platform::utf8::next_code_point(text, pos);
  return n;
}

std::string reversed_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = platform::utf8::previous_boundary(text, end);
    out.append(text.substr(start, end - start));
    end = start;
  }
  return out;
}

float right_of(const TextSpan& s) { return s.bbox.x + s.bbox.width; }

// Superscript and subscript digits and letters of U+00B2, U+00B3, U+00B9
// and U+2070-U+209F, beside ASCII digits and Latin letters.
[[gnu::always_inline]] inline bool is_marker_char(char32_t c) {
  return (c >= '0' && c <= '9') || is_latin_letter(c) || c == 0x00B2 || c == 0x00B3 || c == 0x00B9 ||
         (c >= 0x2070 && c <= 0x209F);
}

bool can_be_base_text(std::string_view text) {
  const std::size_t n = chars_up_to(text, 3);
  if (n == 0) return false;
  if (n == 1) return true;
  if (n == 2) {
    std::size_t pos = 0;
    const char32_t a = platform::utf8::next_code_point(text, pos);
    const char32_t b = platform::utf8::next_code_point(text, pos);
    return !((a >= 'a' && a <= 'z') && (b >= 'a' && b <= 'z'));
  }
  // Three or more: ends with two capitals A-Z (bytes, as both are ASCII).
  const std::size_t size = text.size();
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  return upper(text[size - 1]) && upper(text[size - 2]);
}

float largest_font_size(std::span<const TextSpan> spans) {
  float top = 0.0f;
  for (const TextSpan& s : spans) top = platform::f32_max_ignoring_nan(top, s.font_size);
  return top;
}

void remove_flagged(std::vector<TextSpan>& spans, const std::vector<bool>& removed) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (removed[i]) continue;
    if (kept != i) spans[kept] = std::move(spans[i]);
    ++kept;
  }
  spans.resize(kept);
}

}  // namespace

void reverse_presentation_form_spans(std::vector<TextSpan>& spans) {
  for (TextSpan& s : spans) {
    // A presentation form (U+FB50 to U+FEFF) is only read from a 0xEF lead byte.
    if (s.text.find('\xEF') == std::string::npos) continue;
    std::size_t visible = 0;
    std::size_t rtl = 0;
    bool forms = false;
    for (std::size_t pos = 0; pos < s.text.size();) {
      const char32_t c = platform::utf8::next_code_point(s.text, pos);
      if (!is_space(c)) ++visible;
      if (is_rtl_char(c)) ++rtl;
      forms = forms || is_presentation_form(c);
    }
    if (!forms || visible <= 3 || visible >= 2 * rtl) continue;
    if (!any_char(platform::unicode::trim_white_space(s.text), is_space)) continue;
    s.text = reversed_chars(s.text);
  }
}

void reverse_rtl_span_runs(std::vector<TextSpan>& spans) {
  std::size_t i = 0;
  while (i < spans.size()) {
    if (spans[i].text.empty() || !is_rtl_text(spans[i].text)) {
      ++i;
      continue;
    }
    const float y = spans[i].bbox.y;
    std::size_t end = i + 1;
    while (end < spans.size() && std::fabs(spans[end].bbox.y - y) < 2.0f &&
           (is_rtl_text(spans[end].text) || is_blank(spans[end].text))) {
      ++end;
    }
    std::size_t last = end;
    while (last > i && is_blank(spans[last - 1].text)) --last;
    if (last - i >= 2) {
      std::reverse(spans.begin() + static_cast<std::ptrdiff_t>(i), spans.begin() + static_cast<std::ptrdiff_t>(last));
      i = end;
    } else {
      ++i;
    }
  }
}

void merge_rtl_fragments(std::vector<TextSpan>& spans) {
  if (spans.size() <= 3) return;
  const auto is_fragment = [](const TextSpan& s) { return chars_up_to(s.text, 3) <= 2; };
  std::vector<bool> removed(spans.size(), false);
  std::size_t i = 0;
  while (i < spans.size()) {
    TextSpan& start = spans[i];
    if (!is_fragment(start) || !any_char(start.text, is_rtl_char)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < spans.size() && is_fragment(spans[end]) &&
           all_chars(spans[end].text, [](char32_t c) { return is_space(c) || is_rtl_char(c); }) &&
           std::fabs(spans[end].bbox.y - start.bbox.y) <= 2.0f) {
      ++end;
    }
    if (end - i < 4) {
      ++i;
      continue;
    }
    std::string text;
    for (std::size_t k = end; k > i; --k) text += spans[k - 1].text;
    start.bbox.width = right_of(spans[end - 1]) - start.bbox.x;
    start.text = std::move(text);
    for (std::size_t k = i + 1; k < end; ++k) removed[k] = true;
    i = end;
  }
  remove_flagged(spans, removed);
}

namespace {

// What the marker test reads of a span before the page's largest font size
// is known: whether its text can make it a marker (not empty, short or a
// digit-comma list, and marker characters or a list where it sits on the
// baseline), and its size. The walk that finds the largest size takes
// these as it goes, so that the spans which cannot be markers are passed
// over without reading their records again.
// Without member defaults, so that room for a page's traits is left
// unwritten until they are taken.
struct MarkerTraits {
  float font_size;
  bool candidate;
  bool on_baseline;
  bool list;
};

// `ascii`: the text is known to be ASCII, whose bytes are its characters,
// so that they are counted and tested without decoding.
[[gnu::always_inline]] inline MarkerTraits marker_traits(const TextSpan& s, bool ascii = false) {
  MarkerTraits t{};
  t.font_size = s.font_size;
  if (s.text.empty()) return t;
  // A list opens with a digit: most texts are told apart here, without the call.
  const auto first = static_cast<unsigned char>(s.text.front());
  t.list = first >= '0' && first <= '9' && is_digit_comma_list(s.text);
  const bool short_text = ascii ? s.text.size() < 4 : chars_up_to(s.text, 4) < 4;
  if (!(short_text || t.list)) return t;
  t.on_baseline = std::fabs(s.text_rise) < 0.1f;
  const auto marker_chars = [&] {
    if (!ascii) return all_chars(s.text, is_marker_char);
    // A plain loop, inlined: the library's search is a call for each text.
    for (const char c : s.text)
      if (!is_marker_char(static_cast<unsigned char>(c))) return false;
    return true;
  };
  t.candidate = !t.on_baseline || t.list || marker_chars();
  return t;
}

// What marker_traits asks first of an ASCII text: only one under four
// characters or opening with a digit (a list does) can make a marker.
inline bool may_be_ascii_marker(std::string_view text) {
  return !text.empty() && (text.size() < 4 || (text.front() >= '0' && text.front() <= '9'));
}

// A span whose text can make it a marker, by its position in the list.
struct MarkerCandidate {
  std::size_t index;
  MarkerTraits traits;
};

std::vector<MarkerCandidate> marker_candidates_of(std::span<const TextSpan> spans) {
  std::vector<MarkerCandidate> out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const MarkerTraits t = marker_traits(spans[i]);
    if (t.candidate) out.push_back({i, t});
  }
  return out;
}

// attach_raised_markers, `top` the largest font size of the spans and
// `candidates` those of them that can be markers, in list order.
void attach_markers_below(std::vector<TextSpan>& spans, float top, std::span<const MarkerCandidate> candidates) {
  if (spans.size() <= 1) return;
  if (!(top > 0.0f)) return;
  std::vector<bool> used(spans.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // base, marker
  for (const auto& [i, t] : candidates) {
    // On the baseline only a smaller text is raised.
    if (t.on_baseline && !(t.font_size < 0.8f * top)) continue;
    const TextSpan& s = spans[i];
    const bool on_baseline = t.on_baseline;
    const bool plain = on_baseline && all_chars(s.text, [](char32_t c) { return (c >= '0' && c <= '9') || c == ','; });
    std::optional<std::size_t> base;
    float best_gap = 0.0f;
    const std::size_t stop = i > kMarkerLookBack ? i - kMarkerLookBack : 0;
    for (std::size_t k = i; k > stop; --k) {
      const std::size_t b = k - 1;
      if (used[b]) continue;
      const TextSpan& candidate = spans[b];
      if (on_baseline && !(candidate.font_size >= 1.25f * s.font_size)) continue;
      if (!can_be_base_text(candidate.text)) continue;
      const float d = std::max(candidate.font_size, 1.0f);
      const float gap = s.bbox.x - right_of(candidate);
      if (!(gap >= -0.1f * d && gap <= 0.25f * d)) continue;
      const float v = std::fabs(candidate.bbox.y - s.bbox.y);
      if (!(v >= (plain ? 0.0f : 0.12f * candidate.font_size) && v <= 0.75f * candidate.font_size)) continue;
      if (!base || std::fabs(gap) < best_gap) {
        base = b;
        best_gap = std::fabs(gap);
      }
    }
    if (base) {
      pairs.emplace_back(*base, i);
      used[i] = true;
    }
  }
  if (pairs.empty()) return;  // nothing to attach or remove
  for (const auto& [b, m] : pairs) {
    TextSpan& base = spans[b];
    const TextSpan& marker = spans[m];
    base.text += marker.text;
    if (right_of(marker) > right_of(base)) base.bbox.width = right_of(marker) - base.bbox.x;
    if (!base.char_widths.empty()) {
      if (!marker.char_widths.empty()) {
        base.char_widths.insert(base.char_widths.end(), marker.char_widths.begin(), marker.char_widths.end());
      } else {
        base.char_widths.insert(base.char_widths.end(), spans::char_count(marker.text), marker.font_size * 0.5f);
      }
    }
  }
  remove_flagged(spans, used);
}

}  // namespace

void attach_raised_markers(std::vector<TextSpan>& spans) {
  attach_markers_below(spans, largest_font_size(spans), marker_candidates_of(spans));
}

namespace {

// What the page walk gathers for the markers. The candidates are written
// by position into room for every span, left unwritten past them, so that
// the walk grows nothing and keeps its own values in registers.
struct MarkerWalk {
  explicit MarkerWalk(std::size_t spans) : room(std::make_unique_for_overwrite<MarkerCandidate[]>(spans)) {}
  bool any_nonfinite = false;
  float top = 0.0f;  // the largest font size of the finite spans
  std::unique_ptr<MarkerCandidate[]> room;
  std::size_t count = 0;
  std::span<const MarkerCandidate> candidates() const { return {room.get(), count}; }
};

// Walks the spans from `from` on and returns where it stopped: at the end,
// at the first text that is not ASCII (kAsciiOnly) or at the first text
// holding a right-to-left character. ASCII texts are read as bytes, and
// only a short one or one opening with a digit (a list does) can make a
// marker: most are passed over by their first bytes.
template <bool kAsciiOnly>
std::size_t walk_for_markers(std::span<const TextSpan> list, std::size_t from, MarkerWalk& walk) {
  // Kept at hand rather than in `walk`, which the list's writes could alias.
  bool any_nonfinite = walk.any_nonfinite;
  // The largest size as the rank of its bits, in an integer register: the
  // rare paths' calls would otherwise have it kept in memory, and every
  // span wait on its store. Finite sizes only, whose ranks order as they
  // do (a zero's sign aside, which no test of the result tells apart).
  std::uint32_t top_rank = platform::f32_rank_not_nan(walk.top);
  MarkerCandidate* const candidates = walk.room.get();
  std::size_t count = walk.count;
  std::size_t i = from;
  for (; i < list.size(); ++i) {
    // The fields read lie on two lines of most records: asked for further ahead.
    platform::read_ahead_by<2 * platform::kReadAheadRecords, &TextSpan::text, &TextSpan::bbox, &TextSpan::font_size,
                            &TextSpan::text_rise>(list, i);
    platform::read_ahead_text<&TextSpan::text>(list, i);
    const TextSpan& s = list[i];
    const std::string_view text = s.text;
    const bool ascii = spans::is_ascii_text(text);
    if constexpr (kAsciiOnly) {
      if (!ascii) break;
    } else {
      if (!ascii && contains_rtl_chars(text)) break;
    }
    if (!ascii || may_be_ascii_marker(text))
      if (const MarkerTraits t = marker_traits(s, ascii); t.candidate) candidates[count++] = {i, t};
    if (!has_finite_geometry(s)) {
      any_nonfinite = true;
      continue;
    }
    const std::uint32_t rank = platform::f32_rank_not_nan(s.font_size);
    top_rank = top_rank > rank ? top_rank : rank;
  }
  walk.any_nonfinite = any_nonfinite;
  walk.top = platform::f32_from_rank(top_rank);
  walk.count = count;
  return i;
}

}  // namespace

void fix_rtl_and_markers(std::vector<TextSpan>& spans) {
  // One walk finds whether any text holds a right-to-left character,
  // whether any span is not finite, the spans that can be markers and the
  // largest font size of the finite ones, which is what the markers read
  // once the others are dropped. The walk takes texts as bytes until one
  // is not ASCII. A right-to-left character ends it: that page takes the
  // repairs, which read the spans anew.
  const std::span<const TextSpan> list(spans);
  MarkerWalk walk(list.size());
  std::size_t stop = walk_for_markers<true>(list, 0, walk);
  if (stop < list.size()) stop = walk_for_markers<false>(list, stop, walk);
  // Presentation forms are right-to-left characters too, and each of the
  // three right-to-left repairs starts only at a text holding one: on a
  // page without any they have nothing to do.
  if (stop < list.size()) {
    reverse_presentation_form_spans(spans);
    reverse_rtl_span_runs(spans);
    merge_rtl_fragments(spans);
    drop_nonfinite_spans(spans);
    attach_raised_markers(spans);
    return;
  }
  // Dropping nothing moves nothing, so a page of finite spans skips it;
  // one that drops spans takes their traits anew.
  if (walk.any_nonfinite) {
    drop_nonfinite_spans(spans);
    attach_markers_below(spans, walk.top, marker_candidates_of(spans));
    return;
  }
  attach_markers_below(spans, walk.top, walk.candidates());
}

}  // namespace pdf_kolim
