// The logarithmic band lookups against the plain list scans they replace,
// over random pages with ties, duplicates, overlaps, NaN and infinities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/float_order.h"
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
  // One draw in 40 each gives NaN, plus infinity and minus infinity, and one gives a small value
  // from 0 to 0.4995.
  const int pick = static_cast<int>(rng() % 40);
  if (pick == 0) return kNaN;
  if (pick == 1) return kInf;
  if (pick == 2) return -kInf;
  if (pick == 3) return static_cast<float>(rng() % 1000) * 0.0005F;  // within the key's resolution
  // The cast to int comes before the subtraction so that it can go below zero. The grid runs from
  // -50 to 447.5 in steps of 2.5.
  return static_cast<float>(static_cast<int>(rng() % 200) - 20) * 2.5F;
}

// The first match in list order wins, even if a later band fits more tightly. NaN fails both
// comparisons, so a NaN position or bound matches nothing, and SIZE_MAX reports that no band
// contains the value.
std::size_t literal_first_containing(float v, const std::vector<SpanBand>& bands) {
  for (std::size_t r = 0; r < bands.size(); ++r)
    if (bands[r].min_centre <= v && v <= bands[r].max_centre) return r;
  return SIZE_MAX;
}

// Returns the row of v and adds one if none is near, so it must be called once per position, in
// order. A row keeps its first value: with tolerance 5, 10 opens row 0, 12.5 joins it, and 15
// opens row 1 because the distance 5 is not below 5. The negated test makes NaN open a new row
// each time, as does a repeated infinity, whose difference is NaN.
std::uint64_t literal_row(float v, std::vector<float>& rows, float tolerance) {
  std::size_t r = 0;
  while (r < rows.size() && !(std::fabs(v - rows[r]) < tolerance)) ++r;
  if (r == rows.size()) rows.push_back(v);
  return r;
}

TEST(BandLookup, NearestBandEqualsTheLiteralScanOnRandomPages) {
  // The fixed seed makes each page repeatable, so the page number in a failure message is enough
  // to find the case again.
  std::mt19937 rng(39);
  for (int page = 0; page < 1000; ++page) {
    std::vector<SpanBand> bands;
    // At least one band, because the queries below pick one with rng() % n.
    const std::size_t n = 1 + rng() % 40;
    for (std::size_t i = 0; i < n; ++i) {
      const float c = random_value(rng);
      bands.push_back(SpanBand{{}, c, c, c});
    }
    // Pages also list their bands by centre, up or down, ties included, as
    // the detectors' columns and rows mostly come.
    if (page % 3 != 0)
      std::stable_sort(bands.begin(), bands.end(), [&](const SpanBand& a, const SpanBand& b) {
        // NaN is ordered as the greatest value, which gives the sort a consistent order; a plain <
        // would not with NaN present. A remainder of 1 sorts upwards and 2 downwards.
        const auto order = platform::compare_f32_nan_greatest(a.centre, b.centre);
        return page % 3 == 1 ? order < 0 : order > 0;
      });
    // Built only once the bands have their final order, since list order decides ties and the
    // answers are positions in that list.
    const NearestBandIndex index(bands);
    NearestBandMemo memo(index);  // asked again for repeated positions
    std::vector<float> asked;
    for (int q = 0; q < 60; ++q) {
      // The last ten queries sit just beside a band's centre, closer than the 0.0005 steps of the
      // small values, where a rounded key could pick the wrong neighbour.
      const float p = q < 50 ? random_value(rng) : bands[rng() % n].centre + 0.0004F;
      ASSERT_EQ(index.nearest(p), nearest_band(bands, p)) << "page " << page << " position " << p;
      ASSERT_EQ(memo.nearest(p), nearest_band(bands, p)) << "page " << page << " position " << p;
      asked.push_back(p);
    }
    // A sweep takes positions in ascending order, NaN last, as a sorted edge
    // list gives them; out of order (every other page) it still answers.
    if (page % 2 == 0)
      std::stable_sort(asked.begin(), asked.end(),
                       [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
    // One sweep serves the whole list, so whatever it carries from one position to the next is
    // tested along with the answers.
    NearestBandSweep sweep(index);
    for (const float p : asked)
      ASSERT_EQ(sweep.nearest(p), nearest_band(bands, p)) << "page " << page << " swept position " << p;
  }
}

TEST(BandLookup, FirstContainingBandEqualsTheLiteralScanOnRandomPages) {
  std::mt19937 rng(3939);
  for (int page = 0; page < 1000; ++page) {
    std::vector<SpanBand> bands;
    // May be zero, in which case every query has to give SIZE_MAX.
    const std::size_t n = rng() % 30;
    for (std::size_t i = 0; i < n; ++i) {
      float a = random_value(rng), b = random_value(rng);
      // About a quarter of the draws skip the swap, so a range such as 20 to 10 can remain, which
      // contains nothing. With NaN the comparison is false and the pair stays as drawn.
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

TEST(BandLookup, MemberBandsAnswerAsTheContainingSearch) {
  // Row bands of the spans themselves (the shortcut applies) and bands with
  // random ranges and members (it mostly does not).
  std::mt19937 rng(39393);
  // Six tolerances cycle with the page. The altered bands below appear when page % 3 is 2, so they
  // only meet the tolerances 5 and 0.001.
  const float tolerances[] = {2.8F, 0.0F, 5.0F, kNaN, 1e30F, 0.001F};
  for (int page = 0; page < 1000; ++page) {
    std::vector<TextSpan> spans;
    const std::size_t n = rng() % 60;
    for (std::size_t i = 0; i < n; ++i) {
      const float y = random_value(rng);
      // One span in five gets a random height, which may be negative, infinite or NaN, so its
      // centre may be too.
      spans.push_back(testing::at("s", 0, y, 10, rng() % 5 ? 10.0F : random_value(rng)));
    }
    std::vector<float> centres;
    for (const TextSpan& s : spans) centres.push_back(s.bbox.y + s.bbox.height * 0.5F);
    std::vector<SpanBand> bands = cluster_rows(spans, tolerances[page % 6]);
    if (page % 3 == 2) {
      for (SpanBand& b : bands) {
        b.min_centre = random_value(rng);
        // Half the ranges reach 0 to 19 above their minimum; the others take an unrelated maximum
        // that can lie below it.
        b.max_centre = rng() % 2 ? b.min_centre + static_cast<float>(rng() % 20) : random_value(rng);
        // The index can be n or n + 1, past the last centre, so a member that names no position
        // must be passed over without changing the answer.
        if (n > 0 && rng() % 2) b.span_indices.push_back(rng() % (n + 2));
      }
    }
    ASSERT_EQ(first_containing_member_bands(centres, bands), first_containing_bands(centres, bands))
        << "page " << page;
  }
}

TEST(BandLookup, RowGroupingEqualsTheLiteralScanOnRandomPages) {
  std::mt19937 rng(393939);
  const float tolerances[] = {2.8F, 0.0F, 5.0F, kNaN, 1e30F, 0.001F};
  for (int page = 0; page < 1000; ++page) {
    const float tolerance = tolerances[page % 6];
    // The grouper remembers the rows it has opened, so each page needs a fresh one, just as the
    // literal list starts empty.
    RowGrouper fast(tolerance);
    std::vector<float> rows;
    float v = 0;
    for (int i = 0; i < 80; ++i) {
      if (i == 0 || rng() % 3 != 0) v = random_value(rng);  // else the line's next span: the same position
      // Both sides add to their rows as they answer. One wrong answer would shift the numbers of
      // later rows, so the page stops at the first mismatch.
      ASSERT_EQ(fast.row_of(v), literal_row(v, rows, tolerance)) << "page " << page << " span " << i;
    }
    EXPECT_EQ(fast.row_count(), rows.size());
  }
}

// Edge-supported columns as the rule states them: every scan over all rows,
// clusters and bands.
std::vector<SpanBand> literal_edge_columns(const std::vector<TextSpan>& spans, float ct, float rt) {
  std::vector<float> rows;
  std::vector<std::uint64_t> row_of;
  for (const TextSpan& s : spans) row_of.push_back(literal_row(s.bbox.y + s.bbox.height * 0.5F, rows, rt));
  std::vector<std::pair<float, std::uint64_t>> edges;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // Each span gives its left and its right edge, both tagged with its row, so a column can be
    // supported by text aligned on either side.
    edges.emplace_back(spans[i].bbox.x, row_of[i]);
    edges.emplace_back(spans[i].bbox.x + spans[i].bbox.width, row_of[i]);
  }
  // Stable, so tied edges stay in span order with left before right. The order matters because
  // each edge shifts the mean that the next one is compared with.
  std::stable_sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
    return platform::compare_f32_nan_greatest(a.first, b.first) < 0;
  });
  struct Cluster {
    float x;
    float count;
    std::vector<std::uint64_t> rows;
  };
  std::vector<Cluster> clusters;
  // An edge joins the first cluster whose current mean is within ct, not the nearest one.
  for (const auto& [p, row] : edges) {
    std::size_t c = 0;
    while (c < clusters.size() && !(std::fabs(p - clusters[c].x) < ct)) ++c;
    if (c == clusters.size()) {
      clusters.push_back({p, 1, {row}});
      continue;
    }
    const float k = clusters[c].count;
    // A running mean: from x = 10 with one edge, adding 14 gives 14/2 + 10 × 1/2 = 12, and then 15
    // gives 15/3 + 12 × 2/3 = 13. The results are compared exactly, so rewriting the formula, even
    // to an algebraically equal one, could change the last bits and fail the test.
    clusters[c].x = p / (k + 1.0F) + clusters[c].x * (k / (k + 1.0F));
    clusters[c].count += 1;
    clusters[c].rows.push_back(row);
  }
  std::vector<float> supported;
  for (Cluster& c : clusters) {
    // Support counts distinct rows, not edges, and needs at least three: rows 0, 1, 1, 2 are
    // enough, while 0, 0, 1 are only two. Sorting first is needed because unique removes only
    // adjacent repeats.
    std::sort(c.rows.begin(), c.rows.end());
    c.rows.erase(std::unique(c.rows.begin(), c.rows.end()), c.rows.end());
    if (c.rows.size() > 2) supported.push_back(c.x);
  }
  std::stable_sort(supported.begin(), supported.end(),
                   [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  std::vector<float> merged;
  for (float v : supported) {
    // The merged position is the midpoint with the last result, not a weighted mean. With ct = 15,
    // 100 and 110 become 105, and 118, now 13 away, makes it 111.5.
    if (!merged.empty() && std::fabs(v - merged.back()) < ct) merged.back() = (v + merged.back()) * 0.5F;
    else merged.push_back(v);
  }
  std::vector<SpanBand> bands;
  for (float v : merged) bands.push_back(SpanBand{{}, v, v, v});
  // Without this, the loop below would index into an empty list, since a nearest band is then
  // still reported as 0.
  if (bands.empty()) return bands;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // Spans are assigned by their left edge alone, although right edges helped to form the
    // columns. Every span goes somewhere, however far away its column is.
    SpanBand& b = bands[nearest_band(bands, spans[i].bbox.x)];
    b.span_indices.push_back(i);
    const float x = spans[i].bbox.x;
    if (!std::isnan(x)) {
      // The range starts at the centre and only widens: a band at 100 with left edges 98 and 99
      // ends up as 98 to 100.
      if (std::isnan(b.min_centre) || x < b.min_centre) b.min_centre = x;
      if (std::isnan(b.max_centre) || x > b.max_centre) b.max_centre = x;
    }
  }
  // Only after all spans are placed is it known which bands stayed empty, for instance one
  // supported by right edges alone.
  std::erase_if(bands, [](const SpanBand& b) { return b.span_indices.empty(); });
  std::stable_sort(bands.begin(), bands.end(), [](const SpanBand& a, const SpanBand& b) {
    return platform::compare_f32_nan_greatest(a.centre, b.centre) < 0;
  });
  return bands;
}

// Exact equality, except that two NaNs count as the same; a plain == would call a band with a NaN
// centre different from itself.
bool same_band(const SpanBand& a, const SpanBand& b) {
  const auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return a.span_indices == b.span_indices && same(a.centre, b.centre) && same(a.min_centre, b.min_centre) &&
         same(a.max_centre, b.max_centre);
}

// Gives span indices in ascending order, so the function compared with it must return them in that
// order too.
std::vector<std::uint64_t> zero_members(const std::vector<std::size_t>& row_of) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < row_of.size(); ++i)
    if (row_of[i] == 0) out.push_back(i);
  return out;
}

TEST(BandLookup, RowZeroMembersAreThoseTheRowLookupPlacesThere) {
  // Bands at any centres (falling, tied, out of order, NaN, infinite, a
  // key's resolution apart or far beyond the key's range), and positions
  // on, between and past them.
  std::mt19937 rng(977);
  for (int page = 0; page < 3000; ++page) {
    std::vector<SpanBand> rows;
    const std::size_t bands = rng() % 6;
    for (std::size_t b = 0; b < bands; ++b) {
      // Every seventh page draws from only five centres, 0 to 12 million in steps of 3 million, so
      // large values and exact ties come together.
      const float c = page % 7 == 0 ? static_cast<float>(rng() % 5) * 3e6F : random_value(rng);
      rows.push_back(SpanBand{{}, c, c, c});
    }
    if (page % 2 == 0)
      std::stable_sort(rows.begin(), rows.end(), [](const SpanBand& a, const SpanBand& b) {
        // The swapped arguments sort downwards, which puts NaN first.
        return platform::compare_f32_nan_greatest(b.centre, a.centre) < 0;
      });
    std::vector<TextSpan> spans;
    const std::size_t n = rng() % 40;
    for (std::size_t i = 0; i < n; ++i) {
      float y = random_value(rng);
      if (!rows.empty() && rng() % 3 == 0) {
        const SpanBand& near = rows[rng() % rows.size()];
        // Places the span 0, 0.0004 or 0.0008 to either side of a band, so that rounding to a key
        // can matter.
        y = near.centre + static_cast<float>(static_cast<int>(rng() % 5) - 2) * 0.0004F;
      }
      TextSpan s = testing::at("s", 0, y, 5);
      s.bbox.height = rng() % 4 == 0 ? 0.0F : 2.0F;
      // Moves the box so that its centre stays at the drawn value: a centre of 50 with height 2
      // gives y = 49.
      s.bbox.y = y - 0.5F * s.bbox.height;
      spans.push_back(std::move(s));
    }
    ASSERT_EQ(nearest_row_zero_members(spans, rows), zero_members(nearest_rows(spans, rows))) << "page " << page;
  }
}

TEST(BandLookup, RowZeroMembersOfLinesOfWordsEqualTheLookup) {
  // Lines of words, as table word lists give them: the words of a line
  // share one centre, asked again and again in a row, and lines sit on,
  // beside or between the row bands (falling ones too), zeros of both signs
  // and NaN among them.
  std::mt19937 rng(4242);
  for (int page = 0; page < 2000; ++page) {
    std::vector<SpanBand> rows;
    const std::size_t bands = rng() % 6;
    for (std::size_t b = 0; b < bands; ++b) {
      const float c = random_value(rng);
      rows.push_back(SpanBand{{}, c, c, c});
    }
    if (page % 3 != 0)
      std::stable_sort(rows.begin(), rows.end(), [](const SpanBand& a, const SpanBand& b) {
        return platform::compare_f32_nan_greatest(b.centre, a.centre) < 0;
      });
    std::vector<TextSpan> spans;
    const std::size_t lines = rng() % 12;
    for (std::size_t l = 0; l < lines; ++l) {
      float centre = random_value(rng);
      if (!rows.empty() && rng() % 2 == 0)
        centre = rows[rng() % rows.size()].centre + static_cast<float>(static_cast<int>(rng() % 5) - 2) * 0.0004F;
      // 0.0 and -0.0 compare equal but differ in their bits, so a lookup that reuses or orders
      // answers by bits could part them.
      if (rng() % 10 == 0) centre = rng() % 2 ? 0.0F : -0.0F;
      const float height = rng() % 4 == 0 ? 0.0F : 2.0F;
      // One to six words, placed from right to left. The x values do not affect the rows; the
      // point is the repeated centre.
      for (std::size_t w = 1 + rng() % 6; w > 0; --w) {
        TextSpan s = testing::at("w", static_cast<float>(w) * 30.0F, centre, 5);
        s.bbox.height = height;
        s.bbox.y = centre - 0.5F * height;
        spans.push_back(std::move(s));
      }
    }
    ASSERT_EQ(nearest_row_zero_members(spans, rows), zero_members(nearest_rows(spans, rows))) << "page " << page;
  }
}

TEST(BandLookup, GridsEdgeColumnsAndRowCountsEqualTheLiteralRulesOnRandomPages) {
  std::mt19937 rng(391);
  // Pairs of column and row tolerance. With 0, 0 nothing merges, as no distance is below zero,
  // while 1e30 joins all finite values.
  const float tolerances[][2] = {{15, 2.8F}, {10, 5}, {0, 0}, {1e30F, 1e30F}, {2.5F, 0.001F}};
  for (int page = 0; page < 1000; ++page) {
    std::vector<TextSpan> spans;
    const std::size_t n = rng() % 60;
    for (std::size_t i = 0; i < n; ++i) {
      const float x = random_value(rng), y = random_value(rng);
      const float w = rng() % 10 == 0 ? random_value(rng) : static_cast<float>(rng() % 8) * 5.0F;
      spans.push_back(testing::at("s", x, y, w));
      // The index serves as an identity, so that copied spans can be matched further down without
      // comparing boxes.
      spans.back().sequence = i;
    }
    const auto& [ct, rt] = tolerances[page % 5];
    const auto fast = edge_supported_columns(spans, ct, rt);
    const auto literal = literal_edge_columns(spans, ct, rt);
    ASSERT_EQ(fast.size(), literal.size()) << "page " << page;
    for (std::size_t b = 0; b < fast.size(); ++b) ASSERT_TRUE(same_band(fast[b], literal[b])) << "page " << page;
    const auto columns = cluster_columns(spans, ct, 25);
    const auto rows = cluster_rows(spans, rt);
    const CellGrid grid = build_cell_grid(spans, columns, rows);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const Rect& box = spans[i].bbox;
      const std::size_t c = nearest_band(columns, box.x + box.width * 0.5F);
      const std::size_t r = nearest_band(rows, box.y + box.height * 0.5F);
      // Skips the grid access when either list is empty, because the 0 returned by nearest_band is
      // then no valid index.
      if (columns.empty() || rows.empty()) continue;
      const auto& cell = grid.cell_span_indices[r][c];
      ASSERT_NE(std::find(cell.begin(), cell.end(), i), cell.end()) << "page " << page << " span " << i;
    }
    // The rows looked up along the centre order are those looked up span by
    // span (an order of another length is not used).
    const std::vector<std::size_t> row_of = nearest_rows(spans, rows);
    const std::vector<KeyedSpan> centres = order_row_centres(spans);
    ASSERT_EQ(nearest_rows(spans, rows, centres), row_of) << "page " << page;
    // Half of the order does not cover every span, so the result must still be the full one;
    // taking it as it is would leave spans without a row.
    ASSERT_EQ(nearest_rows(spans, rows, std::span(centres).first(centres.size() / 2)), row_of) << "page " << page;
    ASSERT_EQ(nearest_row_zero_members(spans, rows), zero_members(row_of)) << "page " << page;
    // The row runs are the row bands, in their order, without their lists.
    const std::vector<BandRun> row_runs = cluster_row_runs(centres, rt);
    const std::vector<SpanBand> row_positions = run_positions(row_runs);
    ASSERT_EQ(row_positions.size(), rows.size()) << "page " << page;
    // A run has only a start and a count, so the list is borrowed from the row band to compare the
    // positions, and the count is checked against its length.
    for (std::size_t b = 0; b < rows.size(); ++b)
      ASSERT_TRUE(same_band(SpanBand{rows[b].span_indices, row_positions[b].centre, row_positions[b].min_centre,
                                     row_positions[b].max_centre},
                            rows[b]) &&
                  row_positions[b].span_indices.empty() && row_runs[b].count == rows[b].span_indices.size())
          << "page " << page << " row " << b;
    // The left-edge runs are the bands without their lists, and the
    // first-row test reads the same from either.
    const std::vector<KeyedSpan> lefts = order_left_edges(spans);
    const std::vector<BandRun> runs = left_edge_runs(lefts, ct);
    const std::vector<SpanBand> greedy = left_edge_bands(lefts, ct);
    ASSERT_EQ(runs.size(), greedy.size()) << "page " << page;
    for (std::size_t b = 0; b < runs.size(); ++b) {
      std::vector<std::uint64_t> listed;
      // A run is a slice of the sorted left edges: first 4 and count 3 mean the spans named by
      // entries 4, 5 and 6. The order within the slice must match the band's list as well.
      for (std::size_t k = runs[b].first; k < runs[b].first + runs[b].count; ++k) listed.push_back(lefts[k].index);
      ASSERT_TRUE(same_band(SpanBand{listed, runs[b].centre, runs[b].min_centre, runs[b].max_centre}, greedy[b]))
          << "page " << page << " band " << b;
    }
    const std::vector<std::uint64_t> members = zero_members(row_of);
    for (const float merge : {0.0F, 25.0F, 1e6F})
      ASSERT_EQ(members_split_by_every_merge(spans, std::span<const BandRun>(runs), merge, members),
                members_split_by_every_merge(spans, std::span<const SpanBand>(greedy), merge, members))
          << "page " << page;
    // The flat grid holds the same lists and gives the same merges and table.
    const FlatCellGrid flat = build_flat_cell_grid(spans, columns, rows, row_of);
    ASSERT_EQ(flat.cell_span_indices.size(), grid.cell_span_indices.size());
    for (std::size_t r = 0; r < grid.cell_span_indices.size(); ++r) {
      ASSERT_EQ(flat.cell_span_indices[r].size(), grid.cell_span_indices[r].size());
      for (std::size_t c = 0; c < grid.cell_span_indices[r].size(); ++c) {
        const auto list = flat.cell_span_indices[r][c];
        ASSERT_EQ(std::vector<std::uint64_t>(list.begin(), list.end()), grid.cell_span_indices[r][c]) << "page " << page;
      }
    }
    EXPECT_EQ(flat.is_plausible(4, 0.3F), grid.is_plausible(4, 0.3F)) << "page " << page;
    const CellSpanMap map = derive_span_map(grid, spans), flat_map = derive_span_map(flat, spans);
    const ExtractedTable nested_table = build_table_from_grid(grid, spans, map, true);
    // This table is built with false and gets its spans from copy_table_spans afterwards. The two
    // steps together must match the nested table, built in one call with true.
    ExtractedTable flat_table = build_table_from_grid(flat, spans, flat_map, false);
    copy_table_spans(flat_table, flat, spans, flat_map);
    ASSERT_EQ(flat_table.rows.size(), nested_table.rows.size());
    EXPECT_EQ(flat_table.has_header, nested_table.has_header);
    EXPECT_EQ(flat_table.bbox.has_value(), nested_table.bbox.has_value());
    for (std::size_t r = 0; r < nested_table.rows.size(); ++r) {
      ASSERT_EQ(flat_table.rows[r].cells.size(), nested_table.rows[r].cells.size());
      for (std::size_t c = 0; c < nested_table.rows[r].cells.size(); ++c) {
        const TableCell& a = flat_table.rows[r].cells[c];
        const TableCell& b = nested_table.rows[r].cells[c];
        // Boxes may hold NaN here: the copies are compared by position in the list.
        ASSERT_TRUE(a.text == b.text && a.spans.size() == b.spans.size() && a.colspan == b.colspan &&
                    a.rowspan == b.rowspan && a.is_header == b.is_header && a.bbox.has_value() == b.bbox.has_value())
            << "page " << page;
        for (std::size_t k = 0; k < a.spans.size(); ++k) ASSERT_EQ(a.spans[k].sequence, b.spans[k].sequence);
      }
    }
    for (const SpanBand& column : columns) {
      std::vector<std::uint64_t> literal_rows;
      for (std::uint64_t s : column.span_indices) {
        const float centre = spans[s].bbox.y + spans[s].bbox.height * 0.5F;
        if (const std::size_t r = literal_first_containing(centre, rows); r != SIZE_MAX) literal_rows.push_back(r);
      }
      // One entry per member that lies in a row, in member order and with repeats kept; a span
      // outside every row adds none.
      ASSERT_EQ(count_band_rows(column.span_indices, spans, rows), literal_rows) << "page " << page;
    }
  }
}

TEST(BandLookup, NearestTiesGoToTheFirstBandInListOrder) {
  // 10 is as near to 5 as to 15; a later duplicate centre never wins.
  const std::vector<SpanBand> bands = {SpanBand{{}, 15, 15, 15}, SpanBand{{}, 5, 5, 5}, SpanBand{{}, 15, 15, 15}};
  const NearestBandIndex index(bands);
  // The distances to 15 and 5 are both 5, so index 0 wins although 5 is the smaller centre.
  EXPECT_EQ(index.nearest(10), 0u);
  EXPECT_EQ(index.nearest(6), 1u);
  EXPECT_EQ(index.nearest(kNaN), 0u);
  // An empty index answers 0 rather than a marker, so a caller has to check for an empty list
  // before using it.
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
  // Each span is assigned exactly once. The sum would be 0 without columns, so this also shows
  // that some were found.
  EXPECT_EQ(assigned, spans.size());
  const CellGrid grid = build_cell_grid(spans, std::vector<SpanBand>{SpanBand{{}, 0, 0, 0}, SpanBand{{}, 1e6F, 1e6F, 1e6F}}, rows);
  // Row 0 holds a single span, whichever of the two far-apart columns it falls in.
  EXPECT_EQ(grid.cell_span_indices[0][1].size() + grid.cell_span_indices[0][0].size(), 1u);
  std::vector<std::uint64_t> all(spans.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  EXPECT_EQ(count_band_rows(all, spans, rows).size(), 100000u);
}

}  // namespace
}  // namespace pdf_kolim
