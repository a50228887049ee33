#pragma once
// Inline delimiters of the one-pass scanner: emphasis, strong, strike and
// insert markers, and backtick fences around code spans.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/tier1/scanner/state.h"

namespace vornet::tier1 {

// The delimiter an element of this kind writes, given the mode saved when
// it opened; empty when it writes none (code spans have their own fence).
// The start and end sides ask the same question.
std::string_view inline_delimiter(const ScannerState& state, TagKind kind, std::uint8_t saved_mode);
// Whether a code element opened with this saved mode becomes a code span.
bool code_span_applies(std::uint8_t saved_mode);

// Finishes a span: an empty one loses its opening delimiter, white space at
// its inside edges moves outside, the closing delimiter is written.
void wrap_inline_marker(ScannerState& state, std::size_t output_start, std::string_view delimiter);
// Wraps the content written since `output_start` in a backtick fence whose
// length matches no backtick run inside it. `state.mode` is already the
// element's saved mode.
void close_code_span(ScannerState& state, std::size_t output_start);

}  // namespace vornet::tier1
