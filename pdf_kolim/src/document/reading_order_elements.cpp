#include "document/reading_order_elements.h"

#include <utility>

namespace pdf_kolim {

std::vector<IndexedSpan> index_spans(std::vector<TextSpan> spans, std::uint64_t base) {
  std::vector<IndexedSpan> out;
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) out.push_back(IndexedSpan{base + i, std::move(spans[i])});
  return out;
}

std::vector<OrderedSpan> unwrap_indexed_spans(std::vector<IndexedSpan> spans, std::uint64_t base) {
  std::vector<OrderedSpan> out;
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    append_ordered_span(out, std::move(spans[i].span), base + i, OrderSource::Simple);
  return out;
}

std::vector<OrderedSpan> ordered_spans_from_spans(std::vector<TextSpan> spans, std::uint64_t base) {
  std::vector<OrderedSpan> out;
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    append_ordered_span(out, std::move(spans[i]), base + i, OrderSource::Simple);
  return out;
}

}  // namespace pdf_kolim
