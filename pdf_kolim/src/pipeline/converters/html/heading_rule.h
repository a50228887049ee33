#pragma once
// Whether a line of an untagged page reads as an HTML heading, and at
// which level, from its text, size and weight against the body size.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Level 1 to 4 (bold) or 1 to 3 (other weights) from the ratio of
// `font_size` to `body_size`; never for list labels, sentence fragments,
// amounts, numbers, "Page 12" / "Figure 3.1" captions, numbered sentences,
// or texts outside 2 to 120 bytes or over 12 words.
std::optional<std::uint8_t> html_heading_level(std::string_view text, float font_size, FontWeight weight,
                                               float body_size);

}  // namespace pdf_kolim
