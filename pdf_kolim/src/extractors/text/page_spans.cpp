// The span entry of text extraction: interpretation, then right-to-left
// draw order, baseline alignment of small marks, the reading-order sort
// with column detection, two de-duplications, merging, font names and
// provenance.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>

#include "layout/sorting/run_merge_sort.h"
#include "layout/span_compare.h"
#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/placed_pdf.h"
#include "platform/byte_lanes.h"
#include "platform/float_order.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "platform/short_equal.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";
// At most this many raw spans are reserved before interpretation.
constexpr std::size_t kReservedRawSpans = 16384;

bool is_blank(std::string_view text) { return platform::unicode::is_white_space_only(text); }

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_rtl_span_text(std::string_view text) {
  bool rtl = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    rtl = rtl || in(c, 0x0590, 0x05FF) || in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0x08A0, 0x08FF) ||
          in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF);
  }
  return rtl;
}

std::int32_t floor_cell(float v) { return platform::floor_saturating_i32(v / 16.0f); }

// Puts spans[order[k]] at position k, in place: each cycle of the
// permutation is walked once, moving every span once.
void apply_order(std::vector<TextSpan>& spans, std::vector<std::size_t>& order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    TextSpan held = std::move(spans[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      spans[at] = std::move(spans[from]);
      order[at] = at;
      at = from;
    }
    spans[at] = std::move(held);
    order[at] = at;
  }
}

// The spans at `group` (indices, in their order) by row first (higher
// first), then x (NaN last); a stable sort keeps ties.
void order_by_rows(const std::vector<TextSpan>& spans, std::vector<std::size_t>& group) {
  std::vector<std::pair<std::int32_t, float>> keys(group.size());
  const auto before = [&](std::size_t a, std::size_t b) {
    if (keys[a].first != keys[b].first) return keys[a].first > keys[b].first;
    return platform::compare_f32_nan_greatest(keys[a].second, keys[b].second) < 0;
  };
  bool in_order = true;
  for (std::size_t k = 0; k < group.size(); ++k) {
    keys[k] = {text_row(spans[group[k]].bbox.y), spans[group[k]].bbox.x};
    if (k > 0 && in_order && before(k, k - 1)) in_order = false;
  }
  // A group drawn in reading order is left as it is, as the stable sort
  // would leave it.
  if (in_order) return;
  std::vector<std::size_t> order(group.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Content mostly draws its rows in order: ascending runs are merged.
  stable_sort_by_runs(order, before);
  for (std::size_t& k : order) k = group[k];
  group = std::move(order);
}

// Moves the spans into the order of `order` (a permutation) unless they
// stand in it.
void put_in_order(std::vector<TextSpan>& spans, std::vector<std::size_t>& order) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k] != k) {
      apply_order(spans, order);
      return;
    }
  }
}

void sort_by_rows(std::vector<TextSpan>& spans) {
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  order_by_rows(spans, order);
  put_in_order(spans, order);
}

}  // namespace

void mark_rtl_draw_order(std::vector<TextSpan>& spans) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t prev = kNone;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    TextSpan& s = spans[i];
    if (is_blank(s.text)) continue;
    if (!is_rtl_span_text(s.text)) {
      prev = kNone;
      continue;
    }
    if (prev != kNone) {
      TextSpan& p = spans[prev];
      if (std::fabs(s.bbox.y - p.bbox.y) < 0.6f * std::max(p.font_size, 1.0f) && p.bbox.x - 0.5f > s.bbox.x) {
        p.rtl_draw_logical = true;
        s.rtl_draw_logical = true;
      }
    }
    prev = i;
  }
}

void align_small_span_baselines(std::vector<TextSpan>& spans) {
  const std::size_t n = spans.size();
  if (n < 2) return;
  struct Rec {
    float x, y, w, size;
  };
  std::vector<Rec> rec(n);
  float largest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    rec[i] = {spans[i].bbox.x, spans[i].bbox.y, spans[i].bbox.width, spans[i].font_size};
    if (rec[i].size > largest) largest = rec[i].size;
  }
  const float half = 0.5f * largest;
  // Only a span smaller than the largest by the factor can move: most pages
  // have none, and skip the search entirely.
  float smallest = largest;
  for (const Rec& r : rec) {
    if (r.size > 0 && r.size < smallest) smallest = r.size;
  }
  if (!(largest > 1.15f * smallest)) return;
  // Candidates of span i lie in [y_i - half, y_i] and end within
  // [x_i - size_j, x_i + size_j / 4] of its start: a grid over (y, right
  // edge) keeps each search to a few cells, whatever the page holds.
  const float cell_y = std::max(half, 1e-3f);
  const float cell_x = std::max(1.25f * largest, 1e-3f);
  // Clamped far inside the i64 range, so the cell loops below cannot overflow.
  static constexpr std::int64_t kCellLimit = std::int64_t{1} << 52;
  auto cell_of = [](float v, float size) {
    const float q = v / size;
    // The usual cell fits 32 bits: floored without the library call.
    if (std::fabs(q) < 2147483648.0f) return std::int64_t{platform::floor_saturating_i32(q)};
    return std::clamp(platform::saturating_cast<std::int64_t>(std::floor(q)), -kCellLimit, kCellLimit);
  };
  // The grid as one list sorted by cell, and within a cell by size, largest
  // first (ties in span order).
  struct Entry {
    std::int64_t y, x;
    std::size_t j;
  };
  std::vector<Entry> grid;
  std::int64_t y_lo = std::numeric_limits<std::int64_t>::max(), y_hi = std::numeric_limits<std::int64_t>::min();
  for (std::size_t j = 0; j < n; ++j) {
    const float right = rec[j].x + rec[j].w;
    if (!std::isfinite(rec[j].y) || !std::isfinite(right) || !(rec[j].size > 1.15f * smallest)) continue;
    const Entry e{cell_of(rec[j].y, cell_y), cell_of(right, cell_x), j};
    y_lo = std::min(y_lo, e.y);
    y_hi = std::max(y_hi, e.y);
    grid.push_back(e);
  }
  const auto before = [&](const Entry& a, const Entry& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.x != b.x) return a.x < b.x;
    if (rec[a.j].size != rec[b.j].size) return rec[a.j].size > rec[b.j].size;
    return a.j < b.j;
  };
  // Where the rows of cells span no more than a few per entry (any page
  // at sane coordinates), the grid is bucketed by row first and each row
  // sorted alone: the same order as one sort, and `rows` then finds a row
  // without a search over the whole list.
  std::vector<std::uint32_t> rows;
  if (!grid.empty() && grid.size() < (std::size_t{1} << 31) &&
      static_cast<std::uint64_t>(y_hi - y_lo) <= 4 * static_cast<std::uint64_t>(grid.size()) + 64) {
    const auto row_count = static_cast<std::size_t>(y_hi - y_lo) + 1;
    rows.assign(row_count + 1, 0);
    for (const Entry& e : grid) ++rows[static_cast<std::size_t>(e.y - y_lo) + 1];
    for (std::size_t r = 0; r < row_count; ++r) rows[r + 1] += rows[r];
    std::vector<Entry> bucketed(grid.size());
    std::vector<std::uint32_t> fill(rows.begin(), rows.end() - 1);
    for (const Entry& e : grid) bucketed[fill[static_cast<std::size_t>(e.y - y_lo)]++] = e;
    grid = std::move(bucketed);
    for (std::size_t r = 0; r < row_count; ++r) {
      if (rows[r + 1] - rows[r] > 1) std::sort(grid.begin() + rows[r], grid.begin() + rows[r + 1], before);
    }
  } else {
    std::sort(grid.begin(), grid.end(), before);
  }
  // The entries of row `cy` from its first in column x0 or after, and the
  // row's end.
  const auto row_from = [&](std::int64_t cy, std::int64_t x0) -> std::pair<std::size_t, std::size_t> {
    if (!rows.empty()) {
      if (cy < y_lo || cy > y_hi) return {0, 0};
      const std::size_t r = static_cast<std::size_t>(cy - y_lo);
      const auto first = grid.begin() + rows[r], last = grid.begin() + rows[r + 1];
      const auto at = std::partition_point(first, last, [&](const Entry& e) { return e.x < x0; });
      return {static_cast<std::size_t>(at - grid.begin()), rows[r + 1]};
    }
    const auto at = std::partition_point(grid.begin(), grid.end(), [&](const Entry& e) {
      return e.y < cy || (e.y == cy && e.x < x0);
    });
    const auto last = std::partition_point(at, grid.end(), [&](const Entry& e) { return e.y == cy; });
    return {static_cast<std::size_t>(at - grid.begin()), static_cast<std::size_t>(last - grid.begin())};
  };
  std::vector<float> new_y(n);
  for (std::size_t i = 0; i < n; ++i) new_y[i] = rec[i].y;
  for (std::size_t i = 0; i < n; ++i) {
    const Rec& r = rec[i];
    if (!(r.size > 0) || !(largest > 1.15f * r.size) || !std::isfinite(r.y) || !std::isfinite(r.x)) continue;
    // Each window spans at most two cells; rounding at huge coordinates may add one.
    const std::int64_t y0 = cell_of(r.y - half, cell_y), y1 = std::min(cell_of(r.y, cell_y), y0 + 3);
    const std::int64_t x0 = cell_of(r.x - largest, cell_x);
    const std::int64_t x1 = std::min(cell_of(r.x + 0.25f * largest, cell_x), x0 + 3);
    std::optional<std::size_t> best;
    for (std::int64_t cy = y0; cy <= y1; ++cy) {
      // The cells (cy, x0) to (cy, x1) lie together in the list.
      auto [at, row_end] = row_from(cy, x0);
      for (std::int64_t cx = x0; cx <= x1; ++cx) {
        while (at != row_end && grid[at].x < cx) ++at;
        for (; at != row_end && grid[at].x == cx; ++at) {
          const std::size_t j = grid[at].j;
          const Rec& c = rec[j];
          if (!(c.size > 1.15f * r.size)) break;
          if (j == i || !(c.y >= r.y - half && c.y <= r.y)) continue;
          const float dy = r.y - c.y;
          if (!(dy >= 0 && dy <= 0.5f * c.size)) continue;
          const float gap = r.x - (c.x + c.w);
          if (!(gap >= -0.25f * c.size && gap <= c.size)) continue;
          // The smallest distance wins; on a tie the first in y order, which
          // for equal y is the earlier span.
          if (!best || dy < r.y - rec[*best].y || (dy == r.y - rec[*best].y && j < *best)) best = j;
        }
      }
    }
    if (best) new_y[i] = rec[*best].y;
  }
  for (std::size_t i = 0; i < n; ++i) spans[i].bbox.y = new_y[i];
}

std::vector<std::pair<float, float>> detect_span_columns(const std::vector<TextSpan>& spans) {
  float min_x = std::numeric_limits<float>::infinity();
  float max_right = -std::numeric_limits<float>::infinity();
  for (const TextSpan& s : spans) {
    if (!std::isnan(s.bbox.x)) min_x = std::min(min_x, s.bbox.x);
    const float right = s.bbox.x + s.bbox.width;
    if (!std::isnan(right)) max_right = std::max(max_right, right);
  }
  std::vector<std::pair<float, float>> columns;
  if (!std::isfinite(min_x) || !std::isfinite(max_right)) {
    columns.emplace_back(min_x, max_right);
    return columns;
  }
  const float page_width = max_right - min_x;
  const float bin = page_width / 100.0f;
  // Each span covers bins first to last: counted as a step up at the first
  // and down after the last, summed once over the bins.
  std::array<std::int64_t, 101> steps{};
  std::uint64_t total = 0;
  for (const TextSpan& s : spans) {
    auto index = [&](float v) {
      const float q = (v - min_x) / bin;
      return q > 0 ? platform::saturating_cast<std::int64_t>(q) : std::int64_t{0};
    };
    const std::int64_t first = index(s.bbox.x);
    const std::int64_t last = std::min<std::int64_t>(index(s.bbox.x + s.bbox.width), 99);
    if (first > last) continue;
    ++steps[static_cast<std::size_t>(first)];
    --steps[static_cast<std::size_t>(last + 1)];
    total += static_cast<std::uint64_t>(last - first + 1);
  }
  std::array<std::uint32_t, 100> counts{};
  std::int64_t covering = 0;
  for (std::size_t k = 0; k < 100; ++k) {
    covering += steps[k];
    counts[k] = static_cast<std::uint32_t>(covering);
  }
  const float threshold = std::max(static_cast<float>(total) / 100.0f * 0.2f, 1.0f);
  const float min_gap = std::max(page_width * 0.02f, 15.0f);
  std::vector<float> bounds;
  std::optional<std::size_t> run_start;
  for (std::size_t k = 0; k < 100; ++k) {
    const bool low = static_cast<float>(counts[k]) <= threshold;
    if (low) {
      if (!run_start) run_start = k;
    } else if (run_start) {
      if (static_cast<float>(k - *run_start) * bin > min_gap) bounds.push_back(min_x + static_cast<float>(*run_start) * bin);
      run_start.reset();
    }
  }
  float start = min_x;
  for (float b : bounds) {
    columns.emplace_back(start, b);
    start = b;
  }
  columns.emplace_back(start, max_right);
  if (platform::log::enabled(platform::log::Level::Debug) && !bounds.empty()) {
    std::string list = "[";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      list += fmt::format("{}({}, {})", i ? ", " : "", columns[i].first, columns[i].second);
    }
    list += "]";
    LOG_DEBUG(kTarget, "Detected {} columns: {}", columns.size(), list);
  }
  LOG_TRACE(kTarget, "Column detection: found {} columns from {} spans", columns.size(), spans.size());
  if (platform::log::enabled(platform::log::Level::Trace)) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      LOG_TRACE(kTarget, "  Column {}: X range [{:.1f}, {:.1f}] (width: {:.1f})", i, columns[i].first,
                columns[i].second, columns[i].second - columns[i].first);
    }
  }
  return columns;
}

void sort_spans_by_reading_order(std::vector<TextSpan>& spans) {
  if (spans.empty()) return;
  const std::size_t vertical =
      static_cast<std::size_t>(std::ranges::count_if(spans, [](const TextSpan& s) { return s.wmode == 1; }));
  if (2 * vertical >= spans.size()) {
    LOG_TRACE(kTarget, "Reading order: {}/{} spans are vertical — using tategaki sort", vertical, spans.size());
    spans = order_spans_in_groups(std::move(spans));
    return;
  }
  const auto columns = detect_span_columns(spans);
  if (columns.size() < 2) {
    LOG_TRACE(kTarget, "Using simple Y-then-X sorting (single column)");
    sort_by_rows(spans);
    return;
  }
  LOG_TRACE(kTarget, "Using column-aware sorting ({} columns)", columns.size());
  // The columns' orders are made over indices, and the spans moved once
  // (not at all when the content draws column by column in reading order).
  std::vector<std::vector<std::size_t>> groups(columns.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const float centre = spans[i].bbox.x + spans[i].bbox.width / 2;
    std::size_t target = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (centre >= columns[c].first && centre <= columns[c].second) {
        target = c;
        break;
      }
    }
    groups[target].push_back(i);
  }
  std::vector<std::size_t> order;
  order.reserve(spans.size());
  for (auto& group : groups) {
    order_by_rows(spans, group);
    order.insert(order.end(), group.begin(), group.end());
  }
  put_in_order(spans, order);
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A hash of `text`, ASCII capitals lowered first when `Lowered`, read a word
// at a time: span texts are short, and up to 16 bytes take no loop (the
// byte loop's exit, a different length each span, was mispredicted).
template <bool Lowered>
std::uint64_t text_hash(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::uint64_t h = (n + 1) * 0x9E3779B97F4A7C15ull;
  const auto mix = [&h](std::uint64_t w) {
    if constexpr (Lowered) w |= platform::lanes::bytes_ascii_upper(w) >> 2;
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) mix(platform::lanes::load8(p + i));
    mix(platform::lanes::load8(p + n - 8));
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    mix(a | static_cast<std::uint64_t>(b) << 32);
  } else if (n > 0) {
    const auto at = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
    mix(at(0) | at(n / 2) << 8 | at(n - 1) << 16);
  }
  return h;
}

std::size_t lowered_hash(std::string_view text) { return text_hash<true>(text); }

// lead_byte_count(text) >= 2, read no further than the second lead byte.
bool two_or_more_chars(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char b : text)
    if ((b & 0xC0) != 0x80 && ++n == 2) return true;
  return false;
}

bool equal_lowered(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Slots of an open table, at most two thirds used for `most` entries.
std::size_t table_capacity(std::size_t most) {
  std::size_t capacity = 16;
  while (capacity < most + most / 2 + 1) capacity *= 2;
  return capacity;
}

// A bit per hash, set for each hash added: a clear bit proves the hash was
// never added, which is the answer for most lookups of a page.
class HashBits {
 public:
  explicit HashBits(std::size_t most) {
    while (bits_ < 8 * most && bits_ < (std::size_t{1} << 20)) bits_ *= 2;
    words_.assign(bits_ / 64, 0);
  }
  bool maybe(std::uint64_t hash) const {
    const std::size_t bit = index(hash);
    return (words_[bit / 64] >> (bit % 64)) & 1u;
  }
  void add(std::uint64_t hash) {
    const std::size_t bit = index(hash);
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }

 private:
  std::size_t index(std::uint64_t hash) const { return (hash * 0x9E3779B97F4A7C15ull >> 17) & (bits_ - 1); }
  std::size_t bits_ = 64;
  std::vector<std::uint64_t> words_;
};

// Boxes kept per text (ASCII capitals lowered) and 16-unit cell: an open
// table of at most one entry per span, the boxes of an entry chained in a
// flat list in the order they were added.
class TextCellBoxes {
 public:
  explicit TextCellBoxes(std::size_t most) : slots_(table_capacity(most)) { boxes_.reserve(most); }

  static std::uint64_t mix(std::size_t text_hash, std::int32_t x, std::int32_t y) {
    const std::uint64_t cell = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                               static_cast<std::uint32_t>(y);
    std::uint64_t h = text_hash ^ (cell * 0x9E3779B97F4A7C15ull);
    h ^= h >> 29;
    return h * 0xBF58476D1CE4E5B9ull;
  }

  template <typename Visit>
  void for_each(std::string_view text, std::size_t text_hash, std::uint64_t cell_hash, std::int32_t x,
                std::int32_t y, Visit&& visit) const {
    const Slot& slot = slots_[probe(text, text_hash, cell_hash, x, y)];
    if (!slot.used) return;
    for (std::uint32_t b = slot.first; b != kNone; b = boxes_[b].next)
      if (visit(boxes_[b].box)) return;
  }

  // Adds `box` unless the entry already holds `cap` boxes; `text` must stay
  // valid while the table is used.
  void add(std::string_view text, std::size_t text_hash, std::uint64_t cell_hash, std::int32_t x, std::int32_t y,
           const Rect& box, std::size_t cap) {
    Slot& slot = slots_[probe(text, text_hash, cell_hash, x, y)];
    if (!slot.used) slot = Slot{text, text_hash, x, y, kNone, kNone, 0, true};
    if (slot.count >= cap) return;
    const auto index = static_cast<std::uint32_t>(boxes_.size());
    boxes_.push_back({box, kNone});
    if (slot.last == kNone) slot.first = index;
    else boxes_[slot.last].next = index;
    slot.last = index;
    ++slot.count;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // No member initialisers: the table is made zeroed (all slots unused) in
  // one fill.
  struct Slot {
    std::string_view text;
    std::size_t text_hash;
    std::int32_t x, y;
    std::uint32_t first, last;
    std::size_t count;
    bool used;
  };
  struct Box {
    Rect box;
    std::uint32_t next;
  };

  // The slot holding the entry, or the free slot where it belongs.
  std::size_t probe(std::string_view text, std::size_t text_hash, std::uint64_t cell_hash, std::int32_t x,
                    std::int32_t y) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(cell_hash >> 7) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.used) return i;
      if (slot.x == x && slot.y == y && slot.text_hash == text_hash && equal_lowered(slot.text, text)) return i;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Box> boxes_;
};

// Text filled and stroked at one place (or drawn twice to fake bold): a
// span of two or more characters after trimming goes when a kept span of
// the same text, capitals aside, overlaps it by 0.7 of their union.
class StrokeFillRepeats {
 public:
  explicit StrokeFillRepeats(std::size_t most) : seen_(most), texts_(most), rows_(most), cells_(most) {}

  // Whether `s` goes; a kept span is remembered. Kept spans must stay in
  // place while this is used.
  bool drops(const TextSpan& s) {
    // Fewer than two characters stay fewer after trimming: unkeyed as is.
    if (!two_or_more_chars(s.text)) return false;
    const std::string_view t = platform::unicode::trim_white_space(s.text);
    if (!two_or_more_chars(t)) return false;
    const std::size_t text_hash = lowered_hash(t);
    const Rect& b = s.bbox;
    const std::int32_t cx = floor_cell(b.x + b.width / 2);
    const std::int32_t cy = floor_cell(b.y + b.height / 2);
    // A text met for the first time has no entry in any cell, and most
    // texts of a page are met once.
    if (texts_.maybe(text_hash)) {
      // Neighbour cells that can hold a match. An overlap of 0.7 of the
      // union needs a box of positive size, and boxes of widths within a
      // factor 0.7 whose centres lie at most 0.3 / 0.7 (< 0.43) of this
      // width apart (likewise in height): cells beyond half the size plus
      // one unit of the centre hold none. Far from the origin, where
      // rounding grows, all nine are read.
      std::int64_t x_lo = -1, x_hi = 1, y_lo = -1, y_hi = 1;
      if (!(b.width > 0 && b.height > 0)) {
        x_lo = 1;
        x_hi = 0;
      } else if (std::fabs(b.x) < 1e6f && std::fabs(b.y) < 1e6f && b.width < 1e6f && b.height < 1e6f) {
        const float mx = 0.5f * b.width + 1.0f, my = 0.5f * b.height + 1.0f;
        const float centre_x = b.x + b.width / 2, centre_y = b.y + b.height / 2;
        x_lo = std::max<std::int64_t>(-1, floor_cell(centre_x - mx) - std::int64_t{cx});
        x_hi = std::min<std::int64_t>(1, floor_cell(centre_x + mx) - std::int64_t{cx});
        y_lo = std::max<std::int64_t>(-1, floor_cell(centre_y - my) - std::int64_t{cy});
        y_hi = std::min<std::int64_t>(1, floor_cell(centre_y + my) - std::int64_t{cy});
      }
      // Texts met again mostly lie rows away: a bit per text and row rules
      // out the whole window before its cells are read.
      bool near_row = false;
      for (std::int64_t dy = y_lo; dy <= y_hi && !near_row; ++dy) {
        const std::int64_t ny = cy + dy;
        if (ny < INT32_MIN || ny > INT32_MAX) continue;
        near_row = rows_.maybe(row_hash(text_hash, static_cast<std::int32_t>(ny)));
      }
      bool keep = true;
      for (std::int64_t dx = x_lo; dx <= x_hi && keep && near_row; ++dx) {
        for (std::int64_t dy = y_lo; dy <= y_hi && keep; ++dy) {
          const std::int64_t nx = cx + dx, ny = cy + dy;
          if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX) continue;
          const auto x = static_cast<std::int32_t>(nx), y = static_cast<std::int32_t>(ny);
          // Most cells near a repeated text hold none of it: their bit says so.
          const std::uint64_t cell_hash = TextCellBoxes::mix(text_hash, x, y);
          if (!cells_.maybe(cell_hash)) continue;
          seen_.for_each(t, text_hash, cell_hash, x, y, [&](const Rect& r) {
            const float w = std::min(r.x + r.width, b.x + b.width) - std::max(r.x, b.x);
            const float h = std::min(r.y + r.height, b.y + b.height) - std::max(r.y, b.y);
            const float inter = w > 0 && h > 0 ? w * h : 0.0f;
            const float uni = r.width * r.height + b.width * b.height - inter;
            if (uni > 0 && inter / uni >= 0.7f) keep = false;
            return !keep;
          });
        }
      }
      if (!keep) return true;
    }
    // At most this many boxes per text and cell: a page of one word drawn
    // thousands of times in one spot stays linear.
    constexpr std::size_t kMaxBoxesPerCell = 64;
    const std::uint64_t cell_hash = TextCellBoxes::mix(text_hash, cx, cy);
    seen_.add(t, text_hash, cell_hash, cx, cy, b, kMaxBoxesPerCell);
    cells_.add(cell_hash);
    rows_.add(row_hash(text_hash, cy));
    texts_.add(text_hash);
    return false;
  }

 private:
  // The key of a text's row of cells (any column).
  static std::uint64_t row_hash(std::size_t text_hash, std::int32_t y) { return TextCellBoxes::mix(text_hash, 0, y); }

  TextCellBoxes seen_;
  HashBits texts_;
  HashBits rows_;
  HashBits cells_;
};

// Up to `cap` positions per exact text, in the order they were added: an
// open table of at most one entry per span, the positions of an entry in a
// chain of blocks of eight (the check reads whole blocks, not a chain of
// single positions). Texts are views that must outlive the table.
class TextPositions {
 public:
  explicit TextPositions(std::size_t most) : slots_(table_capacity(most)) { blocks_.reserve(most); }

  static std::size_t hash_of(std::string_view text) { return text_hash<false>(text); }

  // The entry of `text`, or the free slot where it belongs.
  std::size_t probe(std::string_view text, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (hash ^ (hash >> 29)) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.used || (slot.hash == hash && platform::same_bytes(slot.text, text))) return i;
    }
  }

  // Whether some position (px, py) of the entry at `at` lies within 2 of
  // `y` and within the tolerance of `x`; `tolerance` is asked for once, on
  // the first block that has a position near enough in y.
  template <typename Tolerance>
  bool any_near(std::size_t at, float x, float y, Tolerance&& tolerance) const {
    constexpr float reach = 2.0f;
    if (!slots_[at].used) return false;
    float tol = 0;
    bool tol_known = false;
    for (std::uint32_t b = slots_[at].first; b != kNone; b = blocks_[b].next) {
      const Block& block = blocks_[b];
      // Positions come in reading order, so a block covers few rows: its
      // y range rules most blocks out (float subtraction is monotonic).
      if (y - block.y_hi >= reach || block.y_lo - y >= reach) continue;
      if (!tol_known) {
        tol = tolerance();
        tol_known = true;
      }
      bool hit = false;
      for (std::uint32_t k = 0; k < block.size; ++k)
        hit |= std::fabs(y - block.y[k]) < reach && std::fabs(x - block.x[k]) < tol;
      if (hit) return true;
    }
    return false;
  }

  void add(std::size_t at, std::string_view text, std::size_t hash, float x, float y, std::size_t cap) {
    Slot& slot = slots_[at];
    if (!slot.used) slot = Slot{text, hash, kNone, kNone, 0, true};
    if (slot.count >= cap) return;
    if (slot.last == kNone || blocks_[slot.last].size == kBlock) {
      const auto index = static_cast<std::uint32_t>(blocks_.size());
      blocks_.push_back(Block{});
      if (slot.last == kNone) slot.first = index;
      else blocks_[slot.last].next = index;
      slot.last = index;
    }
    Block& block = blocks_[slot.last];
    block.x[block.size] = x;
    block.y[block.size] = y;
    // A NaN is near nothing and widens no range.
    if (y < block.y_lo) block.y_lo = y;
    if (y > block.y_hi) block.y_hi = y;
    ++block.size;
    ++slot.count;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kBlock = 8;
  // No member initialisers: the table is made zeroed (all slots unused) in
  // one fill.
  struct Slot {
    std::string_view text;
    std::size_t hash;
    std::uint32_t first, last;
    std::uint32_t count;
    bool used;
  };
  struct Block {
    float x[kBlock];
    float y[kBlock];
    float y_lo = std::numeric_limits<float>::infinity();
    float y_hi = -std::numeric_limits<float>::infinity();
    std::uint32_t size = 0;
    std::uint32_t next = kNone;
  };
  std::vector<Slot> slots_;
  std::vector<Block> blocks_;
};

// Text drawn again at (nearly) its place: a span goes when it repeats the
// last kept span of its row within a third of a character, or lies within
// 2 (y) and the tolerance (x) of one of the first 32 kept spans of its text.
class RepeatedText {
 public:
  explicit RepeatedText(std::size_t most) : positions_(most) {}

  // Whether `s` goes; a kept span is remembered. Kept spans must stay in
  // place while this is used.
  bool drops(const TextSpan& s) {
    constexpr std::size_t kMaxPositions = 32;
    const std::int32_t row = text_row(s.bbox.y);
    // Counting the characters is left to the cases that read the tolerance.
    const auto tolerance = [&s] {
      const float n = static_cast<float>(std::max<std::size_t>(platform::utf8::lead_byte_count(s.text), 1));
      return std::min(std::max(s.bbox.width / n, 0.1f) * 0.3f, 2.0f);
    };
    if (last_ && prev_row_ == row) {
      // Neighbours mostly differ in text: that test first. A geometric
      // repeat is counted as such whatever the positions say.
      if (platform::same_bytes(last_->text, s.text) && std::fabs(s.bbox.x - last_->bbox.x) < tolerance()) {
        ++geometric;
        return true;
      }
    }
    const std::size_t hash = TextPositions::hash_of(s.text);
    const std::size_t at = positions_.probe(s.text, hash);
    if (positions_.any_near(at, s.bbox.x, s.bbox.y, [&] { return s.text.size() > 4 ? 5.0f : tolerance(); })) {
      ++content;
      return true;
    }
    positions_.add(at, s.text, hash, s.bbox.x, s.bbox.y, kMaxPositions);
    prev_row_ = row;
    last_ = &s;
    return false;
  }

  std::size_t geometric = 0, content = 0;

 private:
  TextPositions positions_;
  const TextSpan* last_ = nullptr;  // the last kept span
  std::int32_t prev_row_ = 0;       // its row
};

// Keeps the spans `keep` says yes to, in order; asks once per span, in
// order, before any span moves. Returns the number kept.
template <typename Keep>
std::size_t keep_spans(std::vector<TextSpan>& spans, Keep&& keep) {
  const std::size_t n = spans.size();
  std::size_t kept = 0;
  // Most pages drop nothing: until the first drop no flags are needed.
  while (kept < n && keep(spans[kept])) ++kept;
  if (kept == n) return n;
  std::vector<std::uint8_t> flags(n, 0);
  for (std::size_t i = kept + 1; i < n; ++i) flags[i] = keep(spans[i]);
  for (std::size_t i = kept + 1; i < n; ++i)
    if (flags[i]) spans[kept++] = std::move(spans[i]);
  spans.resize(kept);
  return kept;
}

void log_stroke_fill(std::size_t before, std::size_t kept) {
  if (kept < before) LOG_DEBUG(kTarget, "Stroke+fill dedup: dropped {} duplicate spans of {}", before - kept, before);
}

void log_repeated(const RepeatedText& repeats, std::size_t before, std::size_t kept) {
  LOG_DEBUG(kTarget, "Deduplicated {} spans (geometric: {}, content: {}) ({} -> {} spans)",
            repeats.geometric + repeats.content, repeats.geometric, repeats.content, before, kept);
}

}  // namespace

void dedupe_stroke_fill_spans(std::vector<TextSpan>& spans) {
  if (spans.size() < 2) return;
  StrokeFillRepeats repeats(spans.size());
  const std::size_t before = spans.size();
  log_stroke_fill(before, keep_spans(spans, [&](const TextSpan& s) { return !repeats.drops(s); }));
}

void dedupe_repeated_spans(std::vector<TextSpan>& spans) {
  if (spans.empty()) return;
  RepeatedText repeats(spans.size());
  const std::size_t before = spans.size();
  log_repeated(repeats, before, keep_spans(spans, [&](const TextSpan& s) { return !repeats.drops(s); }));
}

void dedupe_spans(std::vector<TextSpan>& spans) {
  if (spans.empty()) return;
  const std::size_t before = spans.size();
  // The second pass reads what the first keeps, in the same order: one walk
  // asks both.
  std::optional<StrokeFillRepeats> stroke_fill;
  if (before >= 2) stroke_fill.emplace(before);
  RepeatedText repeats(before);
  std::size_t after_stroke_fill = before;
  const std::size_t kept = keep_spans(spans, [&](const TextSpan& s) {
    if (stroke_fill && stroke_fill->drops(s)) {
      --after_stroke_fill;
      return false;
    }
    return !repeats.drops(s);
  });
  if (stroke_fill) log_stroke_fill(before, after_stroke_fill);
  log_repeated(repeats, after_stroke_fill, kept);
}

namespace {

void prepare_span_run(TextExtractor& ex, std::string_view content) {
  ex.set_span_mode(true);
  ex.reset_output();
  ex.set_keep_placed_pdf_text(decide_keep_placed_pdf(content));
  ex.reserve_raw_spans(content.size());
}

// Every operation to the span side, then to the character side while that
// side has not failed.
class PairedSink final : public OperatorSink {
 public:
  PairedSink(TextExtractor& spans, TextExtractor& chars) : spans_(spans), chars_(chars) {}
  bool filters_content() const override { return false; }
  PdfResult<void> handle_operator(const Operator& operation) override {
    if (auto r = spans_.handle_operator(operation); !r) return r;
    if (chars_read && !chars_.handle_operator(operation)) chars_read = false;
    return {};
  }
  bool chars_read = true;

 private:
  TextExtractor& spans_;
  TextExtractor& chars_;
};

PdfResult<std::vector<TextSpan>> finish_span_run(TextExtractor& ex);

}  // namespace

void TextExtractor::reserve_raw_spans(std::size_t content_bytes) {
  // Typeset text makes about one raw span per six or seven content bytes;
  // pages that show less leave the rest of the room untouched.
  spans_.reserve(std::min(content_bytes / 4, kReservedRawSpans));
}

PdfResult<std::vector<TextSpan>> extract_page_spans(TextExtractor& ex, std::string_view content) {
  prepare_span_run(ex, content);
  if (auto r = parse_and_dispatch_content(ex, content); !r) return std::unexpected(std::move(r.error()));
  return finish_span_run(ex);
}

PdfResult<std::vector<TextSpan>> extract_page_spans_and_chars(TextExtractor& ex, TextExtractor& chars,
                                                             std::string_view content, bool& chars_read) {
  // Filtering extractors read the stream whole, each its own way.
  if (ex.filters_content() || chars.filters_content()) {
    auto spans = extract_page_spans(ex, content);
    chars_read = false;
    if (spans) {
      prepare_char_run(chars, content);
      chars_read = parse_and_dispatch_content(chars, content).has_value();
    }
    return spans;
  }
  prepare_span_run(ex, content);
  prepare_char_run(chars, content);
  PairedSink sink(ex, chars);
  chars_read = false;
  if (auto r = parse_and_dispatch_content(sink, content); !r) return std::unexpected(std::move(r.error()));
  chars_read = sink.chars_read;
  return finish_span_run(ex);
}

namespace {

PdfResult<std::vector<TextSpan>> finish_span_run(TextExtractor& ex) {
  ex.flush_span_buffer();
  std::vector<TextSpan>& spans = ex.mutable_spans();
  mark_rtl_draw_order(spans);
  if (platform::log::enabled(platform::log::Level::Debug)) {
    std::size_t blank = 0, offset = 0;
    for (const TextSpan& s : spans) {
      blank += is_blank(s.text);
      offset += s.offset_semantic;
    }
    LOG_DEBUG(kTarget, "Before sort_spans_by_reading_order(): {} spans total, {} space-only, {} offset_semantic=true",
              spans.size(), blank, offset);
  }
  align_small_span_baselines(spans);
  sort_spans_by_reading_order(spans);
  dedupe_spans(spans);
  ex.merge_spans();
  const PageFontMap& fonts = ex.fonts();
  std::vector<TextSpan> out = ex.take_spans();
  // Neighbouring spans mostly share their font: the last one found and its
  // provenance are kept.
  const std::string* last_name = nullptr;
  const FontInfo* last_font = nullptr;
  TextProvenance last_provenance{};
  for (TextSpan& s : out) {
    s.provenance.reset();
    if (!last_name || !platform::same_bytes(*last_name, s.font_name)) {
      auto it = fonts.find(s.font_name);
      if (it == fonts.end() || !it->second) continue;
      last_name = &it->first;
      last_font = it->second.get();
      last_provenance = last_font->text_provenance();
    }
    s.provenance = last_provenance;
    if (!last_font->base_font.empty()) s.font_name = last_font->base_font;
  }
  // Page caches keep the list: the room made for raw spans goes back.
  if (out.capacity() > 2 * out.size()) out.shrink_to_fit();
  return out;
}

}  // namespace

}  // namespace pdf_kolim
