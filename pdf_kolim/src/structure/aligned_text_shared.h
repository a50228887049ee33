#pragma once
// What the aligned-text detector works out from the spans and the row
// tolerance alone, kept for a second run over the same spans with other
// column settings (the relaxed text fallback after the hybrid stage).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "structure/page_columns.h"
#include "structure/span_bands.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {

struct AlignedTextShared {
  AlignedTextShared() = default;
  AlignedTextShared(std::span<const TextSpan> for_spans, float tolerance)
      : spans(for_spans), row_tolerance(tolerance) {}

  // The span list the entries belong to; its storage must outlive them, so
  // a list at the same address and of the same length is that list.
  std::span<const TextSpan> spans;
  float row_tolerance = 0;
  std::optional<std::vector<KeyedSpan>> row_centres;  // order_row_centres(spans)
  std::optional<std::vector<BandRun>> row_runs;   // cluster_row_runs(*row_centres, row_tolerance)
  std::optional<std::vector<SpanBand>> rows;      // the bands of *row_runs by position, no member lists
  std::optional<std::vector<SpanBand>> member_rows;  // the same with their members: cluster_rows(...)
  std::optional<std::vector<std::size_t>> row_of;  // nearest_rows(spans, *rows, *row_centres)
  std::optional<std::vector<std::uint64_t>> first_row_members;  // the spans of row band 0 in *row_of, ascending
  std::optional<std::size_t> numeric_spans;        // spans with short numeric text
  std::optional<SpanEdgeOrder> edge_order;         // order_span_edges(spans, row_tolerance)
  std::optional<PageColumnSearch> page_columns;    // the layout column search over spans
  std::optional<std::vector<KeyedSpan>> left_edges;  // order_left_edges(spans)

  bool serves(std::span<const TextSpan> other, float tolerance) const {
    return other.data() == spans.data() && other.size() == spans.size() && tolerance == row_tolerance;
  }
};

}  // namespace pdf_kolim
