#pragma once
// Recursive XY cuts: a region is cut at its widest gutter or band gap until
// it is too small or cannot be cut, and the leaves are read in order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

struct XYCutParameters {
  std::uint64_t min_region_spans = 5;  // a region with fewer spans is not cut further
  float valley_ratio = 0.3f;           // a profile cell below this share of the peak is gap
  float min_gap = 15.0f;               // narrowest accepted gap, PDF units
  bool columns_first = true;           // try the column cut before the row cut
  friend bool operator==(const XYCutParameters&, const XYCutParameters&) = default;
};

class XYCutStrategy final : public ReadingOrderStrategy {
 public:
  explicit XYCutStrategy(XYCutParameters parameters) : parameters_(parameters) {}
  const XYCutParameters& parameters() const { return parameters_; }

  // Confidence 0.9, source XYCut, group = block number. Never fails. The
  // context is not read.
  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans,
                                            const ReadingOrderContext& context) const override;
  std::string_view name() const override { return "XYCutStrategy"; }

 private:
  XYCutParameters parameters_;
};

// The page in XY-cut order, headings of several lines kept together.
std::vector<OrderedSpan> order_by_xycut(const XYCutParameters& params, std::vector<TextSpan> spans);
// The same order appended to `out` as records of `source`, numbered on from
// out.size(): each span moves once, straight into its record.
void append_xycut_order(const XYCutParameters& params, std::vector<TextSpan> spans, std::vector<OrderedSpan>& out,
                        OrderSource source);

// The spans themselves in the same order, for callers that want no
// records: each span moves once.
std::vector<TextSpan> order_spans_by_xycut(const XYCutParameters& params, std::vector<TextSpan> spans);
// The same order as indices into `spans`, which are only read (on a page
// with headings of several lines the partition takes copies).
std::vector<std::size_t> xycut_span_order(const XYCutParameters& params, std::span<const TextSpan> spans);

// The same blocks as copies of the spans; the input is left as it was.
std::vector<std::vector<TextSpan>> order_text_blocks(const XYCutParameters& params, const std::vector<TextSpan>& spans);

// The spans of the records, in record order.
std::vector<TextSpan> ordered_into_spans(std::vector<OrderedSpan> ordered);

}  // namespace pdf_kolim
