#pragma once
// The inline HTML of one span: its repaired text escaped, wrapped in
// emphasis and strong markup, and in a link when its target is a safe URL.
#include <string>
#include <string_view>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

// `text` written as the span would write it (glued numbers and words
// split again), then escaped.
std::string escape_span_text(const OrderedSpan& span, std::string_view text);

// escape_span_text inside "<em>" when italic, inside "<strong>" when the
// weight is 600 or more, inside an "<a>" when the link target is an http,
// https, ftp, ftps, mailto or tel URL; any other target is dropped.
std::string format_span_inline(const OrderedSpan& span, std::string_view text);

}  // namespace pdf_kolim
