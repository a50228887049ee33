#include "layout/clustering.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numeric>
#include <utility>

#include "layout/sorting/order_checking_sorts.h"
#include "layout/sorting/run_merge_sort.h"
#include "layout/sorting/short_stable_sort.h"
#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

using platform::compare_f32_nan_greatest;
using Indices = platform::UnsetVector<std::size_t>;

// Each run of `runs.order` as its own list of indexes.
IndexGroups groups_of(const IndexRuns& runs) {
  IndexGroups groups;
  groups.reserve(runs.ends.size());
  std::size_t start = 0;
  for (const std::size_t end : runs.ends) {
    groups.emplace_back(runs.order.begin() + static_cast<std::ptrdiff_t>(start),
                        runs.order.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return groups;
}

// Whether every item has the first one's row and size (the glyphs of one
// span): then the centres share their y bit for bit.
template <typename Item>
bool one_row_and_size(std::span<const Item> chars) {
  const Item& first = chars.front();
  for (const Item& c : chars) {
    if (std::bit_cast<std::uint32_t>(c.bbox.y) != std::bit_cast<std::uint32_t>(first.bbox.y) ||
        std::bit_cast<std::uint32_t>(c.bbox.height) != std::bit_cast<std::uint32_t>(first.bbox.height) ||
        std::bit_cast<std::uint32_t>(c.font_size) != std::bit_cast<std::uint32_t>(first.font_size))
      return false;
  }
  return true;
}

template <typename Item>
void cluster_runs(std::span<const Item> chars, float gap, IndexRuns& out) {
  Indices& order = out.order;
  out.ends.clear();
  order.resize(chars.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (chars.empty()) return;
  if (one_row_and_size(chars)) {
    // The general steps below with every centre y equal: the order is by
    // centre x alone, and the characters form one row when half the size
    // exceeds the (zero or NaN) distance between centres, else one row
    // (and so one word) each.
    const Item& first = chars.front();
    const float cy = first.bbox.y + 0.5f * first.bbox.height;
    const float reach = 0.5f * first.font_size;
    const auto centre_x = [&](std::size_t i) { return chars[i].bbox.x + 0.5f * chars[i].bbox.width; };
    const auto less = [](float a, float b) { return platform::f32_less_nan_greatest(a, b); };
    for (std::size_t i = 1; i < chars.size(); ++i) {
      if (less(centre_x(i), centre_x(i - 1))) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return less(centre_x(a), centre_x(b)); });
        break;
      }
    }
    if (!(reach > std::fabs(cy - cy))) {
      for (std::size_t pos = 1; pos <= order.size(); ++pos) out.ends.push_back(pos);
      return;
    }
    std::size_t start = 0;
    const auto finish = [&](std::size_t end) {
      for (std::size_t pos = start + 1; pos < end; ++pos) {
        if (less(chars[order[pos]].bbox.x, chars[order[pos - 1]].bbox.x)) {
          std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(start),
                           order.begin() + static_cast<std::ptrdiff_t>(end),
                           [&](std::size_t a, std::size_t b) { return less(chars[a].bbox.x, chars[b].bbox.x); });
          break;
        }
      }
      out.ends.push_back(end);
      start = end;
    };
    for (std::size_t pos = 1; pos < order.size(); ++pos) {
      const auto& p = chars[order[pos - 1]];
      const float step = chars[order[pos]].bbox.x - (p.bbox.x + p.bbox.width);
      if (!(gap >= std::max(step, 0.0f))) finish(pos);
    }
    finish(order.size());
    return;
  }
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
  return groups_of(runs);
}

void cluster_boxes_into_words(std::span<const ClusterBox> chars, float gap, IndexRuns& out) {
  cluster_runs(chars, gap, out);
}

namespace {

// Room for the few runs or lines of a small page from the start, not grown
// to it; a larger page grows from there.
constexpr std::size_t kFewRuns = 64;

// `v` set to the positions 0 .. n - 1 stably sorted by `less`, at the
// cost of one pass for runs already in order: the ascending runs, found
// in a walk over the items, are merged pairwise. Words come in reading
// order, so a page is mostly a few long runs, often one. Unless
// `list_sorted`, positions already sorted are not written: false then,
// with `v` left as it was.
template <typename Less>
bool sort_positions_by_runs(std::size_t n, Indices& v, Less less, bool list_sorted) {
  std::vector<std::size_t> bounds;
  bounds.reserve(std::min(n, kFewRuns) + 2);
  bounds.push_back(0);
  for (std::size_t i = 1; i < n; ++i)
    if (less(i, i - 1)) bounds.push_back(i);
  bounds.push_back(n);
  if (bounds.size() <= 2 && !list_sorted) return false;
  v.resize(n);
  std::iota(v.begin(), v.end(), std::size_t{0});
  merge_runs(v, bounds, less);
  return true;
}

// Unless `list_word_order`, words that stand in the lines' order leave
// `out.order` unwritten (returns false then; true where it is written).
template <typename Item>
bool cluster_lines(std::span<const Item> words, float tolerance, IndexRuns& out, bool list_word_order) {
  Indices& order = out.order;
  out.ends.clear();
  out.ends.reserve(std::min(words.size(), kFewRuns));
  bool listed = sort_positions_by_runs(words.size(), order, [&](std::size_t a, std::size_t b) {
    if (auto c = compare_f32_nan_greatest(words[b].bbox.y, words[a].bbox.y); c != 0) return c < 0;
    return compare_f32_nan_greatest(words[a].bbox.x, words[b].bbox.x) < 0;
  }, list_word_order);
  if (words.empty()) return listed;
  // The order listed once a band is to be sorted: the walk past the band
  // may go on reading the words' own, as the list holds it there.
  const auto list_order = [&] {
    if (listed) return;
    order.resize(words.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    listed = true;
  };
  const auto x_key = [&](std::size_t i) { return platform::f32_nan_greatest_rank(words[i].bbox.x); };
  // Whether a line ends between `p` and the word after it, `w`, whose left
  // edge lies `d1` from p's right edge (the right edge carried by the walk).
  const auto cuts_between = [](const Item& p, const Item& w, float d1) {
    // The limit is 30 at least and the distance d1 at most: most words
    // stand closer than that to the one before, and join without the rest.
    if (d1 < 30.0f) return false;
    const float d2 = std::fabs(p.bbox.x - (w.bbox.x + w.bbox.width));
    float distance = std::min(d1, d2);
    if (std::isnan(distance)) distance = d1;
    float larger = std::max(w.font_size, p.font_size);
    if (std::isnan(larger)) larger = w.font_size;
    float limit = 3.0f * larger;
    limit = std::isnan(limit) ? 30.0f : std::max(limit, 30.0f);
    return !(limit > distance);
  };
  // A band whose members did not stand in x order, sorted and cut into
  // its lines.
  const auto sort_and_cut_band = [&](std::size_t band_start, std::size_t band_end) {
    list_order();
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(band_start);
    const auto last = order.begin() + static_cast<std::ptrdiff_t>(band_end);
    stable_sort_short_by_key(first, first, last, x_key);
    // The right edge of the word before, carried from one step to the next.
    float before_right = words[order[band_start]].bbox.x + words[order[band_start]].bbox.width;
    for (std::size_t pos = band_start + 1; pos < band_end; ++pos) {
      const Item& w = words[order[pos]];
      const float d1 = std::fabs(w.bbox.x - before_right);
      before_right = w.bbox.x + w.bbox.width;
      if (cuts_between(words[order[pos - 1]], w, d1)) out.ends.push_back(pos);
    }
  };
  // The walk that cuts the bands also tests each band's order by x, on
  // the left edges it reads beside the tops, and cuts its lines while the
  // band stands in that order, as most do: no second walk over it. A band
  // found out of order drops the cuts made and is sorted and cut again.
  // `at(pos)` is the word at place pos of the order.
  const auto cut_bands = [&](auto at) {
  std::size_t band_start = 0, band_cuts = 0;
  float band_y = words[at(0)].bbox.y;
  float before_x = words[at(0)].bbox.x;
  float before_right = before_x + words[at(0)].bbox.width;
  bool in_x_order = true;
  const auto finish_band = [&](std::size_t band_end) {
    if (!in_x_order) {
      out.ends.resize(band_cuts);
      sort_and_cut_band(band_start, band_end);
    }
    out.ends.push_back(band_end);
    band_start = band_end, band_cuts = out.ends.size();
  };
  for (std::size_t pos = 1; pos < words.size(); ++pos) {
    const Item& w = words[at(pos)];
    const Rect& b = w.bbox;
    if (!(tolerance >= std::fabs(b.y - band_y))) {
      finish_band(pos);
      band_y = b.y;
      in_x_order = true;
    } else if (platform::f32_less_nan_greatest(b.x, before_x)) {
      in_x_order = false;
    } else if (in_x_order && cuts_between(words[at(pos - 1)], w, std::fabs(b.x - before_right))) {
      out.ends.push_back(pos);
    }
    before_x = b.x;
    before_right = b.x + b.width;
  }
  finish_band(words.size());
  };
  if (listed) cut_bands([&](std::size_t pos) { return order[pos]; });
  else cut_bands([](std::size_t pos) { return pos; });
  return listed;
}

}  // namespace

IndexGroups cluster_words_into_lines(std::span<const Word> words, float tolerance) {
  IndexRuns runs;
  cluster_lines(words, tolerance, runs, true);
  return groups_of(runs);
}

void cluster_boxes_into_lines(std::span<const ClusterBox> words, float tolerance, LineRuns& out) {
  out.in_word_order = !cluster_lines(words, tolerance, out.runs, false);
}

}  // namespace pdf_kolim
