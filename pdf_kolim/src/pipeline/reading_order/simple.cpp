/*
 * Sorts span indices by copied box coordinates and passes the finished permutation to
 * records_in_order, so the spans stay in place until their order is known.
 */
#include "pipeline/reading_order/simple.h"

#include <algorithm>
#include <numeric>

#include "pipeline/reading_order/records.h"
#include "platform/float_order.h"

namespace pdf_kolim {

PdfResult<std::vector<OrderedSpan>> SimpleStrategy::order(std::vector<TextSpan> spans,
                                                          const ReadingOrderContext& /*context*/) const {
  const std::size_t n = spans.size();
  std::vector<float> ys(n);
  std::vector<float> xs(n);
  for (std::size_t i = 0; i < n; ++i) {
    ys[i] = spans[i].bbox.y;
    xs[i] = spans[i].bbox.x;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // The swapped arguments make y descend, which also brings NaN to the front. Boxes at (x, y) =
    // (5, 700), (1, 700), (0, 720) give order 2, 1, 0.
    if (auto c = platform::compare_f32_nan_greatest(ys[b], ys[a]); c != 0) return c < 0;
    return platform::compare_f32_nan_greatest(xs[a], xs[b]) < 0;
  });
  // Spans move once, straight into their records.
  return records_in_order(spans, order, OrderSource::Simple);
}

}  // namespace pdf_kolim
