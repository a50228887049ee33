#pragma once
// The one vertical white channel that splits a page's text into a left and
// a right column, found first as the single clean gap between the narrow
// spans and else by a sweep of the page's middle for the one stretch
// almost no span crosses. Its x keeps span blocks from joining across it.
#include <optional>
#include <span>

#include "document/spans/column_gutter_inputs.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct ColumnChannel {
  // Median span height, at least 1; none when no span has a finite,
  // non-zero height (span blocks are then not formed).
  std::optional<float> text_height;
  std::optional<float> gutter;
  // The narrow intervals the searches read, for the gutter detector to take
  // over when it is asked about the same spans; unsearchable when fewer
  // than 8 spans were given.
  NarrowIntervals narrow;
};

// Looks for a channel only when more than 7 spans are given.
ColumnChannel find_column_gutter(std::span<const TextSpan> spans);
// The same with the spans measured already, as the margin column hands
// them on: `measured` must be what measure_column_text(spans, ...) gives.
ColumnChannel find_column_gutter(std::span<const TextSpan> spans, ColumnTextMeasure measured);

}  // namespace pdf_kolim
