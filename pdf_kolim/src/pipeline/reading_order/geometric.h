#pragma once
// Reading order from geometry alone: a page with at least three wide gaps
// between its text extents is read column by column, left to right, each
// column cut into groups at unusually large vertical steps; any other page
// is read row by row.
#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

class GeometricStrategy final : public ReadingOrderStrategy {
 public:
  explicit GeometricStrategy(float min_column_gap) : min_column_gap_(min_column_gap) {}
  // The least distance between the left edges of two columns.
  float min_column_gap() const { return min_column_gap_; }

  // Confidence 0.85, source Geometric; groups only on multi-column pages.
  // Never fails. The context is not read.
  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans,
                                            const ReadingOrderContext& context) const override;
  std::string_view name() const override { return "GeometricStrategy"; }

 private:
  std::vector<OrderedSpan> order_columns(std::vector<TextSpan> spans) const;

  float min_column_gap_;
};

}  // namespace pdf_kolim
