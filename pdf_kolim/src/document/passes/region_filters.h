#pragma once
// The region options of the page conversions: spans matching an excluded
// rectangle are dropped, and with an include region only spans matching it
// stay. The order of the kept spans is unchanged.
#include <vector>

#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// With the default options nothing is removed. Never fails.
std::vector<TextSpan> apply_region_filters(std::vector<TextSpan> spans, const ConversionOptions& options);

}  // namespace pdf_kolim
