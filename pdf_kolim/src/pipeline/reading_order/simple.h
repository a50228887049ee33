#pragma once
// Top to bottom, then left to right, by the exact y and x of each box: no
// row bands, columns or structure.
#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

class SimpleStrategy final : public ReadingOrderStrategy {
 public:
  // Higher y first (NaN first), then smaller x (NaN last); equal boxes keep
  // input order. Confidence 0.75, source Simple. The context is not read.
  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans,
                                            const ReadingOrderContext& context) const override;
  std::string_view name() const override { return "SimpleStrategy"; }
};

}  // namespace pdf_kolim
