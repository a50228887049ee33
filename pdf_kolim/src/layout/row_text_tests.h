#pragma once
// Word and row tests the HTML output makes on span texts: whether a span
// inside a table's area is missing from the table's text, and how many
// words after the first carry a letter.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The span's trimmed text is not empty and, without any white space, is a
// substring of none of `rows` (row texts already without white space).
bool text_missing_from_rows(const TextSpan& span, std::span<const std::string> rows);

// The white-space separated words of `text` after the first that hold an
// alphabetic character.
std::size_t count_words_with_letters(std::string_view text);

}  // namespace pdf_kolim
