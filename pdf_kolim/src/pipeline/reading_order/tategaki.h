#pragma once
// Reading order of a vertically written page: columns right to left, each
// read top to bottom. Called directly by the text pipeline for pages
// written mostly in vertical mode, whatever strategy it holds.
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

class TategakiStrategy {
 public:
  // Confidence 0.75, source Simple, no group. The context is not read.
  std::vector<OrderedSpan> order(std::vector<TextSpan> spans, const ReadingOrderContext& context) const;
};

}  // namespace pdf_kolim
