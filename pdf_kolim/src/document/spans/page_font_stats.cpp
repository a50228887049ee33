#include "document/spans/page_font_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <map>

#include "document/spans/span_text.h"
#include "layout/font_stats.h"
#include "platform/short_equal.h"

namespace pdf_kolim {

namespace {

// The key with the largest count; the map's order breaks ties (smallest).
template <typename Key>
const Key* most_counted(const std::map<Key, std::size_t>& counts) {
  const Key* best = nullptr;
  std::size_t best_count = 0;
  for (const auto& [key, count] : counts) {
    if (best == nullptr || count > best_count) {
      best = &key;
      best_count = count;
    }
  }
  return best;
}

// Characters of a span's text; most texts are ASCII and counted by their
// length, without the decoder's call.
std::size_t text_chars(std::string_view text) {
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

float baseline_spacing(std::vector<float> baselines, float body_size) {
  std::sort(baselines.begin(), baselines.end(), std::greater<float>());
  std::vector<float> kept;
  for (const float b : baselines) {
    if (kept.empty() || !(kept.back() - b < 0.5f)) kept.push_back(b);
  }
  std::vector<float> gaps = line_spacing_samples(kept, body_size);
  if (gaps.empty()) return 1.2f * body_size;
  const auto mid = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
  std::nth_element(gaps.begin(), mid, gaps.end());
  return *mid;
}

}  // namespace

std::vector<float> body_font_baselines(std::span<const TextSpan> spans, std::string_view body_font, float body_size) {
  std::vector<float> out;
  for (const TextSpan& s : spans) {
    if (platform::same_bytes(s.font_name, body_font) && std::fabs(s.font_size - body_size) < 0.5f && std::isfinite(s.bbox.y)) {
      out.push_back(s.bbox.y);
    }
  }
  return out;
}

PageFontStats page_font_stats(std::span<const TextSpan> spans) {
  std::map<std::uint32_t, std::size_t> sizes;
  std::map<std::string_view, std::size_t> fonts;
  // Neighbouring spans mostly share font and size: the last entries are
  // tried before a map search.
  auto last_size = sizes.end();
  auto last_font = fonts.end();
  for (const TextSpan& s : spans) {
    if (!(s.font_size > 0.0f) || !std::isfinite(s.font_size)) continue;
    const std::size_t chars = text_chars(s.text);
    if (chars == 0) continue;
    const std::uint32_t bucket = quarter_point_bucket(s.font_size * 4.0f);
    if (last_size == sizes.end() || last_size->first != bucket) last_size = sizes.try_emplace(bucket, 0).first;
    last_size->second += chars;
    if (last_font == fonts.end() || !platform::same_bytes(last_font->first, s.font_name)) {
      last_font = fonts.try_emplace(s.font_name, 0).first;
    }
    last_font->second += chars;
  }
  PageFontStats stats;
  if (sizes.empty()) return stats;
  stats.body_size = static_cast<float>(*most_counted(sizes)) * 0.25f;
  stats.body_font = std::string(*most_counted(fonts));

  std::vector<float> baselines = body_font_baselines(spans, stats.body_font, stats.body_size);
  stats.line_spacing =
      baselines.size() >= 4 ? baseline_spacing(std::move(baselines), stats.body_size) : 1.2f * stats.body_size;

  double width = 0;
  std::size_t chars = 0;
  for (const TextSpan& s : spans) {
    if (!platform::same_bytes(s.font_name, stats.body_font) || !(s.bbox.width > 0.0f)) continue;
    if (!(s.font_size >= stats.body_size - 0.25f && s.font_size <= stats.body_size + 0.25f)) continue;
    const std::size_t n = text_chars(s.text);
    if (n == 0) continue;
    width += static_cast<double>(s.bbox.width);
    chars += n;
  }
  stats.avg_char_width =
      chars != 0 ? static_cast<float>(width / static_cast<double>(chars)) : 0.5f * stats.body_size;
  return stats;
}

}  // namespace pdf_kolim
