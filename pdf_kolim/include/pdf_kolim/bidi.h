#pragma once
// Right-to-left text of content streams: whether a run was drawn in visual
// or logical order, and turning visual order into logical order.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace pdf_kolim {

bool is_rtl_char(char32_t c);
bool contains_rtl_chars(std::string_view text);

enum class DrawOrder : std::uint8_t { Visual = 0, Logical = 1, Unknown = 2 };

// Judged from the x positions of the right-to-left letters, in drawing order.
DrawOrder detect_rtl_draw_order(std::span<const std::pair<char32_t, float>> chars);

// Characters reversed, runs of digits (with single separators) kept as blocks.
std::string reverse_rtl_text(std::string_view text);

std::string apply_bidi_if_needed(std::string_view text, DrawOrder order, bool advance_positive, bool invisible);

// True when the first strong character of the text is right-to-left
// (isolates skipped).
bool is_rtl_paragraph(std::string_view text);

// Wraps the runs that go against the paragraph direction in directional
// isolates (U+2066 or U+2067 ... U+2069); neutral characters stay with the
// run they follow.
std::string insert_bidi_isolates(std::string_view line, bool rtl);

}  // namespace pdf_kolim
