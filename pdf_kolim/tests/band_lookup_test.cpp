// The logarithmic band lookups against the plain list scans they replace,
// over random pages with ties, duplicates, overlaps, NaN and infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "span_builders.h"
#include "structure/band_lookup.h"
#include "structure/position_counts.h"
#include "structure/span_bands.h"

namespace pdf_kolim {
namespace {

using testing::kInf;
using testing::kNaN;

// Values drawn from a small grid (so ties and repeats are common), with an
// occasional NaN or infinity.
float random_value(std::mt19937& rng) {
  const int pick = static_cast<int>(rng() % 40);
  if (pick == 0) return kNaN;
  if (pick == 1) return kInf;
  if (pick == 2) return -kInf;
  if (pick == 3) return static_cast<float>(rng() % 1000) * 0.0005F;  // within the key's resolution
  return static_cast<float>(static_cast<int>(rng() % 200) - 20) * 2.5F;
}

std::size_t literal_first_containing(float v, const std::vector<SpanBand>& bands) {
  for (std::size_t r = 0; r < bands.size(); ++r)
    if (bands[r].min_centre <= v && v <= bands[r].max_centre) return r;
  return SIZE_MAX;
}

std::uint64_t literal_row(float v, std::vector<float>& rows, float tolerance) {
  std::size_t r = 0;
  while (r < rows.size() && !(std::fabs(v - rows[r]) < tolerance)) ++r;
  if (r == rows.size()) rows.push_back(v);
  return r;
}

TEST(BandLookup, NearestBandEqualsTheLiteralScanOnRandomPages) {
  std::mt19937 rng(39);
  for (int page = 0; page < 1000; ++page) {
    std::vector<SpanBand> bands;
    const std::size_t n = 1 + rng() % 40;
    for (std::size_t i = 0; i < n; ++i) {
      const float c = random_value(rng);
      bands.push_back(SpanBand{{}, c, c, c});
    }
    const NearestBandIndex index(bands);
    for (int q = 0; q < 60; ++q) {
      const float p = q < 50 ? random_value(rng) : bands[rng() % n].centre + 0.0004F;
      ASSERT_EQ(index.nearest(p), nearest_band(bands, p)) << "page " << page << " position " << p;
    }
  }
}

TEST(BandLookup, FirstContainingBandEqualsTheLiteralScanOnRandomPages) {
  std::mt19937 rng(3939);
  for (int page = 0; page < 1000; ++page) {
    std::vector<SpanBand> bands;
    const std::size_t n = rng() % 30;
    for (std::size_t i = 0; i < n; ++i) {
      float a = random_value(rng), b = random_value(rng);
      if (rng() % 4 != 0 && a > b) std::swap(a, b);  // mostly proper ranges, some empty
      bands.push_back(SpanBand{{}, a, a, b});
    }
    std::vector<float> positions;
    for (int q = 0; q < 50; ++q) positions.push_back(random_value(rng));
    const std::vector<std::size_t> fast = first_containing_bands(positions, bands);
    for (std::size_t q = 0; q < positions.size(); ++q)
      ASSERT_EQ(fast[q], literal_first_containing(positions[q], bands)) << "page " << page << " query " << q;
  }
}

TEST(BandLookup, RowGroupingEqualsTheLiteralScanOnRandomPages) {
  std::mt19937 rng(393939);
  const float tolerances[] = {2.8F, 0.0F, 5.0F, kNaN, 1e30F, 0.001F};
  for (int page = 0; page < 1000; ++page) {
    const float tolerance = tolerances[page % 6];
    RowGrouper fast(tolerance);
    std::vector<float> rows;
    for (int i = 0; i < 80; ++i) {
      const float v = random_value(rng);
      ASSERT_EQ(fast.row_of(v), literal_row(v, rows, tolerance)) << "page " << page << " span " << i;
    }
    EXPECT_EQ(fast.row_count(), rows.size());
  }
}

TEST(BandLookup, NearestTiesGoToTheFirstBandInListOrder) {
  // 10 is as near to 5 as to 15; a later duplicate centre never wins.
  const std::vector<SpanBand> bands = {SpanBand{{}, 15, 15, 15}, SpanBand{{}, 5, 5, 5}, SpanBand{{}, 15, 15, 15}};
  const NearestBandIndex index(bands);
  EXPECT_EQ(index.nearest(10), 0u);
  EXPECT_EQ(index.nearest(6), 1u);
  EXPECT_EQ(index.nearest(kNaN), 0u);
  EXPECT_EQ(NearestBandIndex(std::vector<SpanBand>{}).nearest(3), 0u);
}

TEST(BandLookup, HostileLinesStayFastAndExact) {
  // 100,000 one-span lines, each at its own x: the grid and row counting of
  // as many bands (no wall clock here; the point is equal answers at scale).
  std::vector<TextSpan> spans;
  for (int i = 0; i < 100000; ++i) spans.push_back(testing::at("x", static_cast<float>(i) * 3.0F, static_cast<float>(i) * -12.0F));
  const auto rows = cluster_rows(spans, 2.8F);
  ASSERT_EQ(rows.size(), 100000u);
  const auto columns = edge_supported_columns(spans, 15, 2.8F);
  std::size_t assigned = 0;
  for (const SpanBand& b : columns) assigned += b.span_indices.size();
  EXPECT_EQ(assigned, spans.size());
  const CellGrid grid = build_cell_grid(spans, std::vector<SpanBand>{SpanBand{{}, 0, 0, 0}, SpanBand{{}, 1e6F, 1e6F, 1e6F}}, rows);
  EXPECT_EQ(grid.cell_span_indices[0][1].size() + grid.cell_span_indices[0][0].size(), 1u);
  std::vector<std::uint64_t> all(spans.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  EXPECT_EQ(count_band_rows(all, spans, rows).size(), 100000u);
}

}  // namespace
}  // namespace pdf_kolim
