#pragma once
// The upright frame a sideways page's text is moved into, so that tables
// and form-field texts can follow the spans into it.
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct RotatedFrame {
  float origin_x = 0;  // lower-left corner of the media box
  float origin_y = 0;
  float width = 0;  // extent of the media box
  float height = 0;
  std::uint16_t rotation = 0;  // 90, 180 or 270
};

// The spans of a page, moved or not, and the frame they were moved into.
struct RotatedSpans {
  std::vector<TextSpan> spans;
  std::optional<RotatedFrame> frame;
};

}  // namespace pdf_kolim
