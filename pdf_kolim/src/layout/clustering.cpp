#include "layout/clustering.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

using platform::compare_f32_nan_greatest;
using Indices = std::vector<std::size_t>;

Indices all_indices(std::size_t n) {
  Indices order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  return order;
}

template <typename Item>
void sort_by_x(Indices& group, std::span<const Item> items) {
  std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
    return compare_f32_nan_greatest(items[a].bbox.x, items[b].bbox.x) < 0;
  });
}

}  // namespace

namespace {

// Already ordered lists, the usual case within one span, skip the sort.
template <typename It, typename Less>
void stable_sort_unless_sorted(It first, It last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
}

template <typename Item>
void cluster_runs(std::span<const Item> chars, float gap, IndexRuns& out) {
  Indices& order = out.order;
  out.ends.clear();
  order.resize(chars.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (chars.empty()) return;
  const auto centre_y = [&](std::size_t i) { return chars[i].bbox.y + 0.5f * chars[i].bbox.height; };
  const auto centre_x = [&](std::size_t i) { return chars[i].bbox.x + 0.5f * chars[i].bbox.width; };
  stable_sort_unless_sorted(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (auto c = compare_f32_nan_greatest(centre_y(b), centre_y(a)); c != 0) return c < 0;
    return compare_f32_nan_greatest(centre_x(a), centre_x(b)) < 0;
  });

  // The current word is order[start .. pos); each is put left to right
  // when it ends.
  std::size_t start = 0;
  const auto finish = [&](std::size_t end) {
    stable_sort_unless_sorted(order.begin() + static_cast<std::ptrdiff_t>(start),
                              order.begin() + static_cast<std::ptrdiff_t>(end), [&](std::size_t a, std::size_t b) {
                                return compare_f32_nan_greatest(chars[a].bbox.x, chars[b].bbox.x) < 0;
                              });
    out.ends.push_back(end);
    start = end;
  };
  std::size_t row_first = order.front();
  for (std::size_t pos = 1; pos < order.size(); ++pos) {
    const std::size_t i = order[pos];
    const float reach = std::max(0.5f * chars[i].font_size, 0.5f * chars[row_first].font_size);
    if (!(reach > std::fabs(centre_y(i) - centre_y(row_first)))) {
      finish(pos);  // a new row
      row_first = i;
    } else {
      const auto& p = chars[order[pos - 1]];
      const float step = chars[i].bbox.x - (p.bbox.x + p.bbox.width);
      if (!(gap >= std::max(step, 0.0f))) finish(pos);
    }
  }
  finish(order.size());
}

}  // namespace

IndexGroups cluster_chars_into_words(std::span<const TextChar> chars, float gap) {
  IndexRuns runs;
  cluster_runs(chars, gap, runs);
  IndexGroups words;
  words.reserve(runs.ends.size());
  std::size_t start = 0;
  for (const std::size_t end : runs.ends) {
    words.emplace_back(runs.order.begin() + static_cast<std::ptrdiff_t>(start),
                       runs.order.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return words;
}

void cluster_boxes_into_words(std::span<const ClusterBox> chars, float gap, IndexRuns& out) {
  cluster_runs(chars, gap, out);
}

IndexGroups cluster_words_into_lines(std::span<const Word> words, float tolerance) {
  IndexGroups lines;
  if (words.empty()) return lines;
  Indices order = all_indices(words.size());
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (auto c = compare_f32_nan_greatest(words[b].bbox.y, words[a].bbox.y); c != 0) return c < 0;
    return compare_f32_nan_greatest(words[a].bbox.x, words[b].bbox.x) < 0;
  });

  std::vector<Indices> bands;
  float band_y = 0.0f;
  for (const std::size_t i : order) {
    if (bands.empty() || !(tolerance >= std::fabs(words[i].bbox.y - band_y))) {
      bands.emplace_back();
      band_y = words[i].bbox.y;
    }
    bands.back().push_back(i);
  }
  for (Indices& band : bands) {
    sort_by_x(band, words);
    Indices line;
    for (const std::size_t c : band) {
      if (!line.empty()) {
        const Word& p = words[line.back()];
        const Word& w = words[c];
        const float d1 = std::fabs(w.bbox.x - (p.bbox.x + p.bbox.width));
        const float d2 = std::fabs(p.bbox.x - (w.bbox.x + w.bbox.width));
        float distance = std::min(d1, d2);
        if (std::isnan(distance)) distance = d1;
        float larger = std::max(w.font_size, p.font_size);
        if (std::isnan(larger)) larger = w.font_size;
        float limit = 3.0f * larger;
        limit = std::isnan(limit) ? 30.0f : std::max(limit, 30.0f);
        if (!(limit > distance)) lines.push_back(std::exchange(line, {}));
      }
      line.push_back(c);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace pdf_kolim
