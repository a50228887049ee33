#include "pdf_kolim/page_pass_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "platform/saturate.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

constexpr float kClusterWidth = 40.0f;
constexpr float kClusterHeight = 24.0f;

struct Cell {
  std::int64_t x, y;
  friend auto operator<=>(const Cell&, const Cell&) = default;
};

Cell cell_of(const ClusterPoint& p) {
  return {platform::saturating_cast<std::int64_t>(std::floor(static_cast<double>(p.x) / kClusterWidth)),
          platform::saturating_cast<std::int64_t>(std::floor(static_cast<double>(p.y) / kClusterHeight))};
}

std::int64_t add_clamped(std::int64_t a, std::int64_t d) {
  if (d > 0 && a > std::numeric_limits<std::int64_t>::max() - d) return std::numeric_limits<std::int64_t>::max();
  if (d < 0 && a < std::numeric_limits<std::int64_t>::min() - d) return std::numeric_limits<std::int64_t>::min();
  return a + d;
}

}  // namespace

std::vector<std::vector<std::size_t>> cluster_points(std::span<const ClusterPoint> points) {
  struct Cluster {
    float min_x, max_x, min_y, max_y;
  };
  std::vector<Cluster> boxes;
  std::vector<std::vector<std::size_t>> members;
  // A cluster that can take a point has its first point within one cluster
  // size of it, so clusters are found through the grid cell of their first
  // point instead of by trying every cluster. The cells are ordered by
  // column, then row: the cells around a point are five column stretches,
  // each found by one search instead of a look-up per cell.
  std::map<Cell, std::vector<std::size_t>> by_seed;
  std::vector<std::size_t> nearby;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ClusterPoint& p = points[i];
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y);
    nearby.clear();
    const Cell home = finite ? cell_of(p) : Cell{0, 0};
    if (finite && !by_seed.empty()) {
      // Two cells each way absorb rounding in the cell arithmetic; at the
      // ends of the range the clamped steps meet, and a column is read once.
      const std::int64_t y_from = add_clamped(home.y, -2), y_to = add_clamped(home.y, 2);
      for (std::int64_t dx = -2; dx <= 2; ++dx) {
        const std::int64_t x = add_clamped(home.x, dx);
        if (dx > -2 && x == add_clamped(home.x, dx - 1)) continue;
        for (auto it = by_seed.lower_bound({x, y_from}); it != by_seed.end() && it->first.x == x && it->first.y <= y_to;
             ++it)
          nearby.insert(nearby.end(), it->second.begin(), it->second.end());
      }
      std::sort(nearby.begin(), nearby.end());
      nearby.erase(std::unique(nearby.begin(), nearby.end()), nearby.end());
    }
    bool placed = false;
    for (std::size_t c : nearby) {
      Cluster& b = boxes[c];
      const float min_x = std::min(b.min_x, p.x), max_x = std::max(b.max_x, p.x);
      const float min_y = std::min(b.min_y, p.y), max_y = std::max(b.max_y, p.y);
      if (max_x - min_x <= kClusterWidth && max_y - min_y <= kClusterHeight) {
        b = {min_x, max_x, min_y, max_y};
        members[c].push_back(i);
        placed = true;
        break;
      }
    }
    if (placed) continue;
    // A point with a non-finite coordinate never fits a box: it stays alone.
    boxes.push_back({p.x, p.x, p.y, p.y});
    members.push_back({i});
    if (finite) by_seed[home].push_back(members.size() - 1);
  }
  return members;
}

void refine_repeated_text_by_position(RepeatedCandidates& candidates, TextOccurrences& occurrences,
                                      const std::unordered_set<std::size_t>& pages, RepeatedTextSets& text_sets) {
  std::vector<ClusterPoint> points;
  for (auto& [key, candidate] : candidates) {
    auto found = occurrences.find(key);
    if (found == occurrences.end()) continue;
    std::vector<TextOccurrence>& list = found->second;
    points.clear();
    for (const auto& occurrence : list) points.push_back({occurrence.box.x, occurrence.box.y});
    const auto clusters = cluster_points(points);
    if (clusters.empty()) continue;
    std::size_t best = 0;
    for (std::size_t c = 1; c < clusters.size(); ++c)
      if (clusters[c].size() >= clusters[best].size()) best = c;
    const auto& cluster = clusters[best];

    std::unordered_set<std::size_t> shared_pages;
    std::size_t first_page = std::numeric_limits<std::size_t>::max();
    for (std::size_t m : cluster) {
      if (pages.contains(list[m].page)) shared_pages.insert(list[m].page);
      first_page = std::min(first_page, list[m].page);
    }
    if (shared_pages.empty()) continue;

    candidate = {shared_pages.size(), first_page};
    std::set<std::string> texts;
    std::vector<TextOccurrence> kept;
    kept.reserve(cluster.size());
    for (std::size_t m : cluster) {
      texts.insert(list[m].text);
      kept.push_back(std::move(list[m]));
    }
    text_sets[key] = std::move(texts);
    list = std::move(kept);
  }
}

void select_spans_by_text(std::unordered_set<std::size_t> candidates, std::span<const TextSpan> spans,
                          const std::unordered_set<std::string>& excluded, std::unordered_set<std::size_t>& out) {
  for (std::size_t index : candidates) {
    if (index >= spans.size()) continue;
    const std::string_view text = platform::unicode::trim_white_space(spans[index].text);
    if (text.empty() || excluded.contains(std::string(text))) continue;
    out.insert(index);
  }
}

std::vector<std::string> array_names(std::span<const Object> elements) {
  std::vector<std::string> names;
  for (const Object& element : elements)
    if (const std::string* name = element.as_name()) names.push_back(*name);
  return names;
}

std::string_view text_tail_preview(std::string_view text) {
  if (text.size() < 6) return text;
  std::size_t start = text.size() - 5;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return text.substr(start);
}

}  // namespace pdf_kolim
