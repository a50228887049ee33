#pragma once
// Counting routines over span positions shared by table detection and the
// reading-order cuts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {

// The largest of `start` and, for each position p of `positions`, the
// number of `references` (ascending) within [p - tolerance, p + tolerance],
// both ends included. Two bisections per position.
std::size_t densest_window_count(std::span<const float> positions, std::span<const float> references, float tolerance,
                                 std::size_t start);

// For each span of a column band, in order, the index of the first row band
// whose [min_centre, max_centre] holds the span's centre y; spans in no
// band contribute nothing.
std::vector<std::uint64_t> count_band_rows(std::span<const std::uint64_t> span_indices,
                                           std::span<const TextSpan> spans, std::span<const SpanBand> row_bands);

// Whether the spans of `column` fall into at least `threshold` distinct row
// bands: the test that keeps a column band of an aligned-text table.
bool column_covers_rows(std::span<const TextSpan> spans, std::span<const SpanBand> row_bands, std::uint64_t threshold,
                        const SpanBand& column);

// A walk over column bands that stops at those covering enough row bands.
struct CoveringColumnWalk {
  std::span<const SpanBand> columns;
  std::span<const TextSpan> spans;
  std::span<const SpanBand> row_bands;
  std::uint64_t threshold = 0;
  std::size_t position = 0;  // the next column to test
};

// A copy of the next column band from the walk's position on for which
// `column_covers_rows` holds; nullopt at the end of the list.
std::optional<SpanBand> next_covering_column(CoveringColumnWalk& walk);

}  // namespace pdf_kolim
