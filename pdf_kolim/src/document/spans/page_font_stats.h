#pragma once
// The body-text typography of one page: the font and size that carry most
// characters, the usual baseline distance of that text and its mean advance
// per character.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct PageFontStats {
  std::string body_font;
  float body_size = 12.0f;
  float line_spacing = 14.4f;
  float avg_char_width = 6.0f;
  friend bool operator==(const PageFontStats&, const PageFontStats&) = default;
};

// Sizes count in quarter points (round(size * 4), saturated); ties go to
// the smaller size and to the byte-wise smaller font name. A page without
// a span of text at a positive finite size gives the defaults.
PageFontStats page_font_stats(std::span<const TextSpan> spans);

// y of the spans in `body_font` within 0.5 of `body_size` whose y is finite.
std::vector<float> body_font_baselines(std::span<const TextSpan> spans, std::string_view body_font, float body_size);

}  // namespace pdf_kolim
