// The structure-tree and XY-cut orders are not built yet: until they are,
// asking for them is reported, never answered with some other order.
#include <string>

#include "pipeline/reading_order/structure_tree.h"
#include "pipeline/reading_order/xycut.h"

namespace pdf_kolim {

namespace {

PdfError not_built(std::string_view name) {
  return PdfError::unsupported(std::string(name) + " ordering is not available in this build");
}

}  // namespace

PdfResult<std::vector<OrderedSpan>> XYCutStrategy::order(std::vector<TextSpan> /*spans*/,
                                                         const ReadingOrderContext& /*context*/) const {
  return std::unexpected(not_built(name()));
}

PdfResult<std::vector<OrderedSpan>> StructureTreeStrategy::order(std::vector<TextSpan> /*spans*/,
                                                                 const ReadingOrderContext& /*context*/) const {
  return std::unexpected(not_built(name()));
}

}  // namespace pdf_kolim
