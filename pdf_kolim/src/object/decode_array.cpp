/*
 * Drops a decode array whose pairs are all exactly (0, 1), or that has no pairs, and returns other
 * arrays unchanged.
 */
#include "pdf_kolim/decode_array.h"

#include <algorithm>

namespace pdf_kolim {

std::optional<DecodeArray> is_identity_decode(std::optional<DecodeArray> decode) {
  if (!decode) return std::nullopt;
  const bool identity = std::all_of(decode->begin(), decode->end(),
                                    [](const auto& pair) { return pair.first == 0.0f && pair.second == 1.0f; });
  if (identity) return std::nullopt;
  return decode;
}

}  // namespace pdf_kolim
