#pragma once
// Shortening a text to a code-point budget without cutting inside a
// grapheme cluster.
#include <cstdint>
#include <string_view>

#include "text/unicode/segment.h"
#include "text/text_result.h"

namespace krel {

// A hard cut at the last cluster start at or before max_chars - 1, plus U+2026.
TextResult truncate_ellipsis_core(std::string_view text, std::uint64_t max_chars);

// A cut at the last word (or sentence) end at or before max_chars that is a
// cluster boundary (else the last cluster boundary), whitespace clusters
// then trimmed from the end.
TextResult truncate_to_bounds_core(std::string_view text, std::uint64_t max_chars, ChunkBoundary boundary);

}  // namespace krel
