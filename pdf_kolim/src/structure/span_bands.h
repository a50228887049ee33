#pragma once
// Column and row bands from span positions, the cell grid they span, and
// the test whether a grid looks like a table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/table.h"
#include "platform/saturate.h"
#include "pdf_kolim/text_span.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {

// Column bands from left edges, ascending; with a configuration the merge
// distance shrinks to 0.6 of the spacing of regularly spaced edge columns.
std::vector<SpanBand> cluster_columns(std::span<const TextSpan> spans, float column_tolerance, float merge_distance,
                                      const TableDetectionConfig* config = nullptr);
// The two stages of `cluster_columns`: the greedy left-edge bands in centre
// order, which no merge distance changes, and their merge at a distance.
std::vector<SpanBand> left_edge_bands(std::span<const TextSpan> spans, float column_tolerance);
// A span position with the span's index.
struct KeyedSpan {
  float key = 0;
  std::uint64_t index = 0;
};
// The spans' left edges ascending, NaN last, ties in span order: what the
// left-edge bands read, whatever the tolerance.
std::vector<KeyedSpan> order_left_edges(std::span<const TextSpan> spans);
// The left-edge bands of an order made for the spans.
std::vector<SpanBand> left_edge_bands(std::span<const KeyedSpan> order, float column_tolerance);
// A band of a key order without its member list: entries [first, first +
// count) of the order, as a greedy band's members are.
struct BandRun {
  std::size_t first = 0;
  std::size_t count = 0;
  float centre = 0;
  float min_centre = 0;
  float max_centre = 0;
};
// left_edge_bands(order, column_tolerance) as runs, in the same order: a
// test that reads only their positions and sizes lists no members.
std::vector<BandRun> left_edge_runs(std::span<const KeyedSpan> order, float column_tolerance);
// The bands of runs of `order`, members listed.
std::vector<SpanBand> bands_of_runs(std::span<const KeyedSpan> order, std::span<const BandRun> runs);
std::vector<SpanBand> merge_column_bands(std::vector<SpanBand> bands, float merge_distance);
// Whether the spans `members` fall into two cells or more (each in that of
// the band nearest its centre x) under every band list merge_column_bands
// makes of these left-edge bands at any distance up to `merge_distance`.
// Neighbours further apart than that never merge, and a merged centre stays
// within its members' left edges: a member nearer to every centre such a
// group can have than to any centre of another group is never in the
// other's cell. False where that does not show it.
bool members_split_by_every_merge(std::span<const TextSpan> spans, std::span<const SpanBand> left_edge_bands,
                                  float merge_distance, std::span<const std::uint64_t> members);
// The same from the bands' runs (their member counts).
bool members_split_by_every_merge(std::span<const TextSpan> spans, std::span<const BandRun> left_edge_runs,
                                  float merge_distance, std::span<const std::uint64_t> members);
// The merge distance of `cluster_columns` with a configuration: 0.6 of the
// median spacing of the edge-supported columns when those are evenly
// spaced and that is smaller.
float adapted_merge_distance(std::span<const SpanBand> edge_columns, float merge_distance);
// The same from the edge-supported columns' centres, in band order.
float adapted_merge_distance(std::span<const float> edge_centres, float merge_distance);
// Row bands from centre y, top of the page first.
std::vector<SpanBand> cluster_rows(std::span<const TextSpan> spans, float row_tolerance);
// The spans' centres y ascending, NaN last, ties in span order: what row
// bands and the nearest rows read, whatever the tolerance.
std::vector<KeyedSpan> order_row_centres(std::span<const TextSpan> spans);
// The row bands of an order made for the spans.
std::vector<SpanBand> cluster_rows(std::span<const KeyedSpan> centre_order, float row_tolerance);
// The same as runs of the order, in the same order.
std::vector<BandRun> cluster_row_runs(std::span<const KeyedSpan> centre_order, float row_tolerance);
// The bands of runs by position, their member lists empty.
std::vector<SpanBand> run_positions(std::span<const BandRun> runs);
// Column bands at left or right edges recurring in three rows or more.
std::vector<SpanBand> edge_supported_columns(std::span<const TextSpan> spans, float column_tolerance,
                                             float row_tolerance);
// What edge clustering needs that no column tolerance changes: each span's
// row (the first row value within the row tolerance of its centre y) and the
// span edges (left at 2i, right at 2i + 1) by position, NaN last, ties in
// edge order.
struct SpanEdgeOrder {
  struct Edge {
    float x = 0;
    std::uint64_t edge = 0;
  };
  std::vector<std::uint64_t> row_of;
  std::size_t row_count = 0;
  std::vector<Edge> edges;
};
SpanEdgeOrder order_span_edges(std::span<const TextSpan> spans, float row_tolerance);
// The same from the spans' left-edge order (order_left_edges): only the
// right edges are sorted, and the two lists merged.
SpanEdgeOrder order_span_edges(std::span<const TextSpan> spans, float row_tolerance,
                               std::span<const KeyedSpan> left_order);
// The same bands from an order made for these spans.
std::vector<SpanBand> edge_supported_columns(std::span<const TextSpan> spans, float column_tolerance,
                                             const SpanEdgeOrder& order);
// edge_supported_columns in two steps: the positions edges recur at, then
// the bands of the spans nearest each position (a position no span is
// nearest to has none).
std::vector<float> supported_edge_positions(const SpanEdgeOrder& order, float column_tolerance);
std::vector<SpanBand> edge_bands_at(std::span<const TextSpan> spans, const SpanEdgeOrder& order,
                                    std::span<const float> positions);
// The centres of those bands, without their members.
std::vector<float> edge_band_centres(std::span<const TextSpan> spans, const SpanEdgeOrder& order,
                                     std::span<const float> positions);
// The same two from the spans' left-edge order (order_left_edges), the left
// edges of the edge order in the same order, without its right edges.
std::vector<SpanBand> edge_bands_at(std::span<const TextSpan> spans, std::span<const KeyedSpan> left_order,
                                    std::span<const float> positions);
std::vector<float> edge_band_centres(std::span<const TextSpan> spans, std::span<const KeyedSpan> left_order,
                                     std::span<const float> positions);
// The bands' centres in band order.
std::vector<float> band_centres(std::span<const SpanBand> bands);
// Five bands or more whose spacings lie mostly within 0.6 to 1.6 of the
// median spacing.
bool columns_evenly_spaced(std::span<const SpanBand> bands);
// The same from the bands' centres, in any order.
bool columns_evenly_spaced(std::vector<float> centres);
// Every span placed in the cell of its nearest column and row band.
CellGrid build_cell_grid(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                         std::span<const SpanBand> row_bands);
// The same grid with the nearest row band of every span given (`row_of`,
// one per span, from `nearest_rows`): a detector trying several column
// hypotheses over fixed rows looks the rows up once. Its bands carry their
// positions without member lists.
CellGrid build_cell_grid(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                         std::span<const SpanBand> row_bands, std::span<const std::size_t> row_of);
// The same grid with flat cell lists (bands as positions only).
FlatCellGrid build_flat_cell_grid(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                                  std::span<const SpanBand> row_bands, std::span<const std::size_t> row_of);
// The cells of one row band as build_flat_cell_grid fills them, from the
// row's members (ascending span indices): one list per column band, in
// member order (each list is cleared first).
void flat_row_cells(std::span<const TextSpan> spans, std::span<const SpanBand> column_bands,
                    std::span<const std::uint64_t> members, std::vector<std::vector<std::uint64_t>>& cells);
// The nearest row band of every span by its centre y; zeros when there is none.
std::vector<std::size_t> nearest_rows(std::span<const TextSpan> spans, std::span<const SpanBand> row_bands);
// The same, the centres taken in ascending order from an order made for the
// spans (order_row_centres), each placed on from the last.
std::vector<std::size_t> nearest_rows(std::span<const TextSpan> spans, std::span<const SpanBand> row_bands,
                                      std::span<const KeyedSpan> centre_order);
// The spans nearest_rows places in row band 0, ascending, without placing
// every span where the bands' centres strictly fall (rows top first).
std::vector<std::uint64_t> nearest_row_zero_members(std::span<const TextSpan> spans,
                                                    std::span<const SpanBand> row_bands);
// The key of the distance between a position and a band centre: thousandths
// of a point, saturated, NaN as 0.
inline std::int32_t nearest_band_key(float position, float centre) {
  return platform::saturating_cast<std::int32_t>(std::fabs(position - centre) * 1000.0F);
}
// The index of the band nearest to `position` (first on ties); 0 when empty.
std::size_t nearest_band(std::span<const SpanBand> bands, float position);

}  // namespace pdf_kolim
