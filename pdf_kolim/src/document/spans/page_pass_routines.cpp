#include "document/spans/page_pass_routines.h"

#include <algorithm>
#include <cmath>

#include "document/spans/span_filters.h"
#include "layout/span_compare.h"
#include "structure/table_extractor.h"

namespace pdf_kolim {
namespace {

// Top edges of the group, ascending (NaN last); stops at the first index
// past the list.
std::vector<float> sorted_tops(std::span<const TextSpan> spans, std::span<const std::size_t> group) {
  std::vector<float> tops;
  tops.reserve(group.size());
  for (std::size_t i : group) {
    if (i >= spans.size()) break;
    tops.push_back(spans[i].bbox.y + spans[i].bbox.height);
  }
  std::sort(tops.begin(), tops.end(), [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  return tops;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void sort_rows(std::vector<TextSpan>& spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) {
    return compare_positions_reading_order(a.bbox.y, a.bbox.x, b.bbox.y, b.bbox.x) < 0;
  });
}

}  // namespace

std::size_t count_distinct_lines(std::span<const TextSpan> spans, std::span<const std::size_t> group, float h) {
  if (group.size() <= 1) return 1;
  const std::vector<float> tops = sorted_tops(spans, group);
  std::size_t lines = 1;
  for (std::size_t i = 1; i < tops.size(); ++i) lines += tops[i] - tops[i - 1] > 0.6f * h;
  return lines;
}

std::pair<float, float> average_chars_per_line(std::span<const TextSpan> spans, std::span<const std::size_t> group,
                                               float h) {
  if (group.empty()) return {0.0f, 0.0f};
  std::size_t chars = 0;
  for (std::size_t i : group) {
    if (i >= spans.size()) break;
    chars += char_count(spans[i].text);
  }
  return {static_cast<float>(chars) / static_cast<float>(count_distinct_lines(spans, group, h)), 0.0f};
}

std::size_t count_distinct_tops(std::span<const TextSpan> spans, std::span<const std::size_t> group) {
  if (group.size() <= 1) return group.size();
  const std::vector<float> tops = sorted_tops(spans, group);
  if (tops.empty()) return 0;
  std::size_t kept = 1;
  float last = tops.front();
  for (std::size_t i = 1; i < tops.size(); ++i) {
    if (std::fabs(tops[i] - last) > 2.0f) {
      ++kept;
      last = tops[i];
    }
  }
  return kept;
}

float horizontal_extent(std::span<const TextSpan> spans, std::span<const std::size_t> group) {
  bool any = false;
  float left = 0, right = 0;
  for (std::size_t i : group) {
    if (i >= spans.size()) break;
    const Rect& b = spans[i].bbox;
    left = any ? std::min(left, b.x) : b.x;
    right = any ? std::max(right, b.x + b.width) : b.x + b.width;
    any = true;
  }
  if (!any) return 0.0f;
  const float extent = right - left;
  return extent > 0.0f ? extent : 0.0f;
}

std::vector<TextSpan> order_two_column_spans(std::vector<TextSpan> spans, float split_x) {
  std::vector<float> heights;
  heights.reserve(spans.size());
  for (const TextSpan& s : spans) heights.push_back(s.bbox.height);
  std::sort(heights.begin(), heights.end(),
            [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  float line = heights.empty() ? 1.0f : heights[heights.size() / 2];
  if (!(line >= 1.0f)) line = 1.0f;

  std::vector<TextSpan> left, right, tail;
  for (TextSpan& s : spans) (s.bbox.x + s.bbox.width / 2 < split_x ? left : right).push_back(std::move(s));
  auto floor_of = [](const std::vector<TextSpan>& column) {
    float floor = column.front().bbox.y;
    for (const TextSpan& s : column) floor = std::min(floor, s.bbox.y);
    return floor;
  };
  const float left_floor = left.empty() ? 0.0f : floor_of(left);
  const float right_floor = right.empty() ? 0.0f : floor_of(right);
  if (right.size() >= 2) move_spans_below(left, tail, right_floor, line);
  if (left.size() >= 2) move_spans_below(right, tail, left_floor, line);
  sort_rows(left);
  sort_rows(right);
  sort_rows(tail);
  std::vector<TextSpan> out;
  out.reserve(left.size() + right.size() + tail.size());
  for (auto* part : {&left, &right, &tail})
    for (TextSpan& s : *part) out.push_back(std::move(s));
  return out;
}

bool is_comma_grouped_number(std::string_view text) {
  if (text.size() < 3 || text.front() == ',' || text.back() == ',') return false;
  bool comma = false;
  for (char c : text) {
    if (c == ',') comma = true;
    else if (c < '0' || c > '9') return false;
  }
  return comma;
}

void append_table_block(std::string& output, const ExtractedTable& table) {
  if (!output.empty() && output.back() != '\n') output.push_back('\n');
  output.push_back('\n');
  output += render_table_text(table);
  if (output.back() != '\n') output.push_back('\n');
}

}  // namespace pdf_kolim
