/*
 * Sorts the spans first, then turns the sorted list into records, keeping no state between calls.
 */
#include "pipeline/reading_order/tategaki.h"

#include "document/reading_order_elements.h"
#include "layout/span_compare.h"

namespace pdf_kolim {

std::vector<OrderedSpan> TategakiStrategy::order(std::vector<TextSpan> spans,
                                                 const ReadingOrderContext& /*context*/) const {
  // An empty page skips both steps.
  if (spans.empty()) return {};
  return ordered_spans_from_spans(order_spans_in_groups(std::move(spans)), 0);
}

}  // namespace pdf_kolim
