#pragma once
// Two ordering passes that page assembly calls and that are not in this
// tree yet: the journal sidebar reordering and the side-column line
// anchoring. Until they land, these stand-ins keep the spans unchanged.
#include <optional>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Stand-in: never finds a sidebar layout.
inline std::optional<std::vector<TextSpan>> reorder_multi_column_spans_pending(const std::vector<TextSpan>&) {
  return std::nullopt;
}
// Stand-in: leaves the list as it is.
inline void anchor_side_column_spans_pending(std::vector<TextSpan>&) {}

}  // namespace pdf_kolim
