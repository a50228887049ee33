#include "layout/font_stats.h"

namespace pdf_kolim {

std::vector<float> line_spacing_samples(std::span<const float> baselines, float size) {
  std::vector<float> out;
  const float lo = 0.5f * size;
  const float hi = 3.0f * size;
  for (std::size_t i = 1; i < baselines.size(); ++i) {
    const float d = baselines[i - 1] - baselines[i];
    if (lo <= d && d <= hi) out.push_back(d);
  }
  return out;
}

}  // namespace pdf_kolim
