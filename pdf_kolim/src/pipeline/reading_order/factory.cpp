/*
 * Maps a reading-order kind to a new strategy with fixed parameters, owned by the caller; no value
 * of the kind yields null.
 */
#include <memory>

#include "pdf_kolim/reading_order.h"
#include "pipeline/reading_order/geometric.h"
#include "pipeline/reading_order/simple.h"
#include "pipeline/reading_order/structure_tree.h"
#include "pipeline/reading_order/xycut.h"

namespace pdf_kolim {

namespace {

// A floor: order_columns raises it to four times the typical step between left edges, so a step of
// 8 gives 32, while 3 keeps 20.
constexpr float kMinColumnGap = 20.0f;

}  // namespace

std::unique_ptr<ReadingOrderStrategy> create_reading_order_strategy(ReadingOrderKind kind) {
  switch (kind) {
    case ReadingOrderKind::Geometric: return std::make_unique<GeometricStrategy>(kMinColumnGap);
    case ReadingOrderKind::XYCut: return std::make_unique<XYCutStrategy>(XYCutParameters{});
    case ReadingOrderKind::Simple: return std::make_unique<SimpleStrategy>();
    case ReadingOrderKind::StructureTree: break;
  }
  // Kind 0, and the default for a byte outside the four kinds.
  return std::make_unique<StructureTreeStrategy>(XYCutParameters{});
}

}  // namespace pdf_kolim
