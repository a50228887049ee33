#include "document/spans/page_font_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "document/spans/span_text.h"
#include "layout/font_stats.h"
#include "platform/short_equal.h"

namespace pdf_kolim {

namespace {

[[gnu::always_inline]] inline bool same_key(std::uint32_t a, std::uint32_t b) { return a == b; }
// Font names are short: compared in place, without the library's call.
[[gnu::always_inline]] inline bool same_key(std::string_view a, std::string_view b) {
  return platform::same_bytes(a, b);
}

// Characters per key, in first-seen order. A page has a handful of sizes
// and fonts, so a flat list searched from its last hit beats a tree; a
// list that grows past kFlat keys (a hostile page) is indexed by a map,
// so the pass stays n log n.
template <typename Key>
class Tally {
 public:
  void add(Key key, std::size_t chars) {
    if (last_ < entries_.size() && same_key(entries_[last_].first, key)) {
      entries_[last_].second += chars;
      return;
    }
    last_ = find(key);
    if (last_ == entries_.size()) {
      if (entries_.size() == kFlat) {
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
      }
      if (entries_.size() >= kFlat) index_.emplace(key, entries_.size());
      // A page has a handful of keys: room for them at once.
      if (entries_.empty()) entries_.reserve(4);
      entries_.emplace_back(key, 0);
    }
    entries_[last_].second += chars;
  }
  bool empty() const { return entries_.empty(); }
  // The key with the largest count; ties go to the smallest key.
  Key most_counted() const {
    const std::pair<Key, std::size_t>* best = &entries_.front();
    for (const auto& e : entries_) {
      if (e.second > best->second || (e.second == best->second && e.first < best->first)) best = &e;
    }
    return best->first;
  }

 private:
  static constexpr std::size_t kFlat = 32;
  std::size_t find(const Key& key) const {
    if (entries_.size() > kFlat) {
      const auto it = index_.find(key);
      return it == index_.end() ? entries_.size() : it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (same_key(entries_[i].first, key)) return i;
    }
    return entries_.size();
  }
  std::vector<std::pair<Key, std::size_t>> entries_;
  std::map<Key, std::size_t> index_;
  std::size_t last_ = 0;
};

// Characters of a span's text; most texts are ASCII and counted by their
// length, without the decoder's call.
[[gnu::always_inline]] inline std::size_t text_chars(std::string_view text) {
  return spans::is_ascii_text(text) ? text.size() : spans::char_count(text);
}

// saturating_cast<uint32_t>(round(v)) (NaN and below zero 0) without the
// library call: in (0, 2^32) the fraction v - trunc(v) is exact.
std::uint32_t quarter_point_bucket(float v) {
  if (!(v > 0.0f)) return 0;
  if (!(v < 4294967296.0f)) return std::numeric_limits<std::uint32_t>::max();
  const auto whole = static_cast<std::uint32_t>(v);
  return v - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

bool near_body_size(float size, float body_size) { return std::fabs(size - body_size) < 0.5f; }

// `baselines` holds the body baselines with runs of equal values cut to
// one: sorted high to low, a value equal to its neighbour is never kept
// below, so the cut changes nothing and leaves a line's worth of values
// where the page has a value per span.
// The kept values are compacted in place: each is written at or before
// where it was read.
float baseline_spacing(std::vector<float> baselines, float body_size) {
  std::sort(baselines.begin(), baselines.end(), std::greater<float>());
  std::size_t kept = 0;
  for (const float b : baselines) {
    if (kept == 0 || !(baselines[kept - 1] - b < 0.5f)) baselines[kept++] = b;
  }
  std::vector<float> gaps = line_spacing_samples(std::span<const float>(baselines.data(), kept), body_size);
  if (gaps.empty()) return 1.2f * body_size;
  const auto mid = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
  std::nth_element(gaps.begin(), mid, gaps.end());
  return *mid;
}

}  // namespace

std::vector<float> body_font_baselines(std::span<const TextSpan> spans, std::string_view body_font, float body_size) {
  std::vector<float> out;
  for (const TextSpan& s : spans) {
    if (platform::same_bytes(s.font_name, body_font) && near_body_size(s.font_size, body_size) && std::isfinite(s.bbox.y)) {
      out.push_back(s.bbox.y);
    }
  }
  return out;
}

PageFontStats page_font_stats(std::span<const TextSpan> spans) {
  Tally<std::uint32_t> sizes;
  Tally<std::string_view> fonts;
  for (const TextSpan& s : spans) {
    if (!(s.font_size > 0.0f) || !std::isfinite(s.font_size)) continue;
    const std::size_t chars = text_chars(s.text);
    if (chars == 0) continue;
    sizes.add(quarter_point_bucket(s.font_size * 4.0f), chars);
    fonts.add(s.font_name, chars);
  }
  PageFontStats stats;
  if (sizes.empty()) return stats;
  stats.body_size = static_cast<float>(sizes.most_counted()) * 0.25f;
  const std::string_view body_font = fonts.most_counted();
  const float body_size = stats.body_size;

  // One pass over the body font's spans for both the baselines and the
  // advances; the baselines as body_font_baselines gathers them.
  std::size_t baseline_count = 0;
  // At most one value per span: one allocation instead of a dozen growths.
  std::vector<float> baselines;
  baselines.reserve(spans.size());
  double width = 0;
  std::size_t chars = 0;
  for (const TextSpan& s : spans) {
    if (!platform::same_bytes(s.font_name, body_font)) continue;
    if (near_body_size(s.font_size, body_size) && std::isfinite(s.bbox.y)) {
      ++baseline_count;
      if (baselines.empty() || baselines.back() != s.bbox.y) baselines.push_back(s.bbox.y);
    }
    if (!(s.bbox.width > 0.0f)) continue;
    if (!(s.font_size >= body_size - 0.25f && s.font_size <= body_size + 0.25f)) continue;
    const std::size_t n = text_chars(s.text);
    if (n == 0) continue;
    width += static_cast<double>(s.bbox.width);
    chars += n;
  }
  stats.line_spacing = baseline_count >= 4 ? baseline_spacing(std::move(baselines), body_size) : 1.2f * body_size;
  stats.avg_char_width = chars != 0 ? static_cast<float>(width / static_cast<double>(chars)) : 0.5f * body_size;
  stats.body_font = std::string(body_font);
  return stats;
}

}  // namespace pdf_kolim
