/*
 * Rebuilds right-to-left lines in three stages: an optional sort of the page into rows, a scan
 * that cuts the list into lines, and a rewrite of the lines that qualify. A line is a run of
 * neighbouring items, so the sort has to come before the scan. The item texts and positions are
 * changed in place, and the order numbers are assigned last, once positions are final.
 */
#include "document/passes/rtl_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/passes/rtl_clusters.h"
#include "document/spans/script_text.h"
#include "pdf_kolim/bidi.h"
#include "platform/float_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

using Iter = std::vector<OrderedSpan>::iterator;

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t count_ascii_letters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += is_ascii_letter(static_cast<unsigned char>(c)) ? 1 : 0;
  return n;
}

// A single ASCII letter in one item disqualifies the whole line, while digits do not: a Hebrew
// item beside "12" still passes.
bool line_is_rtl_only(Iter first, Iter last) {
  bool rtl = false;
  for (Iter it = first; it != last; ++it) {
    if (count_ascii_letters(it->span.text) > 0) return false;
    rtl = rtl || contains_rtl_chars(it->span.text);
  }
  return rtl;
}

std::string logical_text(const std::string& text) {
  std::size_t rtl = 0;
  std::size_t chars = 0;
  bool only_punctuation = true;
  bool punctuation = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    ++chars;
    const bool space = platform::unicode::is_white_space(c);
    if (!space && is_rtl_char(c)) ++rtl;
    if (is_rtl_sentence_mark(c)) {
      punctuation = true;
    } else if (!space) {
      only_punctuation = false;
    }
  }
  // Number runs are reversed first so that the full reversal turns them back. With fewer than two
  // right-to-left characters the text is not reversed here.
  if (rtl >= 2) return replace_word_break_placeholders(reverse_rtl_clusters(reorder_arabic_words(text)));
  if (only_punctuation && punctuation && chars >= 2) {
    std::string out;
    out.reserve(text.size());
    std::size_t end = text.size();
    while (end > 0) {
      const std::size_t start = platform::utf8::previous_boundary(text, end);
      out.append(text, start, end - start);
      end = start;
    }
    return out;
  }
  return text;
}

void rewrite_line(Iter first, Iter last) {
  // Read before the sort, since afterwards the first item may be a different one.
  const float y0 = first->span.bbox.y;
  if (last - first >= 2) {
    // Right-most first; a NaN x last.
    std::stable_sort(first, last, [](const OrderedSpan& a, const OrderedSpan& b) {
      const float xa = a.span.bbox.x;
      const float xb = b.span.bbox.x;
      // NaN needs its own rule: a plain comparison would not give the sort a consistent order.
      if (std::isnan(xa) || std::isnan(xb)) return !std::isnan(xa) && std::isnan(xb);
      return xb < xa;
    });
  }
  for (Iter it = first; it != last; ++it) {
    it->span.bbox.y = y0;
    it->span.text = logical_text(it->span.text);
  }
}

}  // namespace

void reorder_rtl_lines(std::vector<OrderedSpan>& items) {
  if (std::none_of(items.begin(), items.end(), [](const OrderedSpan& o) { return contains_rtl_chars(o.span.text); }))
    return;
  std::size_t ascii = 0;
  for (const OrderedSpan& o : items) ascii += count_ascii_letters(o.span.text);
  const std::uint64_t rtl = count_rtl_letters(items, 0);
  // With no ASCII letters at all, three right-to-left letters are needed.
  if (rtl > 2 * std::max<std::uint64_t>(ascii, 1)) {
    std::stable_sort(items.begin(), items.end(), [](const OrderedSpan& a, const OrderedSpan& b) {
      return platform::compare_f32_nan_greatest(b.span.bbox.y, a.span.bbox.y) < 0;  // NaN first
    });
  }
  std::size_t start = 0;
  while (start < items.size()) {
    const TextSpan& head = items[start].span;
    std::size_t end = start + 1;
    while (end < items.size()) {
      const TextSpan& next = items[end].span;
      const float size = std::fmax(std::fmax(head.font_size, next.font_size), 1.0f);
      // Distance is measured from the line's first item, so small steps cannot add up: at size 12
      // and y 100, an item at 94 joins and one at 93 starts a new line. A non-finite y stands
      // alone.
      if (!std::isfinite(next.bbox.y) || !(std::fabs(next.bbox.y - head.bbox.y) <= 0.5f * size)) break;
      ++end;
    }
    const Iter first = items.begin() + static_cast<std::ptrdiff_t>(start);
    const Iter last = items.begin() + static_cast<std::ptrdiff_t>(end);
    if (line_is_rtl_only(first, last)) rewrite_line(first, last);
    start = end;
  }
  // Covers the lines left unrewritten too, whose texts may still hold placeholders.
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].order = i;
    if (items[i].span.text.find(kWordBreakPlaceholder) != std::string::npos)
      items[i].span.text = replace_word_break_placeholders(items[i].span.text);
  }
}

}  // namespace pdf_kolim
