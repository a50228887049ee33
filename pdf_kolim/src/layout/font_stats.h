#pragma once
// Statistics of line positions shared by the font and layout passes.
#include <span>
#include <vector>

namespace pdf_kolim {

// For baselines sorted high to low, the differences a - b of neighbouring
// pairs that lie in [0.5 * size, 3 * size], in order.
std::vector<float> line_spacing_samples(std::span<const float> baselines, float size);

}  // namespace pdf_kolim
