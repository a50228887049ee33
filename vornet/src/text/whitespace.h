#pragma once
// White-space operations of the converter's text: collapsing runs of
// horizontal white space (tab and the Unicode space separators), turning
// line breaks into spaces, and removing white space. None of them trims.
#include <string>
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// Each run of horizontal white space becomes one U+0020.
std::string normalize_whitespace(std::string_view text);
// As normalize_whitespace; the input itself when its only white space is
// single U+0020 characters.
CowText normalize_whitespace_cow(std::string_view text);
// Line breaks become spaces, then runs collapse.
CowText normalize_whitespace_one_line(std::string_view text);
// Each LF and each CR becomes one space (CR LF gives two).
std::string replace_line_break_chars(std::string_view text);
// Each line break (CR LF, a lone CR, LF) becomes one space.
CowText line_breaks_to_spaces(std::string_view text);
// Runs of horizontal white space collapse, every LF stays, white space after
// an LF goes.
std::string normalize_whitespace_keep_newlines(std::string_view text);
// U+0020, TAB, LF and CR removed.
std::string remove_whitespace_chars(std::string_view text);

// Byte length of the horizontal white-space character starting at `pos`
// (TAB or a space separator, U+00A0 included), 0 for any other character.
std::size_t horizontal_space_length(std::string_view text, std::size_t pos);

// Whether the text holds an LF or a CR.
bool has_line_break(std::string_view text);

}  // namespace vornet
