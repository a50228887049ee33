/*
 * Scans raw content bytes for a standalone BT or Do token without parsing the stream, so the same
 * bytes inside a string such as (BT) also count.
 */
#include "pdf_kolim/extractors/text_presence.h"

namespace pdf_kolim {
namespace {

bool is_delimiter(char c) {
  switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ':
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool content_has_bt_or_do(std::string_view content) {
  const std::size_t n = content.size();
  if (n < 2) return false;
  for (std::size_t i = content.find_first_of("BD"); i != std::string_view::npos && i + 1 < n;
       i = content.find_first_of("BD", i + 1)) {
    const char second = content[i] == 'B' ? 'T' : 'o';
    if (content[i + 1] != second) continue;
    // Each side needs a delimiter or the buffer's edge: "q BT\n" matches at index 2, while "BTX"
    // and "ABT" do not.
    const bool starts = i == 0 || is_delimiter(content[i - 1]);
    const bool ends = i + 2 == n || is_delimiter(content[i + 2]);
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace pdf_kolim
