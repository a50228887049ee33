#include "text/link_label_escape.h"

#include <string>
#include <vector>

#include "text/byte_search.h"

namespace vornet {

CowText escape_link_brackets(std::string_view text) {
  // A set search through find_first_of calls the library once per byte.
  const std::size_t first = bytes::find_first_of3(text, '[', ']', ']', 0, text.size());
  if (first == bytes::npos) return CowText::borrowed(text);
  // A backslash run before the first bracket may escape it: walk from 0.
  std::vector<bool> marked(text.size(), false);
  std::vector<std::size_t> open;
  std::size_t backslashes = 0;  // length of the backslash run just before i
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    if (escaped) continue;
    if (c == '[') {
      open.push_back(i);
    } else if (c == ']') {
      if (open.empty()) {
        marked[i] = true;
        continue;
      }
      const std::size_t p = open.back();
      open.pop_back();
      const bool followed = i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '[');
      if (followed && (p == 0 || text[p - 1] != '!')) marked[p] = marked[i] = true;
    }
  }
  CowBuilder out(text, 2);
  for (std::size_t i = first; i < text.size(); ++i)
    if (marked[i]) out.insert(i, "\\");
  return std::move(out).finish();
}

}  // namespace vornet
