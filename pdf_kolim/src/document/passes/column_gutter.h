#pragma once
// Whether a page holds exactly two text columns, and the x of the gutter
// between them. The first detector wants one clean gap between the narrow
// spans and two strong left edges; the fallback sweeps the middle of the
// page for the widest stretch almost no span crosses.
#include <optional>
#include <span>

#include "document/spans/column_gutter_inputs.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

std::optional<float> detect_column_gutter(std::span<const TextSpan> spans);
// The same with the spans' narrow intervals measured already, as the
// column channel hands them on: `narrow` must be what
// measure_narrow_intervals(spans) gives, or the channel's measure of the
// spans, which on a large page holds their items too.
std::optional<float> detect_column_gutter(std::span<const TextSpan> spans, NarrowIntervals& narrow);
std::optional<float> detect_column_gutter_fallback(std::span<const TextSpan> spans);
// The same with the narrow intervals that the gutter detector read (in list
// order; the items, when kept, are added to the sides in it), handed on: what
// measure_narrow_intervals(spans) or the channel's measure gives, with the
// sweep of its middle when the column channel made it (the fallback keeps
// its own there otherwise).
std::optional<float> detect_column_gutter_fallback(std::span<const TextSpan> spans, NarrowIntervals& narrow);

}  // namespace pdf_kolim
