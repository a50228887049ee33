#pragma once
// What the Markdown converter asks of a span's text before writing it,
// read in one pass over its bytes: whether it is plain ASCII (valid text
// without NUL, nothing to clean), already collapsed ASCII (nothing for the
// white-space pass to do) and whether the link patterns could match at all.
#include <string_view>

namespace pdf_kolim {

struct SpanTextClass {
  bool plain_ascii = false;      // ASCII without NUL
  bool collapsed_ascii = false;  // ASCII words, single spaces between, none at either end
  bool link_chars = false;       // holds "://", "www." or '@'
};

SpanTextClass classify_span_text(std::string_view text);

}  // namespace pdf_kolim
