#include "document/passes/page_row_order.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "layout/line_keys.h"
#include "layout/span_compare.h"
#include "platform/float_order.h"

namespace pdf_kolim {

void order_page_spans_by_rows(std::vector<TextSpan>& spans) {
  if (spans.size() < 2) return;
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const std::vector<float> line_ys = order_spans_by_rotation(spans, order);
  std::vector<SpanOrderKey> keys;
  keys.reserve(spans.size());
  // Rotation is already folded into the line key: every span compares in
  // one class.
  for (std::size_t i = 0; i < spans.size(); ++i) keys.push_back(span_order_key(0.0f, line_ys[i], spans[i].bbox.x));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (auto c = compare_span_order_keys(keys[a], keys[b]); c != 0) return c < 0;
    return platform::compare_f32_nan_greatest(spans[b].bbox.y, spans[a].bbox.y) < 0;
  });
  std::vector<TextSpan> out;
  out.reserve(spans.size());
  for (const std::size_t i : order) out.push_back(std::move(spans[i]));
  spans = std::move(out);
}

}  // namespace pdf_kolim
