#pragma once
// The side-column line anchoring that page assembly runs after the row
// sort is not in this tree yet; until it lands this stand-in keeps the
// spans unchanged.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Stand-in: leaves the list as it is.
inline void anchor_side_column_spans_pending(std::vector<TextSpan>&) {}

}  // namespace pdf_kolim
