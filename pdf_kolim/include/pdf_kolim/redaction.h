#pragma once
// A pending redaction of a page: the rectangle whose content is removed,
// given by two corners in either order, and the colour painted over it.
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct RedactionRegion {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
  Color fill{};
  friend bool operator==(const RedactionRegion&, const RedactionRegion&) = default;
};

}  // namespace pdf_kolim
