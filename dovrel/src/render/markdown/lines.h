#pragma once
// Lines of rendered text: a line ends at "\n" (a "\r" before it goes with
// it); a final "\n" makes no empty line; the empty text has none.
#include <string_view>

namespace dovrel::markdown {

template <typename F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      f(text.substr(start));
      return;
    }
    std::size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    f(text.substr(start, end - start));
    start = nl + 1;
  }
}

}  // namespace dovrel::markdown
