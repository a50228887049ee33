#pragma once
// Journal-article pages with a narrow left column of article metadata
// (dates, licence, citation) beside the main text: the main text first,
// the metadata column after it.
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// A copy of every span, main text and right column top down, then the
// sidebar top down; none when the page has no such sidebar (fewer than 30
// spans or 12 rows, no strong row-start column in the left half, or a
// sidebar text naming fewer than two metadata keywords).
std::optional<std::vector<TextSpan>> reorder_multi_column_spans(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
