#pragma once
// The step between a page's spans and the converters: reading order from
// the held strategy (or the caller's own order, or the vertical-writing
// order for pages written mostly top to bottom), then every right-to-left
// run on a line turned to read from its rightmost span.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

class TextPipeline {
 public:
  // `strategy` must not be null.
  explicit TextPipeline(std::unique_ptr<ReadingOrderStrategy> strategy);

  const ReadingOrderStrategy& strategy() const { return *strategy_; }

  // The spans in reading order, or the strategy's error unchanged.
  PdfResult<std::vector<OrderedSpan>> process(std::vector<TextSpan> spans, ReadingOrderContext context) const;
  // The same spans in the same order without their records.
  PdfResult<std::vector<TextSpan>> process_spans(std::vector<TextSpan> spans, ReadingOrderContext context) const;
  // The process_spans() order as indices into `spans`, where the road and
  // the strategy give it by reading the spans alone; none otherwise.
  std::optional<std::vector<std::size_t>> span_order(std::span<const TextSpan> spans,
                                                     const ReadingOrderContext& context) const;

 private:
  std::unique_ptr<ReadingOrderStrategy> strategy_;
};

}  // namespace pdf_kolim
