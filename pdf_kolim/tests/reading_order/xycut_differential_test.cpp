// The XY-cut stages compute some scans faster than pair by pair: the
// bridging check, the full-width rowmates, the densest windows, the start
// clusters and the bead assignment; the heading search sorts only the
// emphasised spans, a part's line map is filtered from its region's, and
// the narrow-gutter stage refuses a region once its lines left cannot
// make up the count it needs.
// A page read whole is sorted by the whole-page line order, and records
// follow blocks that list each span once without a check per span. Each
// is checked here against a plain transcription on random regions, odd
// values included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "layout/line_keys.h"
#include "layout/span_compare.h"
#include "pipeline/reading_order/article_thread.h"
#include "pipeline/reading_order/xycut.h"
#include "pipeline/reading_order/xycut/column_cut.h"
#include "pipeline/reading_order/xycut/headings.h"
#include "pipeline/reading_order/xycut/key_order.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/partition.h"
#include "pipeline/reading_order/xycut/prose.h"
#include "pipeline/reading_order/xycut/single_block.h"
#include "pipeline/reading_order/xycut/start_clusters.h"
#include "pipeline/reading_order/xycut/windows.h"
#include "platform/float_order.h"
#include "span_builders.h"
#include "structure/position_counts.h"

namespace pdf_kolim::xycut {
namespace {

using testing::RandomPages;

bool same_float(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Spans crowded into few bands, many per band, with coordinates from a
// small set so that ties and gutter hits are common.
std::vector<TextSpan> crowded_region(RandomPages& rng, std::size_t n) {
  std::vector<TextSpan> spans;
  const std::size_t bands = 1 + rng.below(4);
  for (std::size_t i = 0; i < n; ++i) {
    TextSpan s;
    const std::size_t chars = rng.below(6);
    s.text = rng.chance(20) ? std::string(chars, ' ') : std::string(chars, rng.chance(70) ? 'a' : '7');
    s.bbox.x = rng.salt(static_cast<float>(rng.below(40)) * rng.pick({2.5f, 5.0f, 7.0f}), 3);
    s.bbox.y = rng.salt(600.0f + 3.0f * static_cast<float>(rng.below(bands)) + rng.pick({0.0f, 0.4f, 1.6f}), 3);
    s.bbox.width = rng.salt(rng.pick({0.0f, 2.0f, 5.0f, 9.0f, 20.0f, 60.0f}), 3);
    s.bbox.height = 10;
    s.font_size = rng.salt(rng.pick({4.0f, 10.0f, 0.5f}), 3);
    spans.push_back(std::move(s));
  }
  return spans;
}

struct Entry {
  float start, end;
  bool has_letter;
  float font_size;
};

GutterBridges literal_bridges(const XYCutPage& page, std::span<const std::size_t> region,
                              std::span<const std::uint8_t> straddler, float split, float gutter_left, float gutter_right) {
  std::map<std::int32_t, std::vector<Entry>> bands;
  for (std::size_t k = 0; k < region.size(); ++k) {
    if (straddler[k] != 0) continue;
    const TextSpan& s = page.span(region[k]);
    const auto& c = page.counts(region[k]);
    bands[row_band(s.bbox.y)].push_back(
        {s.bbox.x, clipped_text_end(s, std::max<std::uint64_t>(c.non_blank, 1)), c.has_letter, s.font_size});
  }
  GutterBridges out;
  for (const auto& [band, entries] : bands) {
    bool left = false, right = false;
    for (const Entry& e : entries) {
      if (e.has_letter && e.start < split) left = true;
      if (e.has_letter && e.start >= split) right = true;
    }
    if (!(left && right)) continue;
    ++out.two_sided;
    bool bridged = false;
    for (const Entry& r : entries) {
      if (!(r.has_letter && gutter_left <= r.start && r.end <= gutter_right)) continue;
      for (const Entry& t : entries)
        if (r.start + 0.5f >= t.end && 1.5f * r.font_size >= r.start - t.end && r.start > t.start) bridged = true;
    }
    if (bridged) ++out.bridged;
  }
  return out;
}

std::size_t literal_rowmates(const XYCutPage& page, std::span<const std::size_t> left,
                             std::span<const std::size_t> right, float right_edge, float tolerance) {
  std::size_t counted = 0;
  for (std::size_t a = 0; a < left.size(); ++a) {
    const TextSpan& sa = page.span(left[a]);
    bool rowmate = false;
    for (const std::size_t r : right)
      if (row_band(page.span(r).bbox.y) == row_band(sa.bbox.y)) rowmate = true;
    for (std::size_t b = 0; b < left.size(); ++b)
      if (b != a && row_band(page.span(left[b]).bbox.y) == row_band(sa.bbox.y) && sa.bbox.x > page.span(left[b]).bbox.x)
        rowmate = true;
    if (rowmate && clipped_text_end(sa, std::max<std::uint64_t>(page.counts(left[a]).chars, 1)) >= right_edge - tolerance)
      ++counted;
  }
  return counted;
}

TEST(XYCutDifferential, BridgesAndRowmatesMatchThePairwiseScans) {
  RandomPages rng(7);
  std::size_t bridged_in_large_regions = 0;
  std::size_t rowmates_found = 0;
  for (int round = 0; round < 3000; ++round) {
    auto spans = crowded_region(rng, 1 + rng.below(round < 2500 ? 30 : 200));
    const std::size_t crowded = spans.size();
    // One round in three the page also holds many more bands than the
    // region has spans, so that bands are grouped by sorting, not by table.
    if (round % 3 == 2) {
      for (std::size_t f = 0; f < 5 * crowded + 8; ++f) {
        TextSpan s;
        s.text = "a";
        s.bbox = {0, 1000.0f + 3.0f * static_cast<float>(f), 1, 10};
        s.font_size = 10;
        spans.push_back(std::move(s));
      }
    }
    const XYCutPage page(spans);
    // Each span's band ranks among the page's distinct bands.
    std::vector<std::int32_t> bands;
    for (const TextSpan& s : spans) bands.push_back(row_band(s.bbox.y));
    std::sort(bands.begin(), bands.end());
    bands.erase(std::unique(bands.begin(), bands.end()), bands.end());
    ASSERT_EQ(page.band_count(), bands.size()) << round;
    for (std::size_t i = 0; i < spans.size(); ++i)
      ASSERT_EQ(page.band_rank(i), std::lower_bound(bands.begin(), bands.end(), row_band(spans[i].bbox.y)) - bands.begin())
          << round;
    std::vector<std::size_t> region;
    for (std::size_t i = 0; i < crowded; ++i)
      if (!rng.chance(10)) region.push_back(i);
    std::vector<std::uint8_t> straddler(region.size());
    for (std::size_t k = 0; k < region.size(); ++k) straddler[k] = rng.chance(10) ? 1 : 0;
    const float split = static_cast<float>(rng.below(40)) * 5.0f;
    const float gutter_left = split - rng.pick({0.0f, 5.0f, 7.5f, 20.0f});
    const float gutter_right = split + rng.pick({0.0f, 5.0f, 7.5f, 20.0f});
    const auto fast = count_gutter_bridges(page, region, straddler, split, gutter_left, gutter_right);
    const auto slow = literal_bridges(page, region, straddler, split, gutter_left, gutter_right);
    ASSERT_EQ(fast.two_sided, slow.two_sided) << round;
    ASSERT_EQ(fast.bridged, slow.bridged) << round;
    if (round >= 2500 && slow.bridged > 0) ++bridged_in_large_regions;

    const RegionCut parts = split_by_x(page, region, split);
    const float right_edge = rng.pick({50.0f, 100.0f, 200.0f, testing::kNaN});
    const float tolerance = rng.pick({10.0f, 30.0f});
    const std::size_t rowmates = literal_rowmates(page, parts.first, parts.second, right_edge, tolerance);
    ASSERT_EQ(count_full_width_rowmates(page, parts.first, parts.second, right_edge, tolerance), rowmates) << round;
    if (rowmates > 0) ++rowmates_found;
  }
  // The random regions reach the interesting answers, large bands included.
  EXPECT_GT(bridged_in_large_regions, 50u);
  EXPECT_GT(rowmates_found, 300u);
}

// Two columns of a few lines near the narrowest the column cut keeps: the
// left at x 50 about `width` wide, the right `offset` further, now and then
// a line across both or a span drawn in the gutter.
std::vector<TextSpan> column_pair(RandomPages& rng, float width, float offset) {
  std::vector<TextSpan> spans;
  const std::size_t rows = 2 + rng.below(12);
  for (std::size_t r = 0; r < rows; ++r) {
    const float y = 700.0f - 14.0f * static_cast<float>(r);
    for (const float x : {50.0f, 50.0f + offset}) {
      const float w = width - rng.pick({0.0f, 0.0f, 0.5f, 3.0f, 12.0f});
      spans.push_back(testing::text_span(static_cast<std::size_t>(w / 5), x + rng.pick({0.0f, 0.0f, 2.5f}), y, w));
    }
    if (rng.chance(10)) spans.push_back(testing::text_span(30, 50, y - 7, offset + width));
    if (rng.chance(10)) spans.push_back(testing::text_span(2, 50 + width + 1, y, 8));
  }
  return spans;
}

// The room test as written span by span: an infinite edge anywhere
// decides nothing; else no span reaching a side's width past the left edge
// starts a side's width before the right edge.
bool literal_no_room(const XYCutPage& page, std::span<const std::size_t> region, const RegionExtent& extent) {
  if (!(extent.width < 240.0f)) return false;
  const float inf = std::numeric_limits<float>::infinity();
  float right_edge = -inf;
  float least_reaching = inf;
  for (const std::size_t i : region) {
    const float x = page.box(i).x;
    const float right = page.right(i);
    if (std::isinf(x) || std::isinf(right)) return false;
    if (right > right_edge) right_edge = right;
    if (right - extent.x_min >= 60.0f && x < least_reaching) least_reaching = x;
  }
  return !(right_edge - least_reaching >= 60.0f);
}

// A region said to have no room for columns is one the column cut refuses,
// and one the rule span by span says has none: on random regions, odd
// values included, and on column pairs on both sides of the narrowest
// sides and gutters the cut keeps.
TEST(XYCutDifferential, NoRoomForColumnsOnlyWhereTheColumnCutRefuses) {
  RandomPages rng(31);
  std::size_t without_room = 0;
  std::size_t narrow_cuts = 0;
  for (int round = 0; round < 6000; ++round) {
    std::vector<TextSpan> spans;
    if (round % 3 == 0) {
      spans = column_pair(rng, rng.pick({55.0f, 59.5f, 60.0f, 61.0f, 70.0f, 90.0f}),
                          rng.pick({62.0f, 70.0f, 80.0f, 100.0f, 150.0f}));
    } else {
      spans = round % 3 == 1 ? rng.page(1 + rng.below(80), round % 2 == 0 ? 10 : 0) : crowded_region(rng, 1 + rng.below(60));
    }
    const XYCutPage page(spans);
    // The spans starting in a window of the page, a few others too.
    const float from = round % 3 == 0 ? 0.0f : static_cast<float>(rng.below(40)) * 25.0f;
    const float width = round % 3 == 0 ? 1000.0f : rng.pick({70.0f, 130.0f, 200.0f, 2000.0f});
    std::vector<std::size_t> region;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const float x = spans[i].bbox.x;
      if ((from <= x && x <= from + width) || rng.chance(5)) region.push_back(i);
    }
    if (region.empty()) continue;
    const RegionExtent extent = region_extent(page, region);
    XYCutPage cut_page(spans);
    const bool cut = xycut_horizontal_cut(XYCutParameters{}, cut_page, region, extent).has_value();
    if (cut && extent.width < 240.0f) ++narrow_cuts;
    const bool no_room = no_room_for_columns(page, region, extent);
    ASSERT_EQ(no_room, literal_no_room(page, region, extent)) << round;
    if (!no_room) continue;
    ++without_room;
    ASSERT_FALSE(cut) << round;
  }
  EXPECT_GT(without_room, 1000u);
  EXPECT_GT(narrow_cuts, 200u);
}

// A region with no room for columns has parts with none, as the partition
// takes it to without a look: random parts of random regions, odd values
// included, cut at a y or picked span by span.
TEST(XYCutDifferential, PartsOfARegionWithNoRoomForColumnsHaveNone) {
  RandomPages rng(41);
  std::size_t parts = 0;
  for (int round = 0; round < 6000; ++round) {
    const std::vector<TextSpan> spans =
        round % 2 == 0 ? rng.page(1 + rng.below(80), round % 4 == 0 ? 10 : 0) : crowded_region(rng, 1 + rng.below(60));
    const XYCutPage page(spans);
    const float from = static_cast<float>(rng.below(40)) * 25.0f;
    const float width = rng.pick({70.0f, 130.0f, 200.0f});
    std::vector<std::size_t> region;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const float x = spans[i].bbox.x;
      if ((from <= x && x <= from + width) || rng.chance(5)) region.push_back(i);
    }
    if (region.empty() || !no_room_for_columns(page, region, region_extent(page, region))) continue;
    const float split = spans[region[rng.below(region.size())]].bbox.y;
    for (int pick = 0; pick < 3; ++pick) {
      std::vector<std::size_t> part;
      for (const std::size_t i : region) {
        const bool in = pick == 0 ? spans[i].bbox.y >= split : pick == 1 ? !(spans[i].bbox.y >= split) : rng.chance(2);
        if (in) part.push_back(i);
      }
      if (part.empty()) continue;
      ++parts;
      ASSERT_TRUE(no_room_for_columns(page, part, region_extent(page, part))) << round << " " << pick;
    }
  }
  EXPECT_GT(parts, 1000u);
}

// The charges of a partition stay within their bound: a page whose budget
// is the bound is never spent, odd values and deep starts included. A
// partition that skips the profiles it has no use for (the budget well
// above the bound) gives the blocks of one that builds them all, also
// when the partition is of part of the page and the rest lies far above
// or below it, so that the page's heights bound nothing.
TEST(XYCutDifferential, PartitionChargesStayWithinTheirBound) {
  RandomPages rng(37);
  std::size_t charged = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<TextSpan> spans;
    if (round % 3 == 0) {
      spans = column_pair(rng, rng.pick({55.0f, 61.0f, 90.0f}), rng.pick({70.0f, 100.0f}));
      const auto more = column_pair(rng, 61, 70);
      for (TextSpan s : more) {
        s.bbox.x += 300;
        spans.push_back(std::move(s));
      }
    } else {
      spans = rng.page(1 + rng.below(round < 1400 ? 60 : 300), round % 3 == 1 ? 10 : 0);
    }
    XYCutParameters params;
    params.min_gap = rng.pick({15.0f, 15.0f, 3.0f, 40.0f});
    params.columns_first = !rng.chance(20);
    const std::uint32_t depth = round % 10 == 0 ? static_cast<std::uint32_t>(rng.pick({0.0f, 60.0f, 64.0f, 70.0f})) : 0;
    const auto region = testing::all_of(spans);
    if (round % 4 == 2) {
      // Spans outside the partition's region, far from it.
      const std::size_t outside = 1 + rng.below(5);
      for (std::size_t k = 0; k < outside; ++k)
        spans.push_back(testing::make_span({"far", 100.0f, rng.pick({-90000.0f, 9000.0f, 90000.0f}), 40.0f, 10.0f, 10.0f}));
    }
    const XYCutPage measure(spans);
    const double bound = partition_charge_bound(params, measure, region, depth);
    ASSERT_GE(bound, 0.0);
    ASSERT_LT(bound, 1e18);
    const auto budget = static_cast<std::uint64_t>(bound);
    XYCutPage exact(spans, budget);
    const XYCutBlocks built = xycut_partition(params, exact, region, depth);
    ASSERT_FALSE(exact.spent()) << round << " " << budget;
    if (exact.budget_left() < budget) ++charged;
    XYCutPage roomy(spans, 4 * budget + 1000);
    const XYCutBlocks skipped = xycut_partition(params, roomy, region, depth);
    ASSERT_EQ(built.indices, skipped.indices) << round;
    ASSERT_EQ(built.ends, skipped.ends) << round;
    if (depth == 0 && region.size() == spans.size()) {
      // Given as the whole page, without a list, the same partition.
      XYCutPage whole(spans, budget);
      const XYCutBlocks as_page = xycut_partition(params, whole);
      ASSERT_EQ(as_page.indices, built.indices) << round;
      ASSERT_EQ(as_page.ends, built.ends) << round;
    }
  }
  EXPECT_GT(charged, 1000u);
}

std::vector<float> sorted_positions(RandomPages& rng, std::size_t n) {
  std::vector<float> values;
  for (std::size_t k = 0; k < n; ++k) values.push_back(rng.salt(static_cast<float>(rng.below(60)) * rng.pick({1.0f, 2.5f, 10.0f}), 4));
  std::stable_sort(values.begin(), values.end(),
                   [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  return values;
}

TEST(XYCutDifferential, WindowsMatchTheirDefinition) {
  RandomPages rng(11);
  std::size_t bounded = 0;
  for (int round = 0; round < 3000; ++round) {
    const auto values = sorted_positions(rng, rng.below(60));
    const float tolerance = rng.pick({10.0f, 20.0f, 0.0f});
    // First window with the greatest count, summed in list order.
    std::size_t best = 0;
    float best_sum = 0;
    for (const float p : values) {
      std::size_t count = 0;
      float sum = 0;
      for (const float w : values)
        if (p - tolerance <= w && w <= p + tolerance) {
          ++count;
          sum += w;
        }
      if (count > best) {
        best = count;
        best_sum = sum;
      }
    }
    const Window window = densest_window(values, tolerance);
    ASSERT_EQ(window.count, best) << round;
    // The bound from the values in another order holds the densest count,
    // and often tells that fewer than all lie in one window.
    std::vector<float> unsorted(values.rbegin(), values.rend());
    std::rotate(unsorted.begin(), unsorted.begin() + static_cast<std::ptrdiff_t>(unsorted.size() / 3), unsorted.end());
    if (const auto most = densest_window_bound(unsorted, tolerance)) {
      ASSERT_GE(*most, best) << round;
      if (*most < values.size()) ++bounded;
    }
    // Taken a position at a time, the bound holds for every list so far,
    // and is lost for good once a position leaves none.
    WindowBound online(tolerance);
    std::vector<float> so_far;
    bool lost = false;
    for (const float v : unsorted) {
      online.add(v);
      so_far.insert(std::upper_bound(so_far.begin(), so_far.end(), v,
                                     [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; }),
                    v);
      lost = lost || !online.most();
      ASSERT_EQ(lost, !online.most()) << round;
      if (online.most()) ASSERT_GE(*online.most(), densest_window(so_far, tolerance).count) << round;
    }
    if (best > 0) {
      ASSERT_TRUE(same_float(window_mean(values, window), best_sum / static_cast<float>(best))) << round;
    }

    // The densest count of one list against another, with a start.
    const auto positions = sorted_positions(rng, rng.below(20));
    const std::size_t start = rng.below(5);
    std::size_t literal = start;
    for (const float p : positions) {
      std::size_t count = 0;
      for (const float r : values)
        if (p - tolerance <= r && r <= p + tolerance) ++count;
      literal = std::max(literal, count);
    }
    ASSERT_EQ(densest_window_count(positions, values, tolerance, start), literal) << round;
  }
  EXPECT_GT(bounded, 500u);
  const std::vector<float> spaced{0, 5, 10, 30};
  EXPECT_EQ(densest_window_count(spaced, spaced, 10, 0), 3u);
  EXPECT_EQ(densest_window_count({}, spaced, 10, 2), 2u);
  EXPECT_EQ(densest_window_count(spaced, {}, 10, 1), 1u);
}

// The bound lays its buckets about the list's first number: lists whose
// first number is their least, their greatest or a NaN, spread up to the
// buckets' reach each way and past it, with windows across bucket edges.
TEST(XYCutDifferential, WindowBoundHoldsWhereverTheFirstNumberLies) {
  struct Case {
    std::vector<float> positions;
    float tolerance;
    bool bounded;  // spread narrowly enough for the buckets
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {{0, 1300, 1300, 1310, 1320, 20, 21}, 10, true},       // first is the least, 62 buckets on
      {{1300, 0, 0, 5, 21, 22, 1299}, 10, true},             // first is the greatest
      {{nan, 650, 0, 1300, 1301, 1302, 20.5f, 21.5f}, 10, true},
      {{0, 1400, 1401}, 10, false},                          // past the buckets above
      {{1400, 0, 1}, 10, false},                             // and below
      {{5, 5, 5, 5}, 0, true},
      {{nan, nan}, 10, true},
      {{-1e6f, -999990.0f, -999980.0f}, 10, true},
      // Four and more: NaN among them, and one too large or placed past
      // the buckets inside a run of four.
      {{0, nan, 3, nan, 5, 6, nan, 8, 30}, 10, true},
      {{2e6f, 2e6f, 2e6f + 8, 2e6f}, 10, false},  // too large, though close together
      {{nan, 0, nan, 1400, 3, 4}, 10, false},
      {{1400, 1390, 1380, 1370, 1360, 0}, 10, false},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<float> sorted = cases[c].positions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
    const std::size_t densest = densest_window(sorted, cases[c].tolerance).count;
    const auto most = densest_window_bound(cases[c].positions, cases[c].tolerance);
    EXPECT_EQ(most.has_value(), cases[c].bounded) << c;
    if (most) EXPECT_GE(*most, densest) << c;
  }
}

// Rows of one to four spans whose widest in-line gap lies near one gutter
// in a share of the rows and anywhere in the others, or anywhere in the
// lowest rows up to a third, which a line map lists first, and at the
// gutter above them, where a count made early looks worse than the whole;
// gaps from under the 6 units a half-line needs to wide ones, odd values
// now and then.
std::vector<TextSpan> gutter_rows(RandomPages& rng) {
  std::vector<TextSpan> spans;
  const std::size_t rows = 6 + rng.below(40);
  const float gutter = 150.0f + static_cast<float>(rng.below(200));
  const std::size_t shared = rng.below(5);  // of four rows
  const bool late = rng.chance(40);
  const std::size_t scattered = rng.below(rows / 3 + 1);
  const auto add = [&](float x, float right, float y) {
    TextSpan s = testing::make_span({"words", rng.salt(x, 2), y, right - x, 10.0f, 10.0f});
    s.text.assign(1 + rng.below(12), 'e');
    spans.push_back(std::move(s));
  };
  for (std::size_t r = 0; r < rows; ++r) {
    const float y = 700.0f - 12.0f * static_cast<float>(r);
    if (rng.chance(10)) {
      add(40, 520, y);
      continue;
    }
    const bool at_gutter = late ? r + scattered < rows : rng.below(4) < shared;
    const float split = at_gutter ? gutter + rng.pick({-4.0f, 0.0f, 3.0f, 9.0f})
                                  : 60.0f + static_cast<float>(rng.below(440));
    const float half = rng.pick({2.0f, 4.0f, 7.0f, 15.0f});
    // Pieces 2 units apart on either side of the split.
    const float left_cut = rng.chance(50) ? 40.0f : (40.0f + split - half) * 0.5f;
    if (left_cut > 40.0f) add(40, left_cut - 1, y);
    add(left_cut + (left_cut > 40.0f ? 1.0f : 0.0f), split - half, y);
    if (rng.chance(50)) {
      add(split + half, 520, y);
    } else {
      const float right_cut = (split + half + 520.0f) * 0.5f;
      add(split + half, right_cut - 1, y);
      add(right_cut + 1, 520, y);
    }
  }
  return spans;
}

// The narrow-gutter stage as written before it refused early: every line's
// widest gap of at least 6 units gives a midpoint, and the densest window
// of the sorted midpoints decides; the mean of its midpoints is the cut.
std::vector<float> half_line_midpoints(const XYCutPage& page, const LineMap& lines) {
  std::vector<float> midpoints;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const InLineGap gap = largest_in_line_gap(page, lines.line_by_x(k));
    if (gap.width >= 6.0f) midpoints.push_back(gap.midpoint);
  }
  return midpoints;
}

std::optional<float> literal_narrow_gutter(const XYCutPage& page, const LineMap& lines) {
  const float w = lines.extent().width;
  if (w < 200.0f || lines.size() <= 11) return std::nullopt;
  std::vector<float> midpoints = half_line_midpoints(page, lines);
  if (midpoints.size() < 12) return std::nullopt;
  std::stable_sort(midpoints.begin(), midpoints.end(),
                   [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  const Window best = densest_window(midpoints, 10.0f);
  if (best.count < 12 || 10 * best.count < 7 * midpoints.size() || 5 * best.count < lines.size()) return std::nullopt;
  const float mean = window_mean(midpoints, best);
  const float offset = mean - lines.extent().x_min;
  if (!(0.2f * w <= offset && offset <= 0.8f * w)) return std::nullopt;
  return mean;
}

// The stage cuts exactly where the plain computation does, whether the
// lines' gaps were measured before (as the two-column stage measures a
// first few) or not; after a refusal the map tells whether its gaps are
// apart as a map measured whole does. Refusals where the plain
// computation gathers the 12 midpoints it needs and still refuses are the
// ones the stage may make early, on the bound, before all are measured.
TEST(XYCutDifferential, NarrowGutterRefusesEarlyAsTheFullCountWould) {
  RandomPages rng(43);
  std::size_t cut = 0;
  std::size_t refused_on_the_window = 0;
  for (int round = 0; round < 3000; ++round) {
    const auto spans = gutter_rows(rng);
    XYCutPage page(spans);
    std::vector<std::size_t> region(spans.size());
    std::iota(region.begin(), region.end(), std::size_t{0});
    const LineMap lines(page, region);
    if (round % 2 == 0 && lines.size() > 0) lines.widest_gap(page, rng.below(lines.size()));
    const auto want = literal_narrow_gutter(page, lines);
    const auto got = detect_narrow_gutter_prose(page, region, lines, true);
    std::optional<RegionCut> expected;
    if (want) {
      expected = split_by_x(page, region, *want);
      if (expected->first.empty() || expected->second.empty()) expected.reset();
    }
    ASSERT_EQ(got.has_value(), expected.has_value()) << round;
    if (got) {
      ASSERT_TRUE(std::ranges::equal(got->parts.first, expected->first)) << round;
      ASSERT_TRUE(std::ranges::equal(got->parts.second, expected->second)) << round;
      ++cut;
    } else if (lines.extent().width >= 200.0f && lines.size() > 11 &&
               half_line_midpoints(page, lines).size() >= 12) {
      ++refused_on_the_window;
    }
    // A measure begun is finished before the map answers.
    if (lines.size() > 0) lines.widest_gap(page, 0);
    const LineMap whole(page, region);
    for (std::size_t k = 0; k < whole.size(); ++k) whole.widest_gap(page, k);
    ASSERT_EQ(lines.gaps_known_apart(), whole.gaps_known_apart()) << round;
  }
  EXPECT_GT(cut, 300u);
  EXPECT_GT(refused_on_the_window, 300u);
}

TEST(XYCutDifferential, StartClustersMatchTheirDefinition) {
  RandomPages rng(13);
  // Few clusters are scanned, many are indexed: both must be reached.
  std::size_t scanned = 0;
  std::size_t indexed = 0;
  for (int round = 0; round < 3000; ++round) {
    struct Cluster {
      float centre;
      std::size_t members;
    };
    std::vector<Cluster> literal;
    StartClusters clusters;
    const std::size_t n = rng.below(round < 2500 ? 40 : 400);
    for (std::size_t k = 0; k < n; ++k) {
      const float x = rng.salt(static_cast<float>(rng.below(100)) * rng.pick({3.0f, 7.0f, 29.5f, 31.0f}), 2);
      clusters.add(x);
      bool joined = false;
      for (Cluster& c : literal) {
        if (std::fabs(c.centre - x) <= 30.0f) {
          c.centre = (x + c.centre * static_cast<float>(c.members)) / static_cast<float>(c.members + 1);
          ++c.members;
          joined = true;
          break;
        }
      }
      if (!joined) literal.push_back({x, 1});
    }
    ASSERT_EQ(clusters.size(), literal.size()) << round;
    std::size_t shared = 0;
    for (std::size_t k = 0; k < literal.size(); ++k) {
      ASSERT_TRUE(same_float(clusters.centre(k), literal[k].centre)) << round << " " << k;
      ASSERT_EQ(clusters.members(k), literal[k].members) << round;
      if (literal[k].members >= 2) ++shared;
    }
    ASSERT_EQ(clusters.shared(), shared) << round;
    ++(literal.size() < 16 ? scanned : indexed);
  }
  EXPECT_GT(scanned, 500u);
  EXPECT_GT(indexed, 500u);
}

TEST(XYCutDifferential, BeadAssignmentMatchesTheLinearScan) {
  RandomPages rng(17);
  for (int round = 0; round < 1500; ++round) {
    const auto spans = rng.page(rng.below(round < 1400 ? 60 : 2000), round % 2 == 0 ? 10 : 0);
    std::vector<Rect> beads;
    const std::size_t count = rng.below(round < 1400 ? 6 : 300);
    for (std::size_t k = 0; k < count; ++k)
      beads.push_back({rng.salt(static_cast<float>(rng.below(30)) * 10.0f, 3), rng.salt(600.0f + static_cast<float>(rng.below(12)) * 10.0f, 3),
                       rng.salt(rng.pick({0.0f, 10.0f, 55.0f, 300.0f, -5.0f}), 3), rng.salt(rng.pick({0.0f, 10.0f, 40.0f, 200.0f}), 3)});
    std::vector<std::size_t> literal(spans.size(), kNoBead);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const float cx = spans[i].bbox.x + 0.5f * spans[i].bbox.width;
      const float cy = spans[i].bbox.y + 0.5f * spans[i].bbox.height;
      for (std::size_t k = 0; k < beads.size(); ++k) {
        const Rect& b = beads[k];
        if (b.x <= cx && cx <= b.x + b.width && b.y <= cy && cy <= b.y + b.height) {
          literal[i] = k;
          break;
        }
      }
    }
    ASSERT_EQ(assign_spans_to_beads(spans, beads), literal) << round;
  }
}

// The heading search as first written: the whole page sorted top to
// bottom, then left to right, and every body span closing the run.
std::vector<std::vector<std::size_t>> literal_headings(const std::vector<TextSpan>& spans) {
  std::vector<std::vector<std::size_t>> out;
  if (spans.size() < 2) return out;
  std::vector<float> sizes;
  for (const TextSpan& s : spans)
    if (!is_bold_weight(s.font_weight) && s.font_size > 0.0f) sizes.push_back(s.font_size);
  if (sizes.empty()) sizes = all_positive_font_sizes(spans);
  if (sizes.empty()) return out;
  std::sort(sizes.begin(), sizes.end());
  const float threshold = 1.15f * sizes[sizes.size() / 2];
  const auto emphasised = [&](const TextSpan& s) { return is_bold_weight(s.font_weight) || s.font_size > threshold; };
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto ya = platform::compare_f32_nan_greatest(spans[b].bbox.y, spans[a].bbox.y);  // higher first, NaN first
    if (ya != 0) return ya < 0;
    return platform::compare_f32_nan_greatest(spans[a].bbox.x, spans[b].bbox.x) < 0;
  });
  std::vector<std::size_t> current;
  const auto close = [&] {
    bool two_lines = false;
    for (const std::size_t i : current) two_lines = two_lines || line_key(spans[i].bbox.y) != line_key(spans[current[0]].bbox.y);
    if (current.size() >= 2 && two_lines) out.push_back(current);
    current.clear();
  };
  for (const std::size_t i : order) {
    if (!emphasised(spans[i])) {
      close();
      continue;
    }
    if (!current.empty()) {
      const TextSpan& s = spans[i];
      const TextSpan& last = spans[current.back()];
      bool joins = is_bold_weight(s.font_weight) == is_bold_weight(last.font_weight) &&
                   std::fabs(s.font_size - last.font_size) <= 0.5f;
      if (joins && !(std::fabs(s.bbox.y - last.bbox.y) <= 1.0f)) {
        const float h = std::isnan(s.bbox.height) ? last.bbox.height
                        : std::isnan(last.bbox.height) ? s.bbox.height
                                                       : std::max(last.bbox.height, s.bbox.height);
        float limit = std::isnan(last.font_size) ? h : std::isnan(h) ? last.font_size : std::max(h, last.font_size);
        limit = std::isnan(limit) ? 1.0f : std::max(limit, 1.0f);
        joins = last.bbox.x - 6.0f <= s.bbox.x && s.bbox.x <= last.bbox.x + 6.0f &&
                std::fabs(last.bbox.y - s.bbox.y) <= 1.5f * limit;
      }
      if (!joins) close();
    }
    current.push_back(i);
  }
  close();
  return out;
}

TEST(XYCutDifferential, HeadingSearchMatchesTheFullSort) {
  RandomPages rng(23);
  std::size_t groups_found = 0;
  std::size_t broken_by_body = 0;
  for (int round = 0; round < 3000; ++round) {
    auto spans = rng.page(rng.below(round < 2800 ? 40 : 400), round % 3 == 0 ? 8 : 0);
    // Stacked heading lines at a few indents, some interleaved with body
    // spans at the same heights.
    const std::size_t heading_lines = rng.below(6);
    for (std::size_t k = 0; k < heading_lines; ++k) {
      TextSpan s = testing::make_span({"Head", rng.pick({72.0f, 74.0f, 78.0f, 90.0f}), 720.0f - 20.0f * static_cast<float>(rng.below(4)),
                              150.0f, 18.0f, rng.pick({18.0f, 18.4f, 10.0f})});
      if (rng.chance(40)) s.font_weight = FontWeight::Bold;
      spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(rng.below(spans.size() + 1)), std::move(s));
      if (rng.chance(30)) {
        TextSpan body = testing::make_span({"body", rng.pick({10.0f, 72.0f, 300.0f}), 720.0f - 20.0f * static_cast<float>(rng.below(4)) +
                                   rng.pick({0.0f, -5.0f, 5.0f}), 40.0f, 10.0f, 10.0f});
        spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(rng.below(spans.size() + 1)), std::move(body));
      }
    }
    const auto literal = literal_headings(spans);
    const auto groups = find_heading_groups(spans);
    ASSERT_EQ(groups.size(), literal.size()) << round;
    for (std::size_t g = 0; g < groups.size(); ++g) ASSERT_EQ(groups[g].members, literal[g]) << round;
    groups_found += groups.size();
    // Rounds where a body span splits what would otherwise be one run.
    if (literal.size() >= 2) ++broken_by_body;
  }
  EXPECT_GT(groups_found, 500u);
  EXPECT_GT(broken_by_body, 20u);
}

// Pages set in one body size and weight, which the search reads in runs:
// bodies of odd sizes too (zero of either sign, negative, NaN, infinite,
// huge) and bold ones, and stacks of spans down one column that break the
// run: bold, of another weight that is not bold, larger, just above or
// below the scaled body size, smaller (the body then emphasised), or of a
// size that differs from the body's in its bits only (-0 for 0); first,
// inside or past the first runs, last, or nowhere.
TEST(XYCutDifferential, HeadingSearchOnPagesOfOneBodySize) {
  // A bold span beside body text, then a block of bold lines like it: one
  // heading of eight lines, which passing over the spans like the first
  // emphasised one would miss.
  {
    TextSpan bold = testing::make_span({"Head", 72.0f, 700.0f, 40.0f, 10.0f, 10.0f});
    bold.font_weight = FontWeight::Bold;
    std::vector<TextSpan> spans{bold};
    for (int k = 1; k < 8; ++k) spans.push_back(testing::make_span({"body", 72.0f + 60.0f * static_cast<float>(k), 700.0f}));
    for (int r = 1; r <= 12; ++r) {
      TextSpan s = r <= 8 ? bold : testing::make_span({"body", 72.0f, 0.0f});
      s.bbox.y = 700.0f - 12.0f * static_cast<float>(r);
      spans.push_back(std::move(s));
    }
    const auto groups = find_heading_groups(spans);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].members.size(), 8u);
    EXPECT_EQ(groups[0].members, literal_headings(spans)[0]);
  }
  RandomPages rng(29);
  const float bodies[] = {10.0f, 10.0f, 10.0f, 10.0f, 0.0f, -0.0f, -4.0f, testing::kNaN, testing::kInf, 1e38f};
  std::size_t groups_found = 0;
  std::size_t pages_without_breaks = 0;
  for (int round = 0; round < 3000; ++round) {
    const float body = bodies[rng.below(std::size(bodies))];
    const FontWeight body_weight = rng.chance(80) ? FontWeight::Normal : rng.chance(50) ? FontWeight::Medium : FontWeight::Bold;
    const std::size_t n = rng.below(round < 2500 ? 70 : 400);
    // One span a line, whose stacks can be headings, or four.
    const std::size_t per_line = rng.chance(50) ? 1 : 4;
    std::vector<TextSpan> spans;
    for (std::size_t i = 0; i < n; ++i) {
      TextSpan s = testing::make_span({"body", 72.0f + 100.0f * static_cast<float>(i % per_line),
                                       700.0f - 12.0f * static_cast<float>(i / per_line), 40.0f, 10.0f, body});
      s.font_weight = body_weight;
      spans.push_back(std::move(s));
    }
    const std::size_t stacks = n == 0 ? 0 : rng.below(4);
    if (stacks == 0) ++pages_without_breaks;
    for (std::size_t k = 0; k < stacks; ++k) {
      // Block edges of the runs, the last span, or anywhere.
      const std::size_t spots[] = {0, 1, 7, 8, 9, 16, n - 1, rng.below(n)};
      const std::size_t at = std::min(spots[rng.below(std::size(spots))], n - 1);
      const std::size_t kind = rng.below(6);
      // 2.5 and 40 differ from 10 in their top byte only.
      const float other = rng.pick({20.0f, 11.6f, 11.4f, 8.0f, 4.0f, 2.5f, 40.0f});
      // A few lines, twelve, or every line to the end of the page.
      const std::size_t lines = rng.chance(60) ? 1 + rng.below(3) : rng.chance(40) ? 12 : n;
      for (std::size_t j = at; j < n && j < at + per_line * lines; j += per_line) {
        TextSpan& s = spans[j];
        if (kind == 0) s.font_weight = FontWeight::Bold;
        if (kind == 1) s.font_weight = rng.chance(50) ? FontWeight::SemiBold : FontWeight::Light;
        if (kind == 2) s.font_size = other;
        if (kind == 3) s.font_size = std::signbit(body) ? 0.0f : -0.0f;
        if (kind == 4) s.font_size = std::nextafter(body, 100.0f);
        if (kind == 5) {
          s.font_size = other;
          s.font_weight = FontWeight::Bold;
        }
      }
    }
    const auto literal = literal_headings(spans);
    const auto groups = find_heading_groups(spans);
    ASSERT_EQ(groups.size(), literal.size()) << round;
    for (std::size_t g = 0; g < groups.size(); ++g) ASSERT_EQ(groups[g].members, literal[g]) << round;
    groups_found += groups.size();
  }
  EXPECT_GT(groups_found, 300u);
  EXPECT_GT(pages_without_breaks, 300u);
}

// Rows of words as the single-block test meets them: on a grid, covered
// by their text or nearly, split at a shared gutter, at ragged or aligned
// indents, boxes overlapping their neighbours or reaching past the row's
// last, odd values now and then.
std::vector<TextSpan> block_region(RandomPages& rng) {
  const std::size_t rows = 1 + rng.below(rng.chance(70) ? 12 : 40);
  const float indent = rng.pick({0.0f, 4.0f, 12.0f, 30.0f});
  const float gutter = rng.pick({0.0f, 0.0f, 150.0f, 300.0f});
  const float gutter_gap = rng.pick({5.0f, 20.0f, 40.0f});
  const float slot = rng.pick({20.0f, 40.0f, 68.0f, 150.0f});
  const float cover = rng.pick({0.3f, 0.75f, 0.8f, 0.85f, 1.0f, 1.0f, 1.2f});
  const int odd = rng.chance(30) ? 2 : 0;
  const std::size_t most_words = rng.chance(20) ? 1 : rng.chance(50) ? 4 : 8;
  std::vector<TextSpan> spans;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t words = rng.chance(75) ? most_words : 1 + rng.below(most_words + 2);
    float x = indent * static_cast<float>(rng.below(rng.chance(50) ? 2 : 6));
    const float y = 700.0f - 12.0f * static_cast<float>(r) + rng.pick({0.0f, 0.4f});
    for (std::size_t w = 0; w < words; ++w) {
      if (gutter > 0 && x < gutter && x + slot >= gutter) x = gutter + gutter_gap;
      float width = slot * cover * (rng.chance(10) ? 0.5f : 1.0f);
      const std::size_t chars = rng.chance(75) ? static_cast<std::size_t>(width / 4.0f) : rng.below(12);
      // A first box drawn across the whole row, past the later ones, or a
      // box of negative width, ending before its own x.
      if (w == 0 && rng.chance(10)) width = slot * static_cast<float>(words + 1);
      if (rng.chance(4)) width = -0.5f * slot;
      TextSpan s = testing::text_span(chars, rng.salt(x, odd), rng.salt(y, odd), rng.salt(width, odd));
      if (rng.chance(5)) s.font_size = rng.pick({0.0f, 4.0f, 30.0f});
      spans.push_back(std::move(s));
      x += slot;
    }
  }
  return spans;
}

// The densest window of `values` in any order: for each number, how many
// lie within `tolerance` of it.
std::size_t literal_densest(const std::vector<float>& values, float tolerance) {
  std::size_t best = 0;
  for (const float p : values) {
    std::size_t count = 0;
    for (const float q : values) count += p - tolerance <= q && q <= p + tolerance;
    best = std::max(best, count);
  }
  return best;
}

// The single-block test as first written: every line measured, every
// start and in-line gap listed, windows counted pair by pair.
bool literal_single_block(const XYCutParameters& params, const XYCutPage& page, std::span<const std::size_t> region) {
  const float w = region_extent(page, region).width;
  if (w <= 10.0f) return true;
  std::map<std::int32_t, std::vector<std::size_t>> by_key;
  for (const std::size_t i : region) by_key[line_key(page.box(i).y)].push_back(i);
  const std::size_t n = by_key.size();
  if (n < 3) return false;
  std::vector<std::vector<std::size_t>> lines;
  for (auto& [key, line] : by_key) {
    std::stable_sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) {
      const float xa = page.box(a).x, xb = page.box(b).x;
      return !std::isnan(xa) && (std::isnan(xb) || xa < xb);
    });
    lines.push_back(line);
  }
  std::vector<float> starts;
  for (const auto& line : lines) {
    float least = std::numeric_limits<float>::max();
    for (const std::size_t i : line)
      if (page.box(i).x < least) least = page.box(i).x;
    starts.push_back(least);
  }
  const bool ragged = static_cast<float>(literal_densest(starts, 10.0f)) < 0.5f * static_cast<float>(n);
  if (n < 7 && ragged) return true;
  std::size_t dense = 0;
  for (const auto& line : lines) {
    float least = std::numeric_limits<float>::infinity();
    float right = -std::numeric_limits<float>::infinity();
    for (const std::size_t i : line) {
      if (page.box(i).x < least) least = page.box(i).x;
      if (page.right(i) > right) right = page.right(i);
    }
    if (!(right - least >= 0.6f * w)) continue;
    float covered = 0;
    float previous_end = -std::numeric_limits<float>::infinity();
    for (const std::size_t i : line) {
      const float x = page.box(i).x;
      const float start = std::isnan(x) ? previous_end : std::max(previous_end, x);
      const float end = page.text_end(i);
      if (end > start) {
        covered += end - start;
        previous_end = end;
      }
    }
    if (covered >= 0.8f * (right - least)) ++dense;
  }
  if (2 * dense < n) return false;
  if (ragged) return true;
  std::vector<float> midpoints;
  for (const auto& line : lines) {
    for (std::size_t j = 1; j < line.size(); ++j) {
      const float next_x = page.box(line[j]).x;
      float end = page.right(line[j - 1]);
      if (next_x - end < 0.0f) end = page.estimated_end(line[j - 1]);
      if (next_x - end >= params.min_gap) midpoints.push_back((next_x + end) * 0.5f);
    }
  }
  return midpoints.empty() || literal_densest(midpoints, 20.0f) < std::max<std::size_t>(n / 5, 3);
}

// Regions in page order and shuffled, and parts of them cut at an x,
// their lines' gaps measured first (some of them or all) or not, with the
// default least gap and others: the same answer as every line measured;
// all three answers come often.
TEST(XYCutDifferential, SingleBlockMatchesEveryLineMeasured) {
  RandomPages rng(31);
  std::size_t kept = 0, offered_sparse = 0, offered_gutter = 0;
  for (int round = 0; round < 6000; ++round) {
    const auto spans = block_region(rng);
    const XYCutPage page(spans);
    std::vector<std::size_t> region = testing::all_of(spans);
    if (rng.chance(30)) std::shuffle(region.begin(), region.end(), std::mt19937(static_cast<unsigned>(round)));
    XYCutParameters params;
    if (rng.chance(20)) params.min_gap = rng.pick({0.0f, 3.0f, 30.0f});
    const LineMap whole(page, region);
    // Or a part of a cut at an x of a map whose gaps were all measured: its
    // lines are known apart, with no measure, where the parent's were.
    std::vector<std::size_t> part;
    std::optional<LineMap> cut;
    if (rng.chance(25)) {
      if (whole.size() > 0) whole.widest_gap(page, 0);
      whole.gaps_known_apart();
      const float split = rng.pick({60.0f, 150.0f, 200.0f, 320.0f});
      const std::uint8_t which = rng.chance(50) ? 1 : 2;
      for (const std::size_t i : region)
        if ((page.box(i).x < split) == (which == 1)) part.push_back(i);
      if (part.size() >= 3) cut.emplace(LineMap::filtered_at_x(page, part, whole, which, split));
    }
    const LineMap& lines = cut ? *cut : whole;
    if (cut) region = part;
    // Measured from the first line to some line, as a stage that stopped
    // there leaves them: the test measures the rest only where it asks.
    if (rng.chance(50) && lines.size() > 0) lines.widest_gap(page, rng.below(lines.size()));
    const bool literal = literal_single_block(params, page, region);
    ASSERT_EQ(is_single_block(params, page, lines), literal) << round;
    if (literal) {
      ++kept;
    } else if (lines.size() >= 3 && region_extent(page, region).width > 10.0f) {
      // Offered on its dense lines or on a shared gap.
      XYCutParameters no_gaps = params;
      no_gaps.min_gap = std::numeric_limits<float>::infinity();
      ++(literal_single_block(no_gaps, page, region) ? offered_gutter : offered_sparse);
    }
  }
  EXPECT_GT(kept, 500u);
  EXPECT_GT(offered_sparse, 1000u);
  EXPECT_GT(offered_gutter, 60u);
}

// Bit for bit the same lines, keys and extent; the lines in region order
// last, as a filtered map lays them out when first asked. With `page`, the
// widest gaps of the lines too, and whether any gap is negative.
void expect_same_map(const LineMap& map, const LineMap& built, int round, const XYCutPage* page = nullptr) {
  ASSERT_EQ(map.size(), built.size()) << round;
  ASSERT_EQ(map.span_count(), built.span_count()) << round;
  ASSERT_TRUE(same_float(map.extent().x_min, built.extent().x_min)) << round;
  ASSERT_TRUE(same_float(map.extent().width, built.extent().width)) << round;
  for (std::size_t k = 0; k < built.size(); ++k) {
    ASSERT_EQ(map.key(k), built.key(k)) << round;
    const auto ax = map.line_by_x(k), bx = built.line_by_x(k);
    ASSERT_TRUE(std::equal(ax.begin(), ax.end(), bx.begin(), bx.end())) << round;
  }
  for (std::size_t k = 0; k < built.size(); ++k) {
    const auto a = map.line(k), b = built.line(k);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << round;
  }
  if (page == nullptr) return;
  for (std::size_t k = 0; k < built.size(); ++k) {
    const InLineGap& a = map.widest_gap(*page, k);
    const InLineGap& b = built.widest_gap(*page, k);
    ASSERT_TRUE(same_float(a.width, b.width) && same_float(a.midpoint, b.midpoint) && a.after == b.after) << round;
  }
  ASSERT_EQ(map.gaps_known_apart(), built.gaps_known_apart()) << round;
}

TEST(XYCutDifferential, FilteredLineMapMatchesABuiltOne) {
  RandomPages rng(29);
  for (int round = 0; round < 2000; ++round) {
    const auto spans = rng.page(rng.below(round < 1900 ? 60 : 600), round % 2 == 0 ? 10 : 0);
    const XYCutPage page(spans);
    std::vector<std::size_t> region;
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (!rng.chance(20)) region.push_back(i);
    if (rng.chance(30)) std::reverse(region.begin(), region.end());  // any region order
    const LineMap parent(page, region);
    // Half the rounds measure the parent's gaps first, as the prose stages
    // do before a cut: its parts then know more of theirs.
    const bool measured = round % 4 < 2;
    if (measured)
      for (std::size_t k = 0; k < parent.size(); ++k) parent.widest_gap(page, k);
    std::vector<std::uint8_t> side(spans.size(), 0);
    std::vector<std::size_t> parts[2];
    // Two rounds in three split at an x (NaN right of it), which maps can
    // be told of; the others at random.
    const bool at_x = round % 3 != 0 && !spans.empty();
    const auto split_of = [&](std::span<const std::size_t> listed) {
      return listed.empty() ? 0.0f : spans[listed[rng.below(listed.size())]].bbox.x + rng.pick({0.0f, 0.5f, -0.5f});
    };
    const float split = at_x ? split_of(region) : 0.0f;
    for (const std::size_t i : region) {
      const std::uint8_t which = at_x ? (spans[i].bbox.x < split ? 1 : 2) : (rng.chance(50) ? 1 : 2);
      side[i] = which;
      parts[which - 1].push_back(i);
    }
    const auto same_map = [&](const LineMap& filtered, const LineMap& built) {
      expect_same_map(filtered, built, round, &page);
    };
    // Each part filtered alone and both filtered in one pass, by their
    // sides, and split at the x too where they were.
    const auto both = LineMap::filtered_parts(page, parts[0], parts[1], parent, side);
    for (std::uint8_t which = 1; which <= 2; ++which) {
      const auto& part = parts[which - 1];
      const LineMap built(page, part);
      same_map(LineMap(page, part, parent, side, which), built);
      same_map(which == 1 ? both.first : both.second, built);
      if (!at_x) continue;
      same_map(LineMap::filtered_at_x(page, part, parent, which, split), built);
      const auto both_at_x = LineMap::filtered_at_x(page, parts[0], parts[1], parent, split);
      same_map(which == 1 ? both_at_x.first : both_at_x.second, built);
    }
    // Maps cut at an x take their lines where they lie in their parent's
    // lists: they outlive the parent, whose storage is reused meanwhile.
    if (at_x) {
      std::optional<LineMap> held(std::in_place, page, region);
      const auto kept = LineMap::filtered_at_x(page, parts[0], parts[1], *held, split);
      held.reset();
      // Blocks of the sizes its storage may have had, each written over.
      std::vector<std::vector<std::size_t>> scribbles;
      for (std::size_t size = 4 * region.size(); size <= 6 * region.size() + 8; ++size)
        scribbles.emplace_back(size, ~std::size_t{0});
      same_map(kept.first, LineMap(page, parts[0]));
      same_map(kept.second, LineMap(page, parts[1]));
    }
    // Maps filtered by sides take the lines wholly of their part where they
    // lie in the parent's lists and copy the others: split at a y, as a
    // band cut leaves them, most lines are whole and a few are split. Such
    // a map and a map cut at an x from it outlive both their parents.
    {
      const float y_split = region.empty() ? 0.0f
                                           : spans[region[rng.below(region.size())]].bbox.y +
                                                 rng.pick({0.0f, 0.25f, -0.25f, 0.5f});
      std::vector<std::uint8_t> band_side(spans.size(), 0);
      std::vector<std::size_t> bands[2];
      for (const std::size_t i : region) {
        band_side[i] = spans[i].bbox.y >= y_split ? 1 : 2;
        bands[band_side[i] - 1].push_back(i);
      }
      std::optional<LineMap> held(std::in_place, page, region);
      if (measured)
        for (std::size_t k = 0; k < held->size(); ++k) held->widest_gap(page, k);
      auto banded = LineMap::filtered_parts(page, bands[0], bands[1], *held, band_side);
      const float x_split = split_of(bands[0]);
      std::vector<std::size_t> columns[2];
      for (const std::size_t i : bands[0]) columns[spans[i].bbox.x < x_split ? 0 : 1].push_back(i);
      held.reset();
      std::optional<LineMap> upper(std::in_place, std::move(banded.first));
      const auto at_x_below = LineMap::filtered_at_x(page, columns[0], columns[1], *upper, x_split);
      upper.reset();
      std::vector<std::vector<std::size_t>> scribbles;
      for (std::size_t size = 1; size <= 6 * region.size() + 8; ++size) scribbles.emplace_back(size, ~std::size_t{0});
      same_map(banded.second, LineMap(page, bands[1]));
      same_map(at_x_below.first, LineMap(page, columns[0]));
      same_map(at_x_below.second, LineMap(page, columns[1]));
    }
    // A part of a filtered map filtered again, its lines in region order
    // never laid out: the maps of the cuts below a cut, at an x or not.
    const LineMap middle =
        at_x ? LineMap::filtered_at_x(page, parts[0], parent, 1, split) : LineMap(page, parts[0], parent, side, 1);
    const bool again_at_x = round % 2 == 0;
    const float again = split_of(parts[0]);
    std::vector<std::size_t> quarters[2];
    for (const std::size_t i : parts[0]) {
      side[i] = again_at_x ? (spans[i].bbox.x < again ? 1 : 2) : (rng.chance(50) ? 1 : 2);
      quarters[side[i] - 1].push_back(i);
    }
    const auto below = again_at_x ? LineMap::filtered_at_x(page, quarters[0], quarters[1], middle, again)
                                  : LineMap::filtered_parts(page, quarters[0], quarters[1], middle, side);
    same_map(below.first, LineMap(page, quarters[0]));
    same_map(below.second, LineMap(page, quarters[1]));
  }
}

// Chains of cuts as deep as the partition goes, each parent released once
// its parts are filtered: a band cut by sides that splits one line each
// time (its spans a fraction apart, under one key), with cuts at an x
// taken off the chain never, every third level or every level. Every map
// left reads what a built one does, and keeps alive no more copied lines
// than its own spans.
TEST(XYCutDifferential, DeepChainsOfFilteredMapsOutliveTheirParents) {
  constexpr int kRows = 64;
  std::vector<TextSpan> spans;
  for (int r = 0; r < kRows; ++r)
    for (int j = 0; j < 6; ++j)
      spans.push_back(testing::make_span({"w", 20.0f + 60.0f * static_cast<float>(j),
                                          700.0f - 10.0f * static_cast<float>(r) + (j % 2 != 0 ? 0.3f : 0.0f),
                                          40.0f, 8.0f}));
  const XYCutPage page(spans);
  for (const int x_every : {0, 3, 1}) {
    // The parts' lists outlive their maps; moving a list keeps its spans.
    std::vector<std::vector<std::size_t>> lists;
    std::vector<std::pair<LineMap, std::size_t>> kept;
    lists.emplace_back(spans.size());
    std::iota(lists.back().begin(), lists.back().end(), std::size_t{0});
    std::optional<LineMap> chain(std::in_place, page, lists.back());
    std::size_t chain_list = 0;
    const auto keep = [&](LineMap map, std::vector<std::size_t> part) {
      lists.push_back(std::move(part));
      kept.emplace_back(std::move(map), lists.size() - 1);
    };
    for (int r = 0; r + 1 < kRows; ++r) {
      // The upper band takes row r's raised spans and the rows above.
      const std::vector<std::size_t> region = lists[chain_list];
      const float y_split = 700.0f - 10.0f * static_cast<float>(r) + 0.2f;
      std::vector<std::uint8_t> side(spans.size(), 0);
      std::vector<std::size_t> bands[2];
      for (const std::size_t i : region) {
        side[i] = spans[i].bbox.y >= y_split ? 1 : 2;
        bands[side[i] - 1].push_back(i);
      }
      auto parts = LineMap::filtered_parts(page, bands[0], bands[1], *chain, side);
      keep(std::move(parts.first), std::move(bands[0]));
      lists.push_back(std::move(bands[1]));
      chain_list = lists.size() - 1;
      chain.emplace(std::move(parts.second));
      ASSERT_LE(chain->copies_held(), chain->span_count()) << x_every << " " << r;
      if (x_every == 0 || r % x_every != 0) continue;
      const float x_split = 10.0f + 60.0f * static_cast<float>(1 + r % 5);
      std::vector<std::size_t> columns[2];
      for (const std::size_t i : lists[chain_list]) columns[spans[i].bbox.x < x_split ? 0 : 1].push_back(i);
      auto cut = LineMap::filtered_at_x(page, columns[0], columns[1], *chain, x_split);
      keep(std::move(cut.first), std::move(columns[0]));
      keep(std::move(cut.second), std::move(columns[1]));
    }
    chain.reset();
    std::vector<std::vector<std::size_t>> scribbles;
    for (std::size_t size = 1; size <= 8 * spans.size(); size += 7) scribbles.emplace_back(size, ~std::size_t{0});
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const LineMap& map = kept[k].first;
      expect_same_map(map, LineMap(page, lists[kept[k].second]), static_cast<int>(k), &page);
      ASSERT_LE(map.copies_held(), map.span_count()) << x_every << " " << k;
    }
  }
}

// A column cut hands on its parts' extents from its side bounds, and the
// splits at an x or a y take them as they list the parts: bit for bit
// region_extent of each part (and for a split at a y its
// region_vertical_extent), odd values, duplicates and any region order
// included.
TEST(XYCutDifferential, CutPartsCarryTheirOwnExtents) {
  RandomPages rng(37);
  std::size_t cuts = 0;
  const auto same_extents = [&](const XYCutPage& page, const RegionCut& cut) {
    if (!cut.extents) return false;
    const RegionExtent parts[] = {region_extent(page, cut.first), region_extent(page, cut.second)};
    const RegionExtent handed[] = {cut.extents->first, cut.extents->second};
    for (int p = 0; p < 2; ++p)
      if (!same_float(handed[p].x_min, parts[p].x_min) || !same_float(handed[p].width, parts[p].width)) return false;
    return true;
  };
  for (int round = 0; round < 3000; ++round) {
    const auto spans = rng.page(4 + rng.below(round < 2900 ? 60 : 400), round % 2 == 0 ? 10 : 0);
    XYCutPage page(spans);
    std::vector<std::size_t> region;
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (!rng.chance(15)) region.push_back(i);
    if (rng.chance(30)) std::reverse(region.begin(), region.end());
    if (const auto cut = xycut_horizontal_cut(XYCutParameters{}, page, region)) {
      ++cuts;
      ASSERT_TRUE(same_extents(page, *cut)) << round;
    }
    const TextSpan& at = spans[rng.below(spans.size())];
    ASSERT_TRUE(same_extents(page, split_by_x(page, region, at.bbox.x))) << round;
    const RegionCut bands = split_by_y(page, region, at.bbox.y);
    ASSERT_TRUE(same_extents(page, bands)) << round;
    // A band split's parts go on to band cuts: it takes their heights too.
    ASSERT_TRUE(bands.heights) << round;
    const VerticalExtent heights[] = {region_vertical_extent(page, bands.first),
                                      region_vertical_extent(page, bands.second)};
    const VerticalExtent handed[] = {bands.heights->first, bands.heights->second};
    for (int p = 0; p < 2; ++p) {
      ASSERT_TRUE(same_float(handed[p].y_min, heights[p].y_min)) << round;
      ASSERT_TRUE(same_float(handed[p].y_max, heights[p].y_max)) << round;
    }
  }
  EXPECT_GT(cuts, 50u);
}

// Every region of one to five spans drawn from boxes whose least y or
// greatest top ties +0 against -0: a region's heights, and those a band
// split hands its parts, keep the first of the tied zeros in region order,
// at an even place or an odd one, as the running bounds do.
TEST(XYCutDifferential, HeightsKeepTheFirstOfTiedZeros) {
  const struct {
    float y, height;
  } boxes[] = {{0.0f, 0.0f}, {-0.0f, -0.0f}, {0.0f, 1}, {-0.0f, 1}, {-1, 1}, {2, -2}};
  constexpr std::size_t kKinds = std::size(boxes);
  const auto literal = [](const std::vector<TextSpan>& spans, std::span<const std::size_t> listed) {
    VerticalExtent heights{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const std::size_t i : listed) {
      heights.y_min = least_of(heights.y_min, spans[i].bbox.y);
      heights.y_max = greatest_of(heights.y_max, spans[i].bbox.y + spans[i].bbox.height);
    }
    return heights;
  };
  const auto same = [](const VerticalExtent& a, const VerticalExtent& b) {
    return same_float(a.y_min, b.y_min) && same_float(a.y_max, b.y_max);
  };
  for (std::size_t n = 1; n <= 5; ++n) {
    std::size_t regions = 1;
    for (std::size_t k = 0; k < n; ++k) regions *= kKinds;
    for (std::size_t code = 0; code < regions; ++code) {
      std::vector<TextSpan> spans;
      for (std::size_t k = 0, c = code; k < n; ++k, c /= kKinds)
        spans.push_back(testing::text_span(2, 10, boxes[c % kKinds].y, 8, boxes[c % kKinds].height));
      XYCutPage page(spans);
      std::vector<std::size_t> region(n);
      std::iota(region.begin(), region.end(), std::size_t{0});
      ASSERT_TRUE(same(region_vertical_extent(page, region), literal(spans, region))) << n << " " << code;
      const RegionCut bands = split_by_y(page, region, 0.5f);
      ASSERT_TRUE(bands.heights) << n << " " << code;
      ASSERT_TRUE(same(bands.heights->first, literal(spans, bands.first))) << n << " " << code;
      ASSERT_TRUE(same(bands.heights->second, literal(spans, bands.second))) << n << " " << code;
    }
  }
}

// Columns of words at odd offsets, now and then a title across several of
// them, a wide word, one without a width, or a value from salt().
std::vector<TextSpan> column_rows(RandomPages& rng, std::size_t n) {
  std::vector<TextSpan> spans;
  const std::size_t columns = 2 + rng.below(7);
  const float pitch = rng.uniform(45.0f, 140.0f);
  const float left = rng.uniform(-20.0f, 90.0f);
  for (std::size_t i = 0; spans.size() < n; ++i) {
    const std::size_t row = i / columns;
    const std::size_t column = i % columns;
    testing::SpanSpec spec;
    spec.text = std::string(1 + rng.below(9), rng.chance(90) ? 'a' : ' ');
    spec.x = rng.salt(left + pitch * static_cast<float>(column) + rng.pick({0.0f, 0.25f, 0.5f, 3.0f}), 1);
    spec.y = rng.salt(720.0f - 12.0f * static_cast<float>(row) + rng.uniform(-0.3f, 0.3f), 1);
    // A width that is not a number leaves the text end where the
    // characters would reach.
    spec.width = rng.chance(2)   ? testing::kNaN
                 : rng.chance(5) ? pitch * rng.uniform(0.6f, 3.0f)
                                 : rng.salt(rng.uniform(5.0f, 0.8f * pitch), 1);
    spec.height = rng.salt(rng.pick({10.0f, 10.0f, 4.0f, 12.0f}), 1);
    spans.push_back(testing::make_span(spec));
  }
  return spans;
}

// A column cut hands its left part the ranges of its own profile that fall
// on the part's cells: the part's cut from them is the cut from its spans,
// down a chain of left parts, and charges the page as much.
TEST(XYCutDifferential, HandedColumnRangesCutAsThePartsOwnSpans) {
  RandomPages rng(53);
  std::size_t handed = 0;
  const auto same_cut = [](const std::optional<RegionCut>& a, const std::optional<RegionCut>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return std::equal(a->first.begin(), a->first.end(), b->first.begin(), b->first.end()) &&
           std::equal(a->second.begin(), a->second.end(), b->second.begin(), b->second.end()) &&
           a->split_x.has_value() && b->split_x.has_value() && same_float(*a->split_x, *b->split_x) &&
           a->first_columns.has_value() == b->first_columns.has_value();
  };
  for (int round = 0; round < 3000; ++round) {
    const auto spans = round % 3 == 0 ? rng.page(8 + rng.below(120), round % 6 == 0 ? 10 : 0)
                                      : column_rows(rng, 8 + rng.below(round < 2950 ? 150 : 1500));
    // A tight budget now and then, which a part's charge may exhaust.
    const std::uint64_t budget = rng.chance(15) ? 200 + rng.below(4000) : limits::kXYCutProjectionCellBudget;
    XYCutPage handing(spans, budget);
    XYCutPage own(spans, budget);
    // Whole pages in page order, and now and then a part of one or one
    // read backwards: the parts list their ranges in region order too.
    std::vector<std::size_t> region = testing::all_of(spans);
    if (round % 4 == 1) std::erase_if(region, [&](std::size_t) { return rng.chance(20); });
    if (round % 4 >= 2) std::reverse(region.begin(), region.end());
    auto parent = xycut_horizontal_cut(XYCutParameters{}, handing, region);
    auto parent_own = xycut_horizontal_cut(XYCutParameters{}, own, region);
    ASSERT_TRUE(same_cut(parent, parent_own)) << round;
    for (int level = 0; level < 4 && parent && parent->first_columns; ++level) {
      ++handed;
      const std::vector<std::size_t> part(parent->first.begin(), parent->first.end());
      const RegionExtent extent = parent->extents->first;
      auto child = xycut_horizontal_cut(XYCutParameters{}, handing, part, extent, &*parent->first_columns);
      auto child_own = xycut_horizontal_cut(XYCutParameters{}, own, part, extent);
      ASSERT_TRUE(same_cut(child, child_own)) << round << " " << level;
      ASSERT_EQ(handing.budget_left(), own.budget_left()) << round << " " << level;
      ASSERT_EQ(handing.spent(), own.spent()) << round << " " << level;
      parent = std::move(child);
    }
  }
  EXPECT_GT(handed, 100u);
}

// A left part is handed its parent's ranges only while every text end in
// it is bounded by its right edge: a span without a width (its text end
// where its characters would reach) stops the hand-over, whether its text
// reaches past the part's edge or not. Either way the part cuts and
// charges as from its own spans.
TEST(XYCutDifferential, HandedColumnRangesNeedBoundedTextEnds) {
  struct Case {
    const char* name;
    float width;       // of the left part's last span
    const char* text;  // its text, whose characters reach 4.5 units each
    bool handed;
  };
  const Case cases[] = {
      {"no width, text past the edge", testing::kNaN, "abcdefghij", false},
      {"no width, text inside", testing::kNaN, "ab", false},
      {"a width, text to its edge", 45.0f, "abcdefghij", true},
  };
  for (const Case& c : cases) {
    // Rows enough for the summed search, which keeps the list handed on.
    std::vector<TextSpan> spans;
    for (int row = 0; row < 40; ++row) {
      for (const float x : {0.0f, 80.0f, 200.0f, 280.0f}) {
        testing::SpanSpec spec;
        spec.text = "abcdef";
        spec.x = x;
        spec.y = 700.0f - 12.0f * static_cast<float>(row);
        spec.width = 30.0f;
        spans.push_back(testing::make_span(spec));
      }
    }
    testing::SpanSpec last;
    last.text = c.text;
    last.x = 80.0f;
    last.y = 226.0f;
    last.width = c.width;
    spans.push_back(testing::make_span(last));
    const std::vector<std::size_t> region = testing::all_of(spans);
    XYCutPage handing(spans);
    XYCutPage own(spans);
    auto parent = xycut_horizontal_cut(XYCutParameters{}, handing, region);
    const auto parent_own = xycut_horizontal_cut(XYCutParameters{}, own, region);
    ASSERT_TRUE(parent && parent_own) << c.name;
    ASSERT_EQ(parent->first.size(), 81u) << c.name;
    EXPECT_EQ(parent->first_columns.has_value(), c.handed) << c.name;
    const std::vector<std::size_t> part(parent->first.begin(), parent->first.end());
    const RegionExtent extent = parent->extents->first;
    ColumnRanges* const inherited = parent->first_columns ? &*parent->first_columns : nullptr;
    const auto child = xycut_horizontal_cut(XYCutParameters{}, handing, part, extent, inherited);
    const auto child_own = xycut_horizontal_cut(XYCutParameters{}, own, part, extent);
    ASSERT_EQ(child.has_value(), child_own.has_value()) << c.name;
    if (child) {
      EXPECT_TRUE(std::equal(child->first.begin(), child->first.end(), child_own->first.begin(),
                             child_own->first.end()))
          << c.name;
    }
    EXPECT_EQ(handing.budget_left(), own.budget_left()) << c.name;
  }
}

// The column profile's cells of a value as first written: its ceiling,
// 0 for NaN and anything at most 0, saturated past 2^64.
std::uint64_t literal_cells(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::ceil(v));
}

// Words packed into a few narrow columns, dense enough for the summed
// search, now and then with a value the edges pass over: a NaN x, a NaN
// width whose text end lies where its characters would reach (far off
// with a huge font size), a width or height of zero, below it or NaN, and
// blank or one-letter texts.
std::vector<TextSpan> dense_columns(RandomPages& rng, std::size_t n) {
  std::vector<TextSpan> spans;
  const std::size_t columns = 1 + rng.below(4);
  const float pitch = rng.uniform(30.0f, 90.0f);
  const float left = rng.uniform(-30.0f, 60.0f);
  for (std::size_t i = 0; i < n; ++i) {
    testing::SpanSpec spec;
    spec.text = rng.chance(5) ? std::string(rng.below(2), 'a') : std::string(2 + rng.below(8), 'a');
    spec.x = left + pitch * static_cast<float>(i % columns) + rng.pick({0.0f, 0.25f, 0.5f, 3.0f, 7.7f});
    spec.y = 720.0f - 12.0f * static_cast<float>(i / columns);
    spec.width = rng.uniform(3.0f, 0.9f * pitch);
    spec.height = rng.pick({10.0f, 10.0f, 4.0f, 12.25f});
    spec.font_size = rng.pick({10.0f, 4.0f, 0.5f});
    if (rng.chance(3)) spec.x = testing::kNaN;
    if (rng.chance(3)) spec.width = rng.pick({testing::kNaN, 0.0f, -4.0f, 0.3f});
    if (rng.chance(2)) spec.font_size = rng.pick({1e30f, 3e7f, testing::kNaN});
    if (rng.chance(3)) spec.height = rng.pick({0.0f, -0.0f, -3.0f, testing::kNaN, 3e9f, 1e-40f});
    spans.push_back(testing::make_span(spec));
  }
  return spans;
}

// The column profile of a region is its spans' ranges in region order as
// written span by span, bit for bit, whether worked out four spans at a
// time or one by one: the same list, the same charge, and the gap of the
// cells they add up to. Regions dense and sparse, in any order, odd
// values and far-off edges included.
TEST(XYCutDifferential, ColumnProfileListsEachSpansRange) {
  RandomPages rng(59);
  std::size_t listed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<TextSpan> spans;
    switch (round % 4) {
      case 0:
      case 1: spans = dense_columns(rng, 8 + rng.below(round % 8 == 0 ? 1500 : 300)); break;
      case 2: spans = column_rows(rng, 8 + rng.below(500)); break;
      default: spans = rng.page(8 + rng.below(700), round % 8 == 3 ? 10 : 1); break;
    }
    std::vector<std::size_t> region = testing::all_of(spans);
    if (round % 4 == 1) std::erase_if(region, [&](std::size_t) { return rng.chance(30); });
    if (round % 4 >= 2) std::reverse(region.begin(), region.end());
    if (region.empty()) continue;
    const std::uint64_t budget = rng.chance(10) ? rng.below(3000) : limits::kXYCutProjectionCellBudget;
    XYCutPage page(spans, budget);
    const RegionExtent extent = region_extent(page, region);
    const std::uint64_t size = literal_cells(extent.width);
    if (size > limits::MAX_PROJECTION_SIZE) continue;
    const float wide = 0.55f * max_of(extent.width, 1.0f);
    std::vector<ProfileBuilder::Range> want;
    std::uint64_t cells = 0;
    for (const std::size_t i : region) {
      const TextSpan& s = spans[i];
      const std::uint64_t non_blank = count_text(s.text).non_blank;
      const float right = s.bbox.x + s.bbox.width;
      if (non_blank < 2 || right - s.bbox.x > wide) continue;
      const float end = min_of(estimated_text_end(s, non_blank), right);
      const ProfileBuilder::Range r{literal_cells(s.bbox.x - extent.x_min),
                                    std::min(size, literal_cells(end - extent.x_min)),
                                    (s.bbox.y + s.bbox.height) - s.bbox.y};
      if (r.lo >= r.hi) continue;
      want.push_back(r);
      cells += r.hi - r.lo;
    }
    ProfileBuilder builder(size);
    const bool paid = fill_column_profile(builder, page, region, extent.x_min, wide);
    ASSERT_EQ(paid, size + cells <= budget) << round;
    ASSERT_EQ(page.budget_left(), paid ? budget - size - cells : 0) << round;
    if (!paid) continue;
    std::vector<float> profile(size, 0.0f);
    for (const auto& r : want)
      for (std::uint64_t c = r.lo; c < r.hi; ++c) profile[c] += r.weight;
    const auto gap = builder.widest_gap(0.3f, 15.0f);
    const auto literal = find_widest_gap(profile, 0.3f, 15.0f);
    ASSERT_EQ(gap.has_value(), literal.has_value()) << round;
    if (gap) {
      ASSERT_EQ(gap->start, literal->start) << round;
      ASSERT_EQ(gap->end, literal->end) << round;
    }
    // Profiles filled without a list hand none on.
    const auto list = builder.take_listed(size);
    if (!list) continue;
    ++listed;
    const auto got = list->ranges();
    ASSERT_EQ(got.size(), want.size()) << round;
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].lo, want[k].lo) << round << " " << k;
      ASSERT_EQ(got[k].hi, want[k].hi) << round << " " << k;
      ASSERT_TRUE(same_float(got[k].weight, want[k].weight)) << round << " " << k;
    }
  }
  EXPECT_GT(listed, 1000u);
}

// One odd span among ordinary ones, in each place of a block of four and
// past the last whole block, lists the range written span by span and
// charges as listing does, exactly paid for or one cell short: starts and
// text ends at, below, just past and far past the profile's ends (NaN and
// infinite ones too), starts past 2^23 cells, and heights of 0, -0, below
// 0, NaN, infinite, tiny and huge. The size is given apart from the spans,
// so some ends are clamped to it.
TEST(XYCutDifferential, ColumnProfileOddSpansListAsWritten) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Odd {
    float x;
    float width;
    float height;
    float font_size;
  };
  const Odd odds[] = {
      {0.0f, 5.0f, 10.0f, 10.0f},    {-0.0f, 5.0f, 10.0f, 10.0f},     {-0.5f, 5.0f, 10.0f, 10.0f},
      {-30.0f, 5.0f, 10.0f, 10.0f},  {40.0f, 8.0f, 10.0f, 10.0f},     {39.5f, 0.5f, 10.0f, 10.0f},
      {47.0f, 30.0f, 10.0f, 10.0f},  {1e7f, 5.0f, 10.0f, 10.0f},      {3.0f, 1e8f, 10.0f, 10.0f},
      {3.0f, inf, 10.0f, inf},       {testing::kNaN, 5.0f, 10.0f, 10.0f}, {3.0f, testing::kNaN, 10.0f, 10.0f},
      {3.0f, -6.0f, 10.0f, 10.0f},   {3.0f, 0.0f, 10.0f, 10.0f},      {3.0f, 5.0f, 0.0f, 10.0f},
      {3.0f, 5.0f, -0.0f, 10.0f},    {3.0f, 5.0f, -2.0f, 10.0f},      {3.0f, 5.0f, testing::kNaN, 10.0f},
      {3.0f, 5.0f, inf, 10.0f},      {3.0f, 5.0f, 1e-40f, 10.0f},     {3.0f, 5.0f, 3e38f, 10.0f},
      {3.0f, 5.0f, 10.0f, testing::kNaN}, {-inf, 5.0f, 10.0f, 10.0f}, {inf, 5.0f, 10.0f, 10.0f},
  };
  const float x_min = 0.0f;
  const std::uint64_t size = 40;
  std::size_t odd_listed = 0;
  for (const Odd& odd : odds) {
    for (const std::size_t count : {std::size_t{36}, std::size_t{37}, std::size_t{38}, std::size_t{39}}) {
      for (std::size_t at = 0; at < count; at += at < 8 ? 1 : count - 9) {
        std::vector<TextSpan> spans;
        for (std::size_t k = 0; k < count; ++k) {
          testing::SpanSpec spec;
          spec.text = "abcd";
          spec.x = static_cast<float>(k % 5) * 7.0f + 0.25f * static_cast<float>(k % 3);
          spec.y = 700.0f - 12.0f * static_cast<float>(k / 5);
          spec.width = 5.0f + static_cast<float>(k % 4);
          if (k == at) {
            spec.x = odd.x;
            spec.width = odd.width;
            spec.height = odd.height;
            spec.font_size = odd.font_size;
          }
          spans.push_back(testing::make_span(spec));
        }
        const std::vector<std::size_t> region = testing::all_of(spans);
        // Everything as wide as it may be, or the narrow spans alone.
        for (const float wide : {inf, 6.5f}) {
          std::vector<ProfileBuilder::Range> want;
          std::uint64_t cells = 0;
          for (const TextSpan& s : spans) {
            const std::uint64_t non_blank = count_text(s.text).non_blank;
            const float right = s.bbox.x + s.bbox.width;
            if (non_blank < 2 || right - s.bbox.x > wide) continue;
            const float end = min_of(estimated_text_end(s, non_blank), right);
            const ProfileBuilder::Range r{literal_cells(s.bbox.x - x_min), std::min(size, literal_cells(end - x_min)),
                                          (s.bbox.y + s.bbox.height) - s.bbox.y};
            if (r.lo >= r.hi) continue;
            want.push_back(r);
            cells += r.hi - r.lo;
          }
          for (const std::uint64_t budget : {size + cells, size + cells - 1}) {
            const auto where = ::testing::Message() << odd.x << " " << odd.width << " " << odd.height << " "
                                                    << odd.font_size << " " << count << " " << at << " " << wide
                                                    << " " << budget;
            XYCutPage page(spans, budget);
            ProfileBuilder builder(size);
            const bool paid = fill_column_profile(builder, page, region, x_min, wide);
            ASSERT_EQ(paid, budget == size + cells) << where;
            ASSERT_EQ(page.budget_left(), 0u) << where;
            ASSERT_EQ(page.spent(), !paid) << where;
            if (!paid) continue;
            std::vector<float> profile(size, 0.0f);
            for (const auto& r : want)
              for (std::uint64_t c = r.lo; c < r.hi; ++c) profile[c] += r.weight;
            const auto gap = builder.widest_gap(0.3f, 4.0f);
            const auto literal = find_widest_gap(profile, 0.3f, 4.0f);
            ASSERT_EQ(gap.has_value(), literal.has_value()) << where;
            if (gap) {
              ASSERT_EQ(gap->start, literal->start) << where;
              ASSERT_EQ(gap->end, literal->end) << where;
            }
            const auto list = builder.take_listed(size);
            ASSERT_TRUE(list.has_value()) << where;
            const auto got = list->ranges();
            ASSERT_EQ(got.size(), want.size()) << where;
            for (std::size_t k = 0; k < got.size(); ++k) {
              ASSERT_EQ(got[k].lo, want[k].lo) << where << " " << k;
              ASSERT_EQ(got[k].hi, want[k].hi) << where << " " << k;
              ASSERT_TRUE(same_float(got[k].weight, want[k].weight)) << where << " " << k;
            }
            odd_listed += want.size() == count;
          }
        }
      }
    }
  }
  // Most odd spans list a range of their own.
  EXPECT_GT(odd_listed, 100u);
}

// Lines are counted out by key when the keys span few values and sorted
// otherwise: both give the keys ascending, region order within a line.
// A line's least x is the running least from +inf over it in region
// order, bit for bit, also where -0 and +0 tie for it.
TEST(XYCutDifferential, BuiltLineMapGroupsByKeyInRegionOrder) {
  RandomPages rng(31);
  std::size_t counted = 0;
  std::size_t sorted = 0;
  std::size_t zero_ties = 0;
  for (int round = 0; round < 2000; ++round) {
    auto spans = rng.page(rng.below(round < 1900 ? 60 : 600), round % 3 == 0 ? 10 : 0);
    // Baselines spread far apart: more key values than a count table takes.
    if (round % 3 == 1)
      for (TextSpan& s : spans) s.bbox.y *= 97.0f;
    const XYCutPage page(spans);
    std::vector<std::size_t> region;
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (!rng.chance(20)) region.push_back(i);
    if (rng.chance(30)) std::reverse(region.begin(), region.end());
    std::vector<std::size_t> literal = region;
    std::stable_sort(literal.begin(), literal.end(),
                     [&](std::size_t a, std::size_t b) { return line_key(spans[a].bbox.y) < line_key(spans[b].bbox.y); });
    const LineMap lines(page, region);
    std::size_t k = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      for (const std::size_t i : lines.line(line)) {
        ASSERT_LT(k, literal.size()) << round;
        ASSERT_EQ(i, literal[k]) << round;
        ASSERT_EQ(lines.key(line), line_key(spans[i].bbox.y)) << round;
        ++k;
      }
      if (line > 0) ASSERT_LT(lines.key(line - 1), lines.key(line)) << round;
      // By x: NaN last, equal x (-0 and +0 too) in region order.
      std::vector<std::size_t> by_x(lines.line(line).begin(), lines.line(line).end());
      std::stable_sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
        return platform::f32_nan_greatest_rank(spans[a].bbox.x) < platform::f32_nan_greatest_rank(spans[b].bbox.x);
      });
      const auto listed = lines.line_by_x(line);
      ASSERT_TRUE(std::equal(listed.begin(), listed.end(), by_x.begin(), by_x.end())) << round << " " << line;
      float least = std::numeric_limits<float>::infinity();
      bool negative_zero = false;
      bool positive_zero = false;
      for (const std::size_t i : lines.line(line)) {
        least = least_of(least, spans[i].bbox.x);
        if (spans[i].bbox.x == 0.0f) (std::signbit(spans[i].bbox.x) ? negative_zero : positive_zero) = true;
      }
      ASSERT_TRUE(same_float(lines.least_x(page, line), least)) << round << " " << line;
      if (least == 0.0f && negative_zero && positive_zero) ++zero_ties;
    }
    ASSERT_EQ(k, literal.size()) << round;
    // The extent is taken in the pass that reads the keys: the same bits.
    const RegionExtent extent = region_extent(page, region);
    ASSERT_TRUE(same_float(lines.extent().x_min, extent.x_min)) << round;
    ASSERT_TRUE(same_float(lines.extent().width, extent.width)) << round;
    // The whole page's map, from the keys and bounds the page took, is the
    // one of its spans listed in page order.
    std::vector<std::size_t> all(spans.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    expect_same_map(LineMap(page), LineMap(page, all), round);
    // The heights the band cut takes: the page's own for the page's map,
    // the region's walked in region order for any other, -0 and NaN as the
    // running bounds leave them.
    const auto same_heights = [&](const VerticalExtent& a, float y_min, float y_max) {
      return same_float(a.y_min, y_min) && same_float(a.y_max, y_max);
    };
    const auto literal_heights = [&](std::span<const std::size_t> listed) {
      float y_min = std::numeric_limits<float>::infinity();
      float y_max = -y_min;
      for (const std::size_t i : listed) {
        y_min = least_of(y_min, spans[i].bbox.y);
        y_max = greatest_of(y_max, spans[i].bbox.y + spans[i].bbox.height);
      }
      return std::pair(y_min, y_max);
    };
    const auto [page_low, page_high] = literal_heights(all);
    ASSERT_TRUE(same_heights(region_vertical_extent(page, all, LineMap(page)), page_low, page_high)) << round;
    ASSERT_TRUE(same_heights(region_vertical_extent(page, all, LineMap(page, all)), page_low, page_high)) << round;
    const auto [region_low, region_high] = literal_heights(region);
    ASSERT_TRUE(same_heights(region_vertical_extent(page, region, lines), region_low, region_high)) << round;
    if (region.empty()) continue;
    const auto [low, high] = std::minmax_element(region.begin(), region.end(), [&](std::size_t a, std::size_t b) {
      return line_key(spans[a].bbox.y) < line_key(spans[b].bbox.y);
    });
    const auto range = static_cast<std::int64_t>(line_key(spans[*high].bbox.y)) - line_key(spans[*low].bbox.y);
    ++(range <= 4 * static_cast<std::int64_t>(region.size()) ? counted : sorted);
  }
  // Both ways are taken often.
  EXPECT_GT(counted, 300u);
  EXPECT_GT(sorted, 300u);
  EXPECT_GT(zero_ties, 0u);
}

// Positions by key are the stable sort of the positions by key, whether
// the keys are counted out (few values, runs, one key, keys at the top of
// the range) or sorted (values far apart).
TEST(XYCutDifferential, PositionsByKeyMatchTheStableSort) {
  RandomPages rng(41);
  for (int round = 0; round < 1500; ++round) {
    const std::size_t n = rng.below(round < 1400 ? 40 : 500);
    constexpr std::uint32_t kSpreads[] = {0, 3, 50, 100000};
    const std::uint32_t spread = kSpreads[rng.below(std::size(kSpreads))];
    const std::uint32_t base = round % 4 == 0 ? 0xFFFF'FFFFu - spread : static_cast<std::uint32_t>(rng.below(1000));
    std::vector<std::uint32_t> keys;
    for (std::size_t k = 0; k < n; ++k) {
      // Runs of one key, as a line's spans come, between single keys.
      const std::uint32_t key = base + static_cast<std::uint32_t>(rng.below(spread + 1));
      keys.insert(keys.end(), rng.chance(30) ? 1 + rng.below(4) : std::size_t{1}, key);
    }
    std::vector<std::uint32_t> literal(keys.size());
    std::iota(literal.begin(), literal.end(), 0u);
    std::stable_sort(literal.begin(), literal.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    const Positions by_key = positions_by_key(keys);
    ASSERT_EQ(std::vector<std::uint32_t>(by_key.begin(), by_key.end()), literal) << round;
  }
}

// A leaf that is the whole page in page order takes the whole-page line
// order; any other region, and a list reused from a larger leaf, the
// listed one.
TEST(XYCutDifferential, LeafOrderMatchesTheListedSort) {
  RandomPages rng(37);
  std::vector<std::size_t> reused;
  for (int round = 0; round < 1500; ++round) {
    const auto spans = rng.page(rng.below(round < 1400 ? 60 : 600), round % 2 == 0 ? 10 : 0);
    const XYCutPage page(spans);
    std::vector<std::size_t> all(spans.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    std::vector<std::size_t> region = all;
    if (round % 3 == 1 && !region.empty())
      region.erase(region.begin() + static_cast<std::ptrdiff_t>(rng.below(region.size())));
    if (round % 3 == 2) std::reverse(region.begin(), region.end());
    const std::vector<std::size_t> listed = region.size() <= 1 ? region : sort_by_line_keys(spans, region);
    ASSERT_EQ(xycut_leaf_order(page, region), listed) << round;
    xycut_leaf_order(page, region, reused);
    ASSERT_EQ(reused, listed) << round;
  }
}

// The records of a page are its blocks in order, each span at its first
// place, numbered by block; pages with stacked bold headings take the
// path that merges them.
TEST(XYCutDifferential, RecordsFollowTheBlocks) {
  RandomPages rng(41);
  std::size_t with_headings = 0;
  for (int round = 0; round < 1500; ++round) {
    auto spans = rng.page(rng.below(round < 1400 ? 60 : 600), round % 2 == 0 ? 10 : 0);
    if (round % 4 == 3) {
      for (TextSpan& s : spans)
        if (rng.chance(20)) s.font_weight = FontWeight::Bold;
    }
    for (std::size_t i = 0; i < spans.size(); ++i) spans[i].sequence = i;
    const XYCutParameters params;
    if (!find_heading_groups(spans).empty()) ++with_headings;
    const auto blocks = order_text_blocks(params, spans);
    std::vector<std::uint8_t> taken(spans.size(), 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;  // (sequence, block)
    for (std::size_t b = 0; b < blocks.size(); ++b)
      for (const TextSpan& s : blocks[b])
        if (taken[s.sequence]++ == 0) expected.emplace_back(s.sequence, b);
    const auto records = order_by_xycut(params, spans);
    ASSERT_EQ(records.size(), expected.size()) << round;
    for (std::size_t k = 0; k < records.size(); ++k) {
      ASSERT_EQ(records[k].span.sequence, expected[k].first) << round;
      ASSERT_EQ(records[k].group, std::optional<std::uint64_t>(expected[k].second)) << round;
      ASSERT_EQ(records[k].order, k) << round;
    }
  }
  EXPECT_GT(with_headings, 20u);
}

}  // namespace
}  // namespace pdf_kolim::xycut
