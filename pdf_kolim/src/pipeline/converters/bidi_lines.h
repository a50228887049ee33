#pragma once
// Lines of mixed-direction text put into visual order for display.
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf_kolim {

// 1 when the first strong character of the line is right-to-left, else 0.
std::uint8_t bidi_paragraph_level(std::string_view line);
// The line's characters in visual order (left to right) at the given
// paragraph level, without mirroring; invalid input comes back unchanged.
std::string bidi_reorder_line(std::string_view line, std::uint8_t level);

}  // namespace pdf_kolim
