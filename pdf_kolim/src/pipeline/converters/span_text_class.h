#pragma once
// What the Markdown converter asks of a span's text before writing it,
// read in one pass over its bytes: whether it is plain ASCII (valid text
// without NUL, nothing to clean), already collapsed ASCII (nothing for the
// white-space pass to do) and whether the link patterns could match at all.
#include <cstdint>
#include <string_view>

namespace pdf_kolim {

// Kept as bits in one byte: three separate flags came back through memory.
struct SpanTextClass {
  static constexpr std::uint8_t kPlain = 1, kCollapsed = 2, kLinks = 4;
  std::uint8_t bits = 0;

  bool plain_ascii() const { return (bits & kPlain) != 0; }          // ASCII without NUL
  bool collapsed_ascii() const { return (bits & kCollapsed) != 0; }  // ASCII words, single spaces between, none at either end
  bool link_chars() const { return (bits & kLinks) != 0; }           // holds "://", "www." or '@'
};

SpanTextClass classify_span_text(std::string_view text);

}  // namespace pdf_kolim
