#pragma once
// Text functions the page passes call while they turn spans into text:
// length caps, boilerplate and repeated-line tests, Arabic space repair.
// Pure functions of valid UTF-8 text; none fails.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pdf_kolim {

// The text cut to 64 + width x height x 0.0175 characters (single
// precision; negative or NaN sizes count as 0).
std::string clamp_text_for_area(std::string text, float width, float height);

// The value of an ASCII, Arabic-Indic, Extended Arabic-Indic, Devanagari
// or fullwidth decimal digit; none for any other character.
std::optional<int> decimal_digit_value(char32_t c);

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

bool is_arabic_letter(char32_t c);
// Letters that never join to the letter after them (alef, dal, reh, waw ...).
bool is_arabic_non_joining_letter(char32_t c);
// Whether `chars[p]` is a space (p > 0) whose nearest non-mark neighbours
// on both sides are Arabic letters.
bool is_arabic_space_between_letters(std::span<const char32_t> chars, std::size_t p);
// The positions p >= start of such spaces, ascending.
std::vector<std::size_t> arabic_inter_letter_spaces(std::span<const char32_t> chars, std::size_t start);
// The characters, UTF-8, without those whose offset + index is in the set.
std::string chars_without_positions(std::span<const char32_t> chars, std::size_t offset,
                                    const std::unordered_set<std::size_t>& positions);
// The characters, UTF-8, without the one at index position - offset.
std::string chars_without_position(std::span<const char32_t> chars, std::size_t offset, std::size_t position);

// Appends a piece of text as it stands (a hyphen followed by a soft hyphen
// included).
void append_text_piece(std::string& out, std::string_view piece);

// The form in which header and footer lines are compared: ASCII digits
// removed, white-space runs collapsed to one space, the ends trimmed, full
// Unicode lower case ("Page 12 of 40" -> "page of").
std::string normalize_header_footer_text(std::string_view text);

}  // namespace pdf_kolim
