#pragma once
// The lightweight parser's markup scans: a start or end tag with its
// attributes, the end of a comment, and the end of a raw-text element's
// content. Each scan stops at its terminator or at the end of the input,
// so the parser reads every byte a bounded number of times.
#include <cstddef>
#include <string_view>
#include <vector>

#include "parser/document.h"
#include "text/ascii.h"

namespace vornet::tokenizer {

inline constexpr std::size_t npos = std::string_view::npos;

struct TagScan {
  bool complete = false;      // a '>' ended the tag before the input did
  std::size_t name_end = 0;   // the name is [name_start, name_end)
  std::size_t end = 0;        // just past the '>' (the input's end when incomplete)
  bool self_closing = false;  // the tag ended with "/>" outside a value
};

// Scans the tag whose name starts at `name_start` (just past "<" or "</").
// The name runs to white space, '/' or '>'. Attributes follow the HTML
// tokenizer's rules: a name runs to white space, '/', '>' or '=' (a leading
// '=' belongs to it); a value follows '=' (white space around it allowed)
// and is quoted, running to the same quote, or runs to white space or '>'.
// Values keep their bytes. When `attributes` is given, they are appended
// to it in document order (also for an incomplete tag: the caller drops them).
TagScan scan_tag(std::string_view src, std::size_t name_start, kept::Vector<Attribute>* attributes);

// scan_tag for a start tag that is its name alone ("<li>"), most tags of a
// page, without a call; any other tag goes to scan_tag.
inline TagScan scan_start_tag(std::string_view src, std::size_t name_start, kept::Vector<Attribute>* attributes) {
  std::size_t i = name_start;
  while (i < src.size()) {
    const char c = src[i];
    if (c == '>') return TagScan{true, i, i + 1, false};
    if (c == '/' || ascii::is_html_space(static_cast<unsigned char>(c))) break;
    ++i;
  }
  return scan_tag(src, name_start, attributes);
}

// Position of the first "-->" at or after `from`; npos when none.
std::size_t find_comment_end(std::string_view src, std::size_t from);

// Position of the first "</" + `lowercase_name` (ASCII case ignored) followed
// by white space, '/' or '>' at or after `from`; npos when none.
std::size_t find_raw_text_end(std::string_view src, std::size_t from, std::string_view lowercase_name);

}  // namespace vornet::tokenizer
