#pragma once
// Which text in a page band counts as a running header or footer: the same
// trimmed text on enough distinct pages, at nearly one place on each.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct BandOccurrence {
  std::uint64_t page = 0;
  Rect box;
};

// ceil(threshold x pages) in single precision, at least 1; the threshold
// is clamped to [0, 1] and a NaN or infinite one counts as 1.
std::uint64_t required_pages(float threshold, std::uint64_t pages);

// Trimmed band text worth comparing across pages: 4 bytes or more and not
// all digits (a page number never counts).
bool is_comparable_band_text(std::string_view trimmed);

// The occurrences of every text found on at least `required` distinct
// pages whose boxes spread at most 40 across and 24 up and down.
std::vector<BandOccurrence> repeated_band_occurrences(const std::map<std::string, std::vector<BandOccurrence>>& by_text,
                                                      std::uint64_t required);

}  // namespace pdf_kolim
