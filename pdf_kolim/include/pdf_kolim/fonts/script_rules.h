#pragma once
// Character rules that differ by script: spaces layout put between CJK
// characters and digits or brackets, spaces around prime marks, word
// boundaries between right-to-left glyphs, and Indic dependent signs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdf_kolim {

enum class BoundaryDecision : std::uint8_t { NoBoundary, Boundary, Undecided };

// Drops a space between a CJK character and a digit, or between an East
// Asian character and a bracket (never the first or last character).
std::string remove_cjk_spaces(std::string_view text);
// Drops a space after a prime before ".", and after "." before a digit when
// a prime stands two places back (12′ .5 and 12′. 5 become 12′.5).
std::string remove_prime_spaces(std::string_view text);

// Hebrew and Arabic-script characters, presentation forms included: the
// one set of right-to-left characters the text layers test against.
bool is_rtl_script_char(char32_t c);

// Whether a word starts between two adjacent glyphs: `first` with its TJ
// displacement (thousandths of an em, when one followed it) and `second`.
BoundaryDecision rtl_boundary(char32_t first, std::optional<std::int32_t> first_tj, char32_t second);

// Dependent vowel signs, viramas and other combining signs of Bengali,
// Tamil, Telugu, Kannada and Malayalam.
bool is_indic_combining_mark(char32_t c);

}  // namespace pdf_kolim
