#pragma once
// Small text operations the converters apply to span texts, lines and cell
// texts. White space is the Unicode White_Space property throughout.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

// As many "\n" as the text ends with (a "\r" stops the count).
std::string trailing_newlines(std::string_view text);

// The longest prefix of ASCII digits, ',', '-', U+2013, U+2014 and U+2212.
std::string_view leading_number_run(std::string_view text);

// The longest prefix of ASCII digits.
std::string_view leading_ascii_digits(std::string_view text);

// The text without any white-space character (U+200B is not one).
std::string remove_whitespace(std::string_view text);

// Full Unicode lower-casing of the whole text.
std::string lowercase_text(std::string_view text);

// Only the letters of the text, each in its full lower-case mapping.
std::string lowercase_letters(std::string_view text);

// The first character of every word that starts with a cased letter.
std::vector<char32_t> word_initial_letters(std::string_view text);

// The lines of the text, each trimmed, empty ones dropped.
std::vector<std::string_view> split_trimmed_lines(std::string_view text);

// The strings trimmed, empty results dropped, in order.
std::vector<std::string_view> trimmed_nonempty(std::span<const std::string> texts);

// The lines of the text ("\r\n" counts as one break, no empty last line
// after a final "\n"); lines holding Hebrew or Arabic lose the emphasis
// markers around their right-to-left stretches.
std::vector<std::string> lines_with_rtl_treatment(std::string_view text);

// The indices in [start, end), ascending, whose span's box y is at most t.
std::vector<std::size_t> indices_at_or_below(std::span<const OrderedSpan> spans, std::size_t start, std::size_t end,
                                             float t);

}  // namespace pdf_kolim
