#include "layout/page_layout_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/float_order.h"
#include "platform/saturate.h"

namespace pdf_kolim {

namespace {

bool less(float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }

// The element at index n / 2 of the ascending order, by selection.
float median(std::vector<float> values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  // Without a NaN, plain < gives every comparison the same answer, and so
  // the same selection, for a cheaper compare.
  if (std::none_of(values.begin(), values.end(), [](float v) { return std::isnan(v); })) {
    std::nth_element(values.begin(), mid, values.end());
  } else {
    std::nth_element(values.begin(), mid, values.end(), [](float a, float b) { return less(a, b); });
  }
  return *mid;
}

constexpr float kRowStep = 5.0f;
constexpr float kBinWidth = 10.0f;
constexpr std::size_t kMinGapBins = 3;
constexpr std::size_t kMaxColumns = 4;

std::int32_t row_key(float y) { return platform::saturating_cast<std::int32_t>(std::round(y / kRowStep)); }

// The distinct row keys, ascending. Neighbours in reading order mostly
// share a row, so repeats are dropped before the sort.
std::vector<std::int32_t> distinct_rows(std::vector<std::int32_t> keys) {
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Ascending row positions (a key times the row step; keys past 2^24 may
// share a position) and the median gap between neighbours, 12 without one.
float line_spacing_of(const std::vector<float>& rows) {
  std::vector<float> gaps;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const float d = std::fabs(rows[k - 1] - rows[k]);
    if (d > 0.1f) gaps.push_back(d);
  }
  return gaps.empty() ? 12.0f : median(std::move(gaps));
}

std::vector<float> row_positions(const std::vector<std::int32_t>& keys) {
  // Converting and scaling keep the keys' order.
  std::vector<float> rows;
  rows.reserve(keys.size());
  for (const std::int32_t k : keys) rows.push_back(static_cast<float>(k) * kRowStep);
  return rows;
}

// Left edges in 10-unit bins; a run of 3 or more nearly empty bins between
// text bins separates two columns. Only occupied bins are stored, so a
// huge page width costs nothing.
std::size_t estimate_columns(std::span<const TextChar> chars, float page_width) {
  const auto bins = platform::saturating_cast<std::size_t>(std::ceil(page_width / kBinWidth));
  if (bins == 0) return 1;
  std::map<std::size_t, std::size_t> counts;
  for (const TextChar& c : chars) {
    const auto bin = platform::saturating_cast<std::size_t>(std::floor(c.bbox.x / kBinWidth));
    if (bin < bins) ++counts[bin];
  }
  std::size_t peak = 0;
  for (const auto& [bin, count] : counts) peak = std::max(peak, count);
  const auto low = static_cast<std::size_t>(std::floor(0.1 * static_cast<double>(peak)));
  // Every bin between two neighbouring text bins is a gap bin.
  std::size_t separators = 0;
  bool seen_text = false;
  std::size_t previous = 0;
  for (const auto& [bin, count] : counts) {
    if (count <= low) continue;
    if (seen_text && bin - previous - 1 >= kMinGapBins) ++separators;
    seen_text = true;
    previous = bin;
  }
  return std::min(separators + 1, kMaxColumns);
}

// Counts of equal values (-0 and 0 are one value, so is every NaN), for
// the median of a list that holds few distinct values many times.
class FloatTally {
 public:
  void add(float v, std::size_t count) {
    const std::uint32_t key = std::isnan(v) ? 0x7FC00000u : v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v);
    total_ += count;
    // The last two values met answer most adds: text mostly keeps a size,
    // or alternates between two, which missed the last one every time.
    if (!entries_.empty()) {
      if (entries_[last_].key == key) {
        entries_[last_].count += count;
        return;
      }
      if (entries_[before_].key == key) {
        std::swap(last_, before_);
        entries_[last_].count += count;
        return;
      }
    }
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0) {
        slots_[i] = static_cast<std::uint32_t>(entries_.size()) + 1;
        before_ = last_;
        last_ = entries_.size();
        entries_.push_back({key, count});
        return;
      }
      if (entries_[slots_[i] - 1].key == key) {
        before_ = last_;
        last_ = slots_[i] - 1;
        entries_[last_].count += count;
        return;
      }
    }
  }

  std::size_t total() const { return total_; }

  // The value at index total / 2 of the ascending order (NaN last); the
  // tally must not be empty.
  float median() {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return less(value(a.key), value(b.key)); });
    const std::size_t mid = total_ / 2;
    std::size_t seen = 0;
    for (const Entry& e : entries_) {
      seen += e.count;
      if (seen > mid) return value(e.key);
    }
    return value(entries_.back().key);
  }

 private:
  struct Entry {
    std::uint32_t key;
    std::size_t count;
  };
  static float value(std::uint32_t key) { return std::bit_cast<float>(key); }
  static std::size_t hash(std::uint32_t key) { return (key * 0x9E3779B1u) >> 7; }
  void grow() {
    slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = hash(entries_[e].key) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = static_cast<std::uint32_t>(e) + 1;
    }
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // entry position + 1, 0 when free
  std::size_t last_ = 0;
  std::size_t before_ = 0;  // the value met before the last one
  std::size_t total_ = 0;
};

}  // namespace

float median_char_width(std::vector<float> widths) {
  if (widths.empty()) return 0.0f;
  return median(std::move(widths));
}

PdfResult<PageLayoutStats> analyze_page_layout(std::span<const TextChar> chars, const Rect& page) {
  if (chars.empty()) return std::unexpected(PdfError(PdfError::LayoutAnalysis{"Cannot analyze empty page"}));
  PageLayoutStats stats;
  std::vector<float> sizes, widths;
  std::vector<std::int32_t> keys;
  sizes.reserve(chars.size());
  widths.reserve(chars.size());
  keys.reserve(chars.size());
  for (const TextChar& c : chars) {
    sizes.push_back(c.font_size);
    widths.push_back(c.bbox.width);
    keys.push_back(row_key(c.bbox.y));
  }
  stats.median_font_size = median(std::move(sizes));
  stats.median_char_width = median(std::move(widths));

  const std::vector<float> rows = row_positions(distinct_rows(std::move(keys)));
  stats.line_spacing = line_spacing_of(rows);
  stats.chars_per_row = static_cast<float>(chars.size()) / static_cast<float>(rows.size());
  float sum = 0.0f;
  for (const float r : rows) sum += r;
  const float mean = sum / static_cast<float>(rows.size());
  float spread = 0.0f;
  for (const float r : rows) spread += (r - mean) * (r - mean);
  stats.row_variance = spread / static_cast<float>(rows.size());

  stats.column_count = estimate_columns(chars, page.width);
  stats.page_width = page.width;
  stats.page_height = page.height;
  return stats;
}

PdfResult<PageTextMedians> page_glyph_medians(std::span<const TextSpan> spans, const PageGlyphs& page) {
  if (page.glyphs.empty()) return std::unexpected(PdfError(PdfError::LayoutAnalysis{"Cannot analyze empty page"}));
  PageTextMedians out;
  // Every character of a span has its size and row.
  FloatTally sizes;
  std::vector<std::int32_t> keys;
  keys.reserve(spans.size());
  // The spans of a row mostly follow one another: a y of the same bits as
  // the one before repeats its key, which distinct_rows drops first anyway,
  // so it is neither rounded nor listed.
  bool have_y = false;
  std::uint32_t last_y = 0;
  for (std::size_t s = 0; s < spans.size(); ++s) {
    const std::span<const SplitGlyph> glyphs = page.of_span(s);
    if (glyphs.empty()) continue;
    sizes.add(page.rows[s].font_size, glyphs.size());
    const float y = page.rows[s].y;
    if (have_y && std::bit_cast<std::uint32_t>(y) == last_y) continue;
    have_y = true;
    last_y = std::bit_cast<std::uint32_t>(y);
    keys.push_back(row_key(y));
  }
  out.median_font_size = sizes.median();
  out.line_spacing = line_spacing_of(row_positions(distinct_rows(std::move(keys))));
  return out;
}

}  // namespace pdf_kolim
