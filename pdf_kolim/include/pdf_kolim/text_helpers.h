#pragma once
// Text functions the page passes call while they turn spans into text:
// length caps, boilerplate and repeated-line tests, Arabic space repair.
// Pure functions of valid UTF-8 text; none fails.
#include <string>
#include <string_view>

namespace pdf_kolim {

// The text cut to 64 + width x height x 0.0175 characters (single
// precision; negative or NaN sizes count as 0).
std::string clamp_text_for_area(std::string text, float width, float height);

// Journal boilerplate: a line with a decimal digit that mentions a DOI,
// volume, article or issue, or a web address.
bool is_publication_boilerplate(std::string_view text);

// A key under which repeated lines compare equal across pages: each run of
// decimal digits becomes "#", each run of white space one space, the ends
// trimmed ("Page 12 of 30" -> "Page # of #").
std::string text_shape_key(std::string_view text);

// The text without the spaces that split Arabic words: a lone such space
// unless the letter before it does not join to the next, or all of them
// when they are at least half as many as the letters.
std::string join_split_arabic_words(std::string_view text);

// Appends a piece of text as it stands (a hyphen followed by a soft hyphen
// included).
void append_text_piece(std::string& out, std::string_view piece);

// The form in which header and footer lines are compared: ASCII digits
// removed, white-space runs collapsed to one space, the ends trimmed, full
// Unicode lower case ("Page 12 of 40" -> "page of").
std::string normalize_header_footer_text(std::string_view text);

}  // namespace pdf_kolim
