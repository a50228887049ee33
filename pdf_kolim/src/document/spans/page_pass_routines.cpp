/*
 * Estimates a group's line count from the gaps between its spans' sorted top edges and divides the
 * group's character count by it; separate helpers recognise comma-grouped digits and append a
 * rendered table to text.
 */
#include "document/spans/page_pass_routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/float_order.h"
#include "platform/utf8.h"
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
  // Plain < is no strict weak ordering once a NaN is present, and std::sort requires one.
  std::sort(tops.begin(), tops.end(), [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  return tops;
}

}  // namespace

std::size_t count_distinct_lines(std::span<const TextSpan> spans, std::span<const std::size_t> group, float h) {
  if (group.size() <= 1) return 1;
  const std::vector<float> tops = sorted_tops(spans, group);
  std::size_t lines = 1;
  // With h = 10, tops 100, 105, 112 have gaps 5 and 7 against 6, giving 2 lines; a NaN gap
  // compares false and adds none.
  for (std::size_t i = 1; i < tops.size(); ++i) lines += tops[i] - tops[i - 1] > 0.6f * h;
  return lines;
}

std::pair<float, float> average_chars_per_line(std::span<const TextSpan> spans, std::span<const std::size_t> group,
                                               float h) {
  if (group.empty()) return {0.0f, 0.0f};
  std::size_t chars = 0;
  for (std::size_t i : group) {
    if (i >= spans.size()) break;
    chars += platform::utf8::lead_byte_count(spans[i].text);
  }
  // The line count is at least 1, so this never divides by zero.
  return {static_cast<float>(chars) / static_cast<float>(count_distinct_lines(spans, group, h)), 0.0f};
}

bool is_comma_grouped_number(std::string_view text) {
  // The size test comes first because front() and back() need a non-empty text. Group lengths go
  // unchecked: "1,2" passes.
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
  // back() is valid even for an empty table text, since a line feed was just pushed.
  if (output.back() != '\n') output.push_back('\n');
}

}  // namespace pdf_kolim
