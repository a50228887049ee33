#pragma once
// Vertical Chinese / Japanese pages whose content draws one glyph per span:
// their text read column by column from the right, each column top down.
#include <optional>
#include <span>
#include <string>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The page's text in vertical reading order, or none when the page is not
// such a page (fewer than 8 CJK spans, fewer than half of them one glyph,
// CJK under half of the text, or glyph neighbours not mostly above and
// below one another).
std::optional<std::string> regroup_cjk_glyph_spans(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
