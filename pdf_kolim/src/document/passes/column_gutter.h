#pragma once
// Whether a page holds exactly two text columns, and the x of the gutter
// between them. The first detector wants one clean gap between the narrow
// spans and two strong left edges; the fallback sweeps the middle of the
// page for the widest stretch almost no span crosses.
#include <optional>
#include <span>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

std::optional<float> detect_column_gutter(std::span<const TextSpan> spans);
std::optional<float> detect_column_gutter_fallback(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
