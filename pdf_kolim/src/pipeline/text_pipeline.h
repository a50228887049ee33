#pragma once
// The step between a page's spans and the converters: reading order from
// the held strategy (or the caller's own order, or the vertical-writing
// order for pages written mostly top to bottom), then every right-to-left
// run on a line turned to read from its rightmost span.
#include <memory>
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

 private:
  std::unique_ptr<ReadingOrderStrategy> strategy_;
};

}  // namespace pdf_kolim
