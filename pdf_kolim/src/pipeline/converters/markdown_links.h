#pragma once
// Link markup of a span's prepared text: the span's link annotation, or
// web and e-mail addresses written in the text.
#include <string>
#include <string_view>

namespace pdf_kolim {

// `annotation` is null when the span has no link annotation.
std::string link_span_text(std::string text, const std::string* annotation);

}  // namespace pdf_kolim
