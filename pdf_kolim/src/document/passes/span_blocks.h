#pragma once
// Spans clustered into blocks (the lines of one paragraph and the
// paragraph's lines) and the blocks read in order when the page really
// shows two large blocks side by side: above before below where blocks
// overlap horizontally, left before right where they overlap vertically.
#include <cstddef>
#include <optional>
#include <vector>

#include "document/passes/position_keys.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Past this many blocks the ordering gives up: the precedence graph
// compares every ordered pair of blocks.
inline constexpr std::size_t kMaxOrderedBlocks = 4096;

// Puts the spans in block order (moved, not copied) and returns true; when
// the page does not show two side-by-side columns of text the list is left
// as it was and the result is false. `text_height` is the page's median
// span height (at least 1); no block joins two spans on one line across
// `gutter`. `keys`, when given, are the position keys of `spans` as listed,
// built by a pass that walked them before.
bool order_span_blocks(std::vector<TextSpan>& spans, float text_height, std::optional<float> gutter,
                       std::optional<PositionKeys> keys = std::nullopt);

}  // namespace pdf_kolim
