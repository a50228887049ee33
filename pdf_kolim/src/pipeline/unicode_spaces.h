#pragma once
// Typographic spaces turned into plain ones before text leaves a page.
#include <optional>
#include <string>
#include <string_view>

namespace pdf_kolim {

// U+2000..U+200A, U+202F and U+205F become a plain space and U+200B (zero
// width space) goes. No value when the text has none of them: the input
// stands as it is, uncopied.
std::optional<std::string> normalize_unicode_spaces(std::string_view text);

}  // namespace pdf_kolim
