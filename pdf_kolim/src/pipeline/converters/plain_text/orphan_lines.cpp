#include "pipeline/converters/plain_text/orphan_lines.h"

#include <algorithm>
#include <cmath>

#include "pipeline/converters/plain_text/line_groups.h"
#include "pipeline/converters/span_tests.h"
#include "platform/float_order.h"

namespace pdf_kolim {
namespace {

using platform::compare_f32_nan_greatest;

struct OrphanLine {
  float anchor = 0;
  std::string text;
  std::size_t offset = 0;
};

}  // namespace

TextStartIndex::TextStartIndex(std::span<const TextStart> starts) : starts_(starts), suffix_max_(starts.size()) {
  float m = NAN;
  for (std::size_t i = starts.size(); i-- > 0;) {
    m = std::fmax(m, starts[i].y);  // a NaN y never qualifies
    suffix_max_[i] = m;
  }
}

std::size_t TextStartIndex::insertion_offset(float anchor, std::size_t output_size) const {
  const float threshold = anchor - 1.0F;
  // suffix_max_[i] >= threshold holds for a prefix of the indices; its
  // last index is the last start at or above the threshold.
  const auto end = std::partition_point(suffix_max_.begin(), suffix_max_.end(),
                                        [&](float m) { return m >= threshold; });
  const auto count = static_cast<std::size_t>(end - suffix_max_.begin());
  if (count == 0) return 0;
  return count < starts_.size() ? starts_[count].offset : output_size;
}

void insert_orphan_lines(std::string& output, std::span<const TextStart> starts,
                         std::vector<const OrderedSpan*> orphans) {
  if (orphans.empty()) return;
  std::stable_sort(orphans.begin(), orphans.end(), [](const OrderedSpan* a, const OrderedSpan* b) {
    const auto by_y = compare_f32_nan_greatest(b->span.bbox.y, a->span.bbox.y);
    if (by_y != 0) return by_y < 0;
    return compare_f32_nan_greatest(a->span.bbox.x, b->span.bbox.x) < 0;
  });

  std::vector<OrphanLine> lines;
  const OrderedSpan* prev = nullptr;
  for (const OrderedSpan* o : orphans) {
    if (lines.empty() || !(std::fabs(o->span.bbox.y - lines.back().anchor) < half_line(*o))) {
      lines.push_back({o->span.bbox.y, {}, 0});
      prev = nullptr;
    }
    if (prev != nullptr && needs_space_between_spans(prev->span, o->span)) lines.back().text.push_back(' ');
    lines.back().text += o->span.text;
    prev = o;
  }

  const TextStartIndex index(starts);
  for (OrphanLine& line : lines) line.offset = index.insertion_offset(line.anchor, output.size());
  // Inserted from the highest offset down, equal offsets lowest line first:
  // at one offset the line inserted last ends up first.
  std::stable_sort(lines.begin(), lines.end(), [](const OrphanLine& a, const OrphanLine& b) {
    if (a.offset != b.offset) return a.offset > b.offset;
    return compare_f32_nan_greatest(a.anchor, b.anchor) < 0;
  });

  // Rebuild once instead of inserting into the middle line by line. Every
  // prefix depends only on the byte of the original text before its offset.
  std::string result;
  std::size_t total = output.size();
  for (const OrphanLine& line : lines) total += line.text.size() + 1;
  result.reserve(total);
  std::size_t copied = 0;
  for (std::size_t hi = lines.size(); hi > 0;) {
    const std::size_t offset = lines[hi - 1].offset;
    std::size_t lo = hi - 1;
    while (lo > 0 && lines[lo - 1].offset == offset) --lo;
    result.append(output, copied, offset - copied);
    copied = offset;
    const bool spaced = offset != 0 && output[offset - 1] != '\n' && output[offset - 1] != ' ';
    for (std::size_t i = hi; i > lo; --i) {
      if (spaced) result.push_back(' ');
      result += lines[i - 1].text;
    }
    hi = lo;
  }
  result.append(output, copied);
  output = std::move(result);
}

}  // namespace pdf_kolim
