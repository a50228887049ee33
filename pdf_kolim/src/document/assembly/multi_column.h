#pragma once
// Whether a page's spans are set in side-by-side text columns, from the
// spans alone: one clear gutter between narrow lines, two clusters of line
// starts, or two clusters of span centres with aligned left edges.
#include <span>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

bool looks_multi_column(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
