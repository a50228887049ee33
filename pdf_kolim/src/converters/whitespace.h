#pragma once
// White-space normalisation of a page's plain text: words broken by a
// hyphen at a line end rejoined, runs of inner spaces collapsed, blank
// lines limited to two in a row.
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace pdf_kolim {

// "\n{3,}"
const re2::RE2& EXCESS_NEWLINES_RE();
// " {2,}"
const re2::RE2& MULTI_SPACE_RE();

// rejoin_hyphenated_words, then collapse_inner_spaces, then limit_blank_lines.
std::string normalize_whitespace(std::string_view text);

// A lower-case letter, "-", spaces or tabs, at most one "\r", "\n", spaces or
// tabs and a lower-case letter become the two letters joined.
std::string rejoin_hyphenated_words(std::string_view text);

// Leading white space kept as one space per byte; inner runs of spaces
// become one. Lines end at "\n" ("\r\n" counts as one); a final line feed
// is not written back.
std::string collapse_inner_spaces(std::string_view text);

// At most two empty lines in a row.
std::string limit_blank_lines(std::string_view text);

}  // namespace pdf_kolim
