#pragma once
// The page's spans ordered by the y of their box centres, so that a grid
// or region looks only at the spans whose centres fall into its height.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class SpanCentreIndex {
 public:
  explicit SpanCentreIndex(std::span<const TextSpan> spans);
  // Indices of the spans whose centre y lies in [low, high], ascending
  // (page order); a NaN bound leaves that side open. Spans with a NaN
  // centre y are never returned.
  std::vector<std::uint64_t> in_band(float low, float high) const;

 private:
  std::vector<std::pair<float, std::uint64_t>> by_y_;
};

// The centre of a span's box.
inline float centre_x_of(const TextSpan& s) { return s.bbox.x + s.bbox.width * 0.5F; }
inline float centre_y_of(const TextSpan& s) { return s.bbox.y + s.bbox.height * 0.5F; }

}  // namespace pdf_kolim
