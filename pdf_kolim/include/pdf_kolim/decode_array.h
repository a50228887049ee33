#pragma once
// An image's /Decode array as (low, high) pairs, one per colour component.
#include <optional>
#include <utility>
#include <vector>

namespace pdf_kolim {

using DecodeArray = std::vector<std::pair<float, float>>;

// The array, or nothing when it changes nothing: every pair exactly (0, 1)
// (negative zero counts as zero; NaN never matches), the empty array too.
std::optional<DecodeArray> is_identity_decode(std::optional<DecodeArray> decode);

}  // namespace pdf_kolim
