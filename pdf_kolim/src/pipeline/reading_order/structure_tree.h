#pragma once
// Reading order from the document's structure tree: spans follow the
// marked-content order of the tagged structure, with an XY-cut fallback
// configured by the same parameters as the XY-cut strategy.
#include "pdf_kolim/reading_order.h"
#include "pipeline/reading_order/xycut.h"

namespace pdf_kolim {

class StructureTreeStrategy final : public ReadingOrderStrategy {
 public:
  explicit StructureTreeStrategy(XYCutParameters parameters) : parameters_(parameters) {}
  const XYCutParameters& parameters() const { return parameters_; }

  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans,
                                            const ReadingOrderContext& context) const override;
  std::string_view name() const override { return "StructureTreeStrategy"; }

 private:
  XYCutParameters parameters_;
};

}  // namespace pdf_kolim
