#pragma once
// Inline delimiters of the one-pass scanner: emphasis, strong, strike and
// insert markers, and backtick fences around code spans.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/tier1/scanner/state.h"

namespace vornet::tier1 {

// Whether a code element opened with this saved mode becomes a code span.
inline bool code_span_applies(std::uint8_t saved_mode) { return (saved_mode & (mode_bit::kCode | mode_bit::kPre)) == 0; }

// The delimiter an element of this kind writes, given the mode saved when
// it opened; empty when it writes none (code spans have their own fence).
// The start and end sides ask the same question, at every inline element:
// inline.
inline std::string_view inline_delimiter(const ScannerState& state, TagKind kind, std::uint8_t saved_mode) {
  switch (kind) {
    case TagKind::Strong: {
      const bool in_summary = !state.captures.empty() && state.captures.back().kind == CaptureKind::Summary;
      return (saved_mode & mode_bit::kStrong) || in_summary ? "" : "**";
    }
    case TagKind::Emphasis: return "*";
    case TagKind::Strikethrough: return code_span_applies(saved_mode) ? "~~" : "";
    case TagKind::Inserted: return code_span_applies(saved_mode) ? "==" : "";
    default: return "";
  }
}

// wrap_inline_marker for a span that is empty or whose content starts or
// ends with a blank or a non-ASCII byte.
void wrap_inline_marker_at_edges(ScannerState& state, std::size_t output_start, std::string_view delimiter);

// Finishes a span: an empty one loses its opening delimiter, white space at
// its inside edges moves outside, the closing delimiter is written. Most
// spans start and end with a visible ASCII byte: their closing delimiter
// goes at the end, inline.
inline void wrap_inline_marker(ScannerState& state, std::size_t output_start, std::string_view delimiter) {
  std::string& buf = state.current_buffer();
  const auto visible_ascii = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (output_start < buf.size() && visible_ascii(buf[output_start]) && visible_ascii(buf.back())) {
    buf.append(delimiter);
    return;
  }
  wrap_inline_marker_at_edges(state, output_start, delimiter);
}
// Wraps the content written since `output_start` in a backtick fence whose
// length matches no backtick run inside it. `state.mode` is already the
// element's saved mode.
void close_code_span(ScannerState& state, std::size_t output_start);

}  // namespace vornet::tier1
