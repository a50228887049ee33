#pragma once
// Subscript and superscript forms of digits and of ( ) + - =.
#include <optional>

namespace pdf_kolim {

std::optional<char32_t> to_subscript_char(char32_t c);
std::optional<char32_t> to_superscript_char(char32_t c);

}  // namespace pdf_kolim
