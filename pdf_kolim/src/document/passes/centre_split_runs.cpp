#include "document/passes/centre_split_runs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "document/assembly/multi_column.h"
#include "platform/float_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

namespace uni = platform::unicode;
namespace utf8 = platform::utf8;

constexpr float kMinTextExtent = 100.0f;

bool usable(const Rect& b) { return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width); }

// The larger of the two, a NaN candidate ignored.
float max_ignoring_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// The scale of a pair: the larger font size, at least 1.
float pair_size(const TextSpan& a, const TextSpan& b) {
  return max_ignoring_nan(max_ignoring_nan(a.font_size, b.font_size), 1.0f);
}

float right_edge(const TextSpan& s) { return s.bbox.x + s.bbox.width; }

std::string_view first_word(std::string_view text) {
  std::string_view t = uni::trim_white_space_start(text);
  std::size_t pos = 0;
  while (pos < t.size()) {
    std::size_t next = pos;
    if (uni::is_white_space(utf8::next_code_point(t, next))) break;
    pos = next;
  }
  return t.substr(0, pos);
}

std::string_view last_word(std::string_view text) {
  std::string_view t = uni::trim_white_space_end(text);
  std::size_t start = t.size();
  while (start > 0) {
    std::size_t prev = utf8::previous_boundary(t, start);
    std::size_t at = prev;
    if (uni::is_white_space(utf8::next_code_point(t, at))) break;
    start = prev;
  }
  return t.substr(start);
}

bool single_upper_letter(std::string_view word) {
  if (word.empty()) return false;
  std::size_t pos = 0;
  const char32_t c = utf8::next_code_point(word, pos);
  return pos == word.size() && uni::is_uppercase(c) && uni::is_alphabetic(c);
}

bool two_ascii_digits(std::string_view word) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return word.size() == 2 && digit(word[0]) && digit(word[1]);
}

// The seam cuts through an initial, a two-digit number or a word that
// continues with one of them.
bool words_meet_at_seam(std::string_view left_text, std::string_view right_text) {
  const std::string_view a = last_word(left_text);
  const std::string_view b = first_word(right_text);
  if (a.empty() || b.empty()) return false;
  const bool shape = single_upper_letter(a) || two_ascii_digits(a) || single_upper_letter(b) || two_ascii_digits(b);
  return shape && uni::is_alphanumeric(utf8::last_code_point(a)) && uni::is_alphanumeric(utf8::first_code_point(b));
}

bool continues_run(const TextSpan& p, const TextSpan& s) {
  const float gap = s.bbox.x - right_edge(p);
  return gap <= 0.5f * pair_size(p, s) && std::fabs(s.font_size - p.font_size) <= 0.1f &&
         s.font_weight == p.font_weight && s.is_italic == p.is_italic;
}

bool is_centre_seam(const TextSpan& p, const TextSpan& s, float mid) {
  if (!(p.bbox.x < mid && mid < right_edge(s))) return false;
  const float w = pair_size(p, s);
  const float gap = s.bbox.x - right_edge(p);
  if (!(gap >= -0.5f * w && gap <= 0.15f * w)) return false;
  return words_meet_at_seam(p.text, s.text);
}

bool starts_with_space(std::string_view text) {
  return !text.empty() && uni::is_white_space(utf8::first_code_point(text));
}

bool ends_with_space(std::string_view text) {
  return !text.empty() && uni::is_white_space(utf8::last_code_point(text));
}

TextSpan merge_run(std::span<const TextSpan> spans, std::span<const std::size_t> run) {
  const TextSpan& first = spans[run.front()];
  TextSpan merged = first.clone();
  float right = right_edge(first);
  for (std::size_t k = 1; k < run.size(); ++k) {
    const TextSpan& s = spans[run[k]];
    const float limit = 0.25f * max_ignoring_nan(max_ignoring_nan(first.font_size, s.font_size), 1.0f);
    if (s.bbox.x - right > limit && !merged.text.empty() && !ends_with_space(merged.text) &&
        !starts_with_space(s.text))
      merged.text.push_back(' ');
    merged.text += s.text;
    right = max_ignoring_nan(right, right_edge(s));
    merged.bbox.y = std::min(merged.bbox.y, s.bbox.y);
  }
  merged.bbox.width = std::max(right - merged.bbox.x, 0.0f);
  // Per-character geometry no longer matches the joined text.
  merged.char_widths.clear();
  merged.char_x_offsets.clear();
  return merged;
}

}  // namespace

std::optional<std::vector<TextSpan>> rejoin_centre_split_runs(std::span<const TextSpan> spans) {
  if (spans.size() < 2 || !looks_multi_column(spans)) return std::nullopt;

  bool any_text = false;
  float left = 0, right = 0;
  for (const TextSpan& s : spans) {
    if (!usable(s.bbox) || uni::trim_white_space(s.text).empty()) continue;
    // Usable boxes are finite, so no NaN reaches these.
    left = any_text ? std::min(left, s.bbox.x) : s.bbox.x;
    right = any_text ? std::max(right, right_edge(s)) : right_edge(s);
    any_text = true;
  }
  if (!any_text || !(right - left >= kMinTextExtent)) return std::nullopt;
  const float mid = (left + right) / 2;

  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (usable(spans[i].bbox)) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (spans[a].bbox.y != spans[b].bbox.y) return spans[a].bbox.y > spans[b].bbox.y;
    return spans[a].bbox.x < spans[b].bbox.x;
  });

  // merged_at[i]: the joined span that takes the place of span i; dropped[i]:
  // span i is part of a joined run and not its first.
  std::vector<std::optional<TextSpan>> merged_at(spans.size());
  std::vector<bool> dropped(spans.size(), false);
  bool any_merged = false;

  auto scan_run = [&](std::span<const std::size_t> run) {
    if (run.size() < 2) return;
    for (std::size_t k = 1; k < run.size(); ++k) {
      if (!is_centre_seam(spans[run[k - 1]], spans[run[k]], mid)) continue;
      if (spans[run.front()].bbox.x < mid && mid < right_edge(spans[run.back()])) {
        merged_at[run.front()] = merge_run(spans, run);
        for (std::size_t j = 1; j < run.size(); ++j) dropped[run[j]] = true;
        any_merged = true;
      }
      return;
    }
  };

  std::size_t line_start = 0;
  while (line_start < order.size()) {
    const TextSpan& s0 = spans[order[line_start]];
    std::size_t line_end = line_start + 1;
    while (line_end < order.size()) {
      const TextSpan& s = spans[order[line_end]];
      if (!(std::fabs(s.bbox.y - s0.bbox.y) <= 0.5f * pair_size(s0, s))) break;
      ++line_end;
    }
    std::size_t run_start = line_start;
    for (std::size_t k = line_start + 1; k <= line_end; ++k) {
      if (k < line_end && continues_run(spans[order[k - 1]], spans[order[k]])) continue;
      scan_run(std::span<const std::size_t>(order).subspan(run_start, k - run_start));
      run_start = k;
    }
    line_start = line_end;
  }
  if (!any_merged) return std::nullopt;

  std::vector<TextSpan> out;
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (dropped[i]) continue;
    out.push_back(merged_at[i] ? std::move(*merged_at[i]) : spans[i].clone());
  }
  return out;
}

}  // namespace pdf_kolim
