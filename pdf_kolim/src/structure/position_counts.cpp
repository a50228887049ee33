/*
 * Counts how span positions fall into tolerance windows and row bands. The window count stands
 * alone and needs ascending references, while the band functions build on each other: span centres
 * are mapped to row bands, the distinct bands are counted against a threshold, and a resumable
 * walk returns the columns that pass.
 */
#include "structure/position_counts.h"

#include <algorithm>
#include <cmath>

#include "structure/band_lookup.h"

namespace pdf_kolim {

std::size_t densest_window_count(std::span<const float> positions, std::span<const float> references, float tolerance,
                                 std::size_t start) {
  std::size_t best = start;
  // NaN references sort last and lie in no window.
  references = references.first(static_cast<std::size_t>(
      std::partition_point(references.begin(), references.end(), [](float r) { return !std::isnan(r); }) -
      references.begin()));
  for (const float p : positions) {
    const float lo = p - tolerance;
    const float hi = p + tolerance;
    // The same tests as the window's definition, so a NaN bound counts nothing.
    const auto first = std::partition_point(references.begin(), references.end(), [lo](float r) { return !(r >= lo); });
    // Searching from the lower bound keeps the difference from going negative. For p = 10 and
    // tolerance 2, references 7, 8, 9, 12, 13 give the window 8..12 and a count of 3.
    const auto last = std::partition_point(first, references.end(), [hi](float r) { return r <= hi; });
    best = std::max(best, static_cast<std::size_t>(last - first));
  }
  return best;
}

std::vector<std::uint64_t> count_band_rows(std::span<const std::uint64_t> span_indices,
                                           std::span<const TextSpan> spans, std::span<const SpanBand> row_bands) {
  std::vector<float> centres;
  centres.reserve(span_indices.size());
  // Indices outside the span list are skipped, so the result can be shorter than the input and
  // does not line up with it.
  for (std::uint64_t s : span_indices)
    if (s < spans.size()) centres.push_back(spans[s].bbox.y + spans[s].bbox.height * 0.5F);
  std::vector<std::uint64_t> out;
  for (std::size_t r : first_containing_bands(centres, row_bands))
    if (r != SIZE_MAX) out.push_back(r);
  return out;
}

bool column_covers_rows(std::span<const TextSpan> spans, std::span<const SpanBand> row_bands, std::uint64_t threshold,
                        const SpanBand& column) {
  std::vector<std::uint64_t> rows = count_band_rows(column.span_indices, spans, row_bands);
  // Several spans may share a row and unique removes only adjacent repeats, hence the sort: rows
  // 2, 0, 2, 1 count as 3.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows.size() >= threshold;
}

std::optional<SpanBand> next_covering_column(CoveringColumnWalk& walk) {
  while (walk.position < walk.columns.size()) {
    // The position moves on before the test, so the next call resumes after the returned column
    // and rejected columns are not tested again.
    const SpanBand& column = walk.columns[walk.position++];
    if (column_covers_rows(walk.spans, walk.row_bands, walk.threshold, column)) return column;
  }
  return std::nullopt;
}

}  // namespace pdf_kolim
