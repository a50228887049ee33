// Column and row bands, the cell grid, its plausibility, and row counting.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "span_builders.h"
#include "structure/position_counts.h"
#include "platform/float_order.h"
#include "structure/span_bands.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

SpanBand band_at(float centre) { return SpanBand{{}, centre, centre, centre}; }

std::vector<SpanBand> bands_at(std::vector<float> centres) {
  std::vector<SpanBand> out;
  for (float c : centres) out.push_back(band_at(c));
  return out;
}

TEST(TableBands, ColumnsClusterByLeftEdgeThenMerge) {
  const std::vector<TextSpan> spans = {at("a", 100, 0), at("b", 110, 20), at("c", 130, 40)};
  const auto bands = cluster_columns(spans, 15, 0);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_FLOAT_EQ(bands[0].centre, 105);
  EXPECT_FLOAT_EQ(bands[0].min_centre, 100);
  EXPECT_FLOAT_EQ(bands[0].max_centre, 110);
  EXPECT_FLOAT_EQ(bands[1].centre, 130);
  // 20 pt apart merge at a distance of 25; 40 pt apart with overlapping
  // left-edge ranges merge too.
  EXPECT_EQ(cluster_columns(std::vector<TextSpan>{at("a", 0, 0), at("b", 20, 0)}, 5, 25).size(), 1u);
  EXPECT_EQ(cluster_columns(std::vector<TextSpan>{at("a", 0, 0), at("b", 40, 0)}, 5, 25).size(), 2u);
}

TEST(TableBands, EvenlySpacedColumns) {
  EXPECT_TRUE(columns_evenly_spaced(bands_at({0, 50, 100, 150, 200, 290})));  // 50, 50, 50, 50, 90
  EXPECT_FALSE(columns_evenly_spaced(bands_at({0, 50, 100, 150})));           // four bands
  EXPECT_FALSE(columns_evenly_spaced(bands_at({0, 50, 100, 300, 310, 500})));
  EXPECT_FALSE(columns_evenly_spaced(bands_at({0, 0, 0, 0, 0})));
}

// The bands' centres, bit for bit, NaN included.
std::vector<std::uint32_t> centre_bits(std::span<const float> centres) {
  std::vector<std::uint32_t> out;
  for (float c : centres) out.push_back(std::bit_cast<std::uint32_t>(c));
  return out;
}

// The centres made without member lists are those of the bands, also
// where a supported position is nearest to no span's left edge and its
// band is dropped (the right edges at 300).
TEST(TableBands, EdgeCentresWithoutMembers) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < 3; ++r) {
    spans.push_back(at("a", 50, 20 * static_cast<float>(r), 20));
    spans.push_back(at("b", 100, 20 * static_cast<float>(r), 200));
  }
  const SpanEdgeOrder order = order_span_edges(spans, 2);
  const std::vector<float> positions = supported_edge_positions(order, 5);
  ASSERT_EQ(positions.size(), 4u);  // 50, 70, 100, 300
  const auto bands = edge_bands_at(spans, order, positions);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(centre_bits(edge_band_centres(spans, order, positions)), centre_bits(band_centres(bands)));
  EXPECT_EQ(adapted_merge_distance(std::span<const float>(band_centres(bands)), 25), adapted_merge_distance(bands, 25));
  EXPECT_TRUE(edge_band_centres(spans, order, {}).empty());
  // Positions out of order come out as the bands sort.
  const std::vector<float> shuffled = {300, 100, 50, 70};
  EXPECT_EQ(centre_bits(edge_band_centres(spans, order, shuffled)),
            centre_bits(band_centres(edge_bands_at(spans, order, shuffled))));
  EXPECT_EQ(edge_band_centres(spans, order, shuffled), (std::vector<float>{50, 100}));
}

// Left edges in two groups a gap apart (50 to 58, then on from 58 + gap),
// three lines of two spans each; the members are the spans of the first
// line. Where the split is shown, every merge up to the distance leaves
// those spans in two cells.
TEST(TableBands, MembersSplitByEveryMerge) {
  const auto page = [](float gap, float width) {
    std::vector<TextSpan> spans;
    for (int r = 0; r < 3; ++r) {
      const float y = 100 - 20 * static_cast<float>(r), shift = 4 * static_cast<float>(r);
      spans.push_back(at("a", 50 + shift, y, width));
      spans.push_back(at("b", 58 + gap + shift, y, width));
    }
    return spans;
  };
  const std::vector<std::uint64_t> first_line = {0, 1};
  struct Case {
    float gap;
    float width;
    std::vector<std::uint64_t> members;
    bool shown;
  };
  const Case cases[] = {
      {100, 20, first_line, true},
      {26, 4, first_line, true},    // just wider than the distance
      {24, 4, first_line, false},   // a merge may join the groups
      {100, 20, {0}, false},        // one span is in one cell
      {100, 180, first_line, false},  // wide spans: both centres may lie nearer the right group
  };
  for (const Case& c : cases) {
    const std::vector<TextSpan> spans = page(c.gap, c.width);
    const std::vector<SpanBand> greedy = left_edge_bands(order_left_edges(spans), 5);
    EXPECT_EQ(members_split_by_every_merge(spans, greedy, 25, c.members), c.shown) << c.gap << " " << c.width;
    if (!c.shown) continue;
    for (float d = 0; d <= 25; d += 0.5F) {
      const std::vector<SpanBand> merged = merge_column_bands(greedy, d);
      std::vector<std::size_t> cells;
      for (std::uint64_t m : c.members) {
        const Rect& b = spans[m].bbox;
        cells.push_back(nearest_band(merged, b.x + b.width * 0.5F));
      }
      EXPECT_NE(std::count(cells.begin(), cells.end(), cells.front()), static_cast<long>(cells.size())) << d;
    }
  }
  // A left edge that is not a number, or no finite distance, shows nothing.
  std::vector<TextSpan> spans = page(100, 20);
  const std::vector<SpanBand> greedy = left_edge_bands(order_left_edges(spans), 5);
  EXPECT_FALSE(members_split_by_every_merge(spans, greedy, kNaN, first_line));
  EXPECT_FALSE(members_split_by_every_merge(spans, greedy, kInf, first_line));
  spans.push_back(at("n", kNaN, 40));
  EXPECT_FALSE(members_split_by_every_merge(spans, left_edge_bands(order_left_edges(spans), 5), 25, first_line));
}

TEST(TableBands, EdgesNeedThreeRows) {
  std::vector<TextSpan> two = {at("a", 50, 0), at("b", 50, 20)};
  EXPECT_TRUE(edge_supported_columns(two, 5, 2).empty());
  two.push_back(at("c", 50, 40));
  const auto bands = edge_supported_columns(two, 5, 2);
  ASSERT_FALSE(bands.empty());
  EXPECT_FLOAT_EQ(bands[0].centre, 50);
  EXPECT_EQ(bands[0].span_indices.size(), 3u);
}

TEST(TableBands, RowsTopFirstAndSpansFallIntoNearestCells) {
  const std::vector<TextSpan> spans = {at("a", 0, 0), at("b", 0, 40), at("c", 25, 40), at("d", 100, 1)};
  const auto rows = cluster_rows(spans, 3);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FLOAT_EQ(rows[0].centre, 45);
  const CellGrid grid = build_cell_grid(spans, bands_at({10, 50}), rows);
  // "c" (centre x 30) lies exactly between the centres: the left one wins.
  EXPECT_EQ(grid.cell_span_indices[0][0], (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(grid.cell_span_indices[1][1], (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(nearest_rows(spans, rows), (std::vector<std::size_t>{1, 0, 0, 1}));
  EXPECT_EQ(build_cell_grid(spans, bands_at({10, 50}), rows, nearest_rows(spans, rows)).cell_span_indices,
            grid.cell_span_indices);
}

// A grid of `cols` columns whose rows fill the listed columns.
CellGrid filled(std::size_t cols, std::vector<std::vector<std::size_t>> rows) {
  CellGrid g;
  g.column_bands = bands_at(std::vector<float>(cols, 0));
  for (const auto& row : rows) {
    g.row_bands.push_back(band_at(0));
    std::vector<std::vector<std::uint64_t>> cells(cols);
    for (std::size_t c : row) cells[c].push_back(0);
    g.cell_span_indices.push_back(cells);
  }
  return g;
}

TEST(TableBands, Plausibility) {
  // Filled counts 3, 3, 2, 2: typical 2, share 0.5.
  EXPECT_TRUE(filled(3, {{0, 1, 2}, {0, 1, 2}, {0, 1}, {0, 1}}).is_plausible(4, 0.3F));
  EXPECT_FALSE(filled(3, {{0, 1, 2}, {0, 1, 2}, {0, 1}, {0, 1}}).is_plausible(4, 0.6F));
  EXPECT_FALSE(filled(2, {{0, 1}, {0}}).is_plausible(4, 0.3F));  // three filled cells
  EXPECT_FALSE(CellGrid{}.is_plausible(0, 0));
  // Two unrelated column groups of a 6-column grid; linked by one row.
  EXPECT_FALSE(filled(6, {{0, 1, 2}, {0, 1, 2}, {3, 4, 5}, {3, 4, 5}}).is_plausible(4, 0.3F));
  EXPECT_TRUE(filled(6, {{0, 1, 2}, {1, 2, 3}, {3, 4, 5}, {3, 4, 5}}).is_plausible(4, 0.3F));
}

TEST(TableBands, RowCountingIncludesBandEdges) {
  const std::vector<TextSpan> spans = {at("a", 0, 5), at("b", 0, 25), at("c", 0, 100), at("n", 0, kNaN)};
  std::vector<SpanBand> rows = {SpanBand{{}, 12, 10, 14}, SpanBand{{}, 30, 30, 40}, SpanBand{{}, 30, 28, 40}};
  // Centres 10 (on min_centre), 30 (in both of the overlapping bands: the
  // first wins), 105 and NaN in none.
  EXPECT_EQ(count_band_rows(std::vector<std::uint64_t>{0, 1, 2, 3, 0}, spans, rows),
            (std::vector<std::uint64_t>{0, 1, 0}));
  // Three spans of one row are one distinct row.
  const SpanBand column{{0, 0, 0, 1}, 0, 0, 0};
  EXPECT_TRUE(column_covers_rows(spans, rows, 2, column));
  EXPECT_FALSE(column_covers_rows(spans, rows, 3, column));
}

// The clustering rule as stated: each sorted position joins the first band,
// in creation order, whose centre lies within the tolerance.
std::vector<SpanBand> literal_rows(const std::vector<TextSpan>& spans, float tolerance) {
  std::vector<std::uint64_t> order(spans.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto cy = [&](std::uint64_t i) { return spans[i].bbox.y + spans[i].bbox.height * 0.5F; };
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    return platform::compare_f32_nan_greatest(cy(a), cy(b)) < 0;
  });
  std::vector<SpanBand> bands;
  for (std::uint64_t i : order) {
    const float v = cy(i);
    std::size_t k = 0;
    while (k < bands.size() && !(std::fabs(v - bands[k].centre) < tolerance)) ++k;
    if (k == bands.size()) {
      bands.push_back(SpanBand{{i}, v, v, v});
      continue;
    }
    SpanBand& b = bands[k];
    b.span_indices.push_back(i);
    if (!std::isnan(v)) b.min_centre = std::min(b.min_centre, v), b.max_centre = std::max(b.max_centre, v);
    const float n = static_cast<float>(b.span_indices.size());
    b.centre = v / n + ((n - 1.0F) / n) * b.centre;
  }
  std::stable_sort(bands.begin(), bands.end(), [](const SpanBand& a, const SpanBand& b) {
    return platform::compare_f32_nan_greatest(b.centre, a.centre) < 0;
  });
  return bands;
}

TEST(TableBands, NewestBandClusteringEqualsTheLiteralRule) {
  std::mt19937 rng(39);
  for (int page = 0; page < 1000; ++page) {
    std::uniform_int_distribution<int> count(0, 60), line(0, 40), jitter(-30, 30);
    std::vector<TextSpan> spans;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      const float y = static_cast<float>(line(rng)) * 4.0F + static_cast<float>(jitter(rng)) * 0.1F;
      spans.push_back(at("w", 0, page % 10 == 0 && i == 0 ? kNaN : y, 10, 8));
    }
    const float tolerance = 1.0F + static_cast<float>(page % 5);
    const auto fast = cluster_rows(spans, tolerance);
    const auto slow = literal_rows(spans, tolerance);
    ASSERT_EQ(fast.size(), slow.size()) << page;
    for (std::size_t k = 0; k < fast.size(); ++k) {
      ASSERT_EQ(fast[k].span_indices, slow[k].span_indices) << page;
      if (!std::isnan(slow[k].centre)) {
        ASSERT_EQ(fast[k].centre, slow[k].centre) << page;
      }
    }
  }
}

TEST(TableBands, LongKeyListsSortStablyWithNanLast) {
  // Lists past the comparison-sort length, with both zeros, infinities,
  // NaN, denormals and many repeats; tolerance 0 leaves one band per span,
  // which shows the order ties come in. Every tenth list is mostly NaN, so
  // too few numbers remain for the radix sort. Every third list, of any
  // length, comes in runs of one value (the spans of a line), NaN and both
  // zeros included, which are ordered a run at a time.
  std::mt19937 rng(3939);
  const float specials[] = {0.0F, -0.0F, kInf, -kInf, kNaN, 1e-42F, -1e-42F, 3.0e38F, -7.5F};
  for (int page = 0; page < 300; ++page) {
    std::vector<TextSpan> spans;
    const bool lines = page % 3 == 1;
    const int n = lines ? 1 + static_cast<int>(rng() % 430) : 128 + static_cast<int>(rng() % 300);
    float y = 0;
    for (int i = 0; i < n; ++i) {
      if (lines && i > 0 && rng() % 6 != 0) {
        spans.push_back(at("w", 0, y, 10, 0));
        continue;
      }
      y = page % 10 == 0 && rng() % 4 != 0 ? kNaN
          : rng() % 8 == 0 ? specials[rng() % 9]
                           : static_cast<float>(static_cast<int>(rng() % 400) - 200) * 1.5F;
      spans.push_back(at("w", 0, y, 10, 0));
    }
    for (const float tolerance : {0.0F, 2.0F}) {
      const auto fast = cluster_rows(spans, tolerance);
      const auto slow = literal_rows(spans, tolerance);
      ASSERT_EQ(fast.size(), slow.size()) << page;
      for (std::size_t k = 0; k < fast.size(); ++k) ASSERT_EQ(fast[k].span_indices, slow[k].span_indices) << page;
    }
  }
}

// The edge order merged from the left-edge order is the one sorted whole:
// a right edge meeting a later span's left edge, signed zeros, NaN sides,
// and short lists (a comparison sort) beside long ones (a radix sort).
TEST(TableBands, EdgeOrderFromLeftEdgesMatchesFullSort) {
  const float neg_zero = -0.0F;
  const std::vector<std::vector<TextSpan>> pages = {
      {},
      {at("a", 10, 0, 20, 0), at("b", 30, 0, 5, 0), at("c", 30, 10, 0, 0), at("d", 0, 10, 30, 0)},
      {at("a", neg_zero, 0, 0, 0), at("b", 0, 0, 0, 0), at("c", kNaN, 0, 5, 0), at("d", 5, 0, kNaN, 0)},
      {at("a", kNaN, 0, kNaN, 0), at("b", 1, kNaN, 2, 0), at("c", -kInf, 0, kInf, 0), at("d", 3, 0, -3, 0)},
  };
  std::vector<std::vector<TextSpan>> cases = pages;
  std::mt19937 rng(11);
  for (int n : {60, 300}) {
    std::vector<TextSpan> page;
    for (int i = 0; i < n; ++i) {
      const float x = i % 13 == 0 ? kNaN : static_cast<float>(rng() % 40) * 5.0F;
      const float w = i % 17 == 0 ? kNaN : static_cast<float>(rng() % 8) * 5.0F;
      page.push_back(at("w", x, static_cast<float>(rng() % 30) * 3.0F, w, 0));
    }
    cases.push_back(std::move(page));
  }
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::vector<TextSpan>& spans = cases[c];
    const SpanEdgeOrder whole = order_span_edges(spans, 2.8F);
    const SpanEdgeOrder merged = order_span_edges(spans, 2.8F, order_left_edges(spans));
    EXPECT_EQ(merged.row_of, whole.row_of) << c;
    EXPECT_EQ(merged.row_count, whole.row_count) << c;
    ASSERT_EQ(merged.edges.size(), whole.edges.size()) << c;
    for (std::size_t k = 0; k < whole.edges.size(); ++k) {
      EXPECT_EQ(merged.edges[k].edge, whole.edges[k].edge) << c << " " << k;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(merged.edges[k].x), std::bit_cast<std::uint32_t>(whole.edges[k].x)) << c;
    }
  }
}

// One row's cells equal that row of the whole grid, for a row short enough
// for a scan of the bands and for one long enough for their index.
TEST(TableBands, RowCellsMatchTheGridRow) {
  std::mt19937 rng(5);
  const float odd[] = {kNaN, kInf, -kInf, 1e30F};
  for (const std::size_t per_row : {std::size_t{6}, std::size_t{400}}) {
    std::vector<TextSpan> spans;
    for (std::size_t i = 0; i < 3 * per_row; ++i) {
      const float x = i % 37 == 5 ? odd[i % 4] : static_cast<float>(rng() % 120) * 5.0F;
      spans.push_back(at("w", x, 100.0F * static_cast<float>(i % 3), static_cast<float>(rng() % 30)));
    }
    const auto cols = cluster_columns(spans, 10, 20);
    const auto rows = cluster_rows(spans, 2.8F);
    ASSERT_GE(cols.size(), 3u);
    const std::vector<std::size_t> row_of = nearest_rows(spans, rows);
    const FlatCellGrid grid = build_flat_cell_grid(spans, cols, rows, row_of);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::vector<std::uint64_t> members;
      for (std::size_t i = 0; i < spans.size(); ++i)
        if (row_of[i] == r) members.push_back(i);
      std::vector<std::vector<std::uint64_t>> cells;
      flat_row_cells(spans, cols, members, cells);
      ASSERT_EQ(cells.size(), cols.size());
      for (std::size_t c = 0; c < cols.size(); ++c) {
        const auto expected = grid.cell_span_indices[r][c];
        EXPECT_EQ(cells[c], std::vector<std::uint64_t>(expected.begin(), expected.end())) << per_row << " " << r;
      }
    }
  }
}

TEST(TableBands, HostileBoxesDoNotCrash) {
  std::mt19937 rng(7);
  std::vector<TextSpan> spans;
  const float odd[] = {kNaN, testing::kInf, -testing::kInf, 1e30F, -1e30F};
  for (int i = 0; i < 2000; ++i) {
    std::uniform_real_distribution<float> pos(0, 600);
    spans.push_back(at("x", i % 7 == 0 ? odd[i % 5] : pos(rng), i % 11 == 0 ? odd[(i / 11) % 5] : pos(rng)));
  }
  TableDetectionConfig config;
  const auto cols = cluster_columns(spans, 15, 25, &config);
  const auto rows = cluster_rows(spans, 2.8F);
  // Edge bands from an order made once equal the direct ones, for either tolerance.
  const SpanEdgeOrder order = order_span_edges(spans, 2.8F);
  for (float tolerance : {10.0F, 15.0F}) {
    const auto direct = edge_supported_columns(spans, tolerance, 2.8F);
    const auto ordered = edge_supported_columns(spans, tolerance, order);
    ASSERT_EQ(direct.size(), ordered.size());
    for (std::size_t k = 0; k < direct.size(); ++k) EXPECT_EQ(direct[k].span_indices, ordered[k].span_indices);
    EXPECT_EQ(centre_bits(edge_band_centres(spans, order, supported_edge_positions(order, tolerance))),
              centre_bits(band_centres(ordered)));
    // The same from the left-edge order, and from one of other spans, which
    // is not read.
    const std::vector<float> positions = supported_edge_positions(order, tolerance);
    const std::vector<KeyedSpan> left = order_left_edges(spans);
    const std::vector<KeyedSpan> other(left.begin(), left.begin() + 10);
    for (std::span<const KeyedSpan> given : {std::span<const KeyedSpan>(left), std::span<const KeyedSpan>(other)}) {
      const auto from_left = edge_bands_at(spans, given, positions);
      ASSERT_EQ(from_left.size(), ordered.size());
      EXPECT_EQ(centre_bits(band_centres(from_left)), centre_bits(band_centres(ordered)));
      for (std::size_t k = 0; k < ordered.size(); ++k) {
        EXPECT_EQ(from_left[k].span_indices, ordered[k].span_indices);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(from_left[k].min_centre),
                  std::bit_cast<std::uint32_t>(ordered[k].min_centre));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(from_left[k].max_centre),
                  std::bit_cast<std::uint32_t>(ordered[k].max_centre));
      }
      EXPECT_EQ(centre_bits(edge_band_centres(spans, given, positions)), centre_bits(band_centres(ordered)));
    }
  }
  // Left-edge bands from one kept order likewise.
  const std::vector<KeyedSpan> left = order_left_edges(spans);
  const SpanEdgeOrder merged = order_span_edges(spans, 2.8F, left);
  EXPECT_EQ(merged.row_of, order.row_of);
  ASSERT_EQ(merged.edges.size(), order.edges.size());
  for (std::size_t k = 0; k < order.edges.size(); ++k) ASSERT_EQ(merged.edges[k].edge, order.edges[k].edge) << k;
  for (float tolerance : {0.0F, 10.0F, 15.0F}) {
    const auto direct = left_edge_bands(std::span<const TextSpan>(spans), tolerance);
    const auto ordered = left_edge_bands(left, tolerance);
    ASSERT_EQ(direct.size(), ordered.size());
    for (std::size_t k = 0; k < direct.size(); ++k) EXPECT_EQ(direct[k].span_indices, ordered[k].span_indices);
  }
  const CellGrid grid = build_cell_grid(spans, cols, rows);
  // Rows looked up once and handed in place the spans alike.
  EXPECT_EQ(build_cell_grid(spans, cols, rows, nearest_rows(spans, rows)).cell_span_indices, grid.cell_span_indices);
  std::size_t placed = 0;
  for (const auto& row : grid.cell_span_indices)
    for (const auto& cell : row) placed += cell.size();
  EXPECT_EQ(placed, spans.size());
  (void)grid.is_plausible(4, 0.3F);
}

}  // namespace
}  // namespace pdf_kolim
