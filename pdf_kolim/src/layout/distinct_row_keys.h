#pragma once
// The row set of a group of spans: their row bands, each once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// round(y / 3) of the indexed spans (halves away from zero, saturated, NaN
// as 0), distinct, ascending. Indices past the end are skipped.
std::vector<std::int32_t> distinct_row_keys(std::span<const TextSpan> spans, std::span<const std::size_t> indices);

}  // namespace pdf_kolim
