/*
 * Pulls the destination out of a Markdown link, handing back the input itself when part of that
 * shape is absent.
 */
#include "text/link_target.h"

#include <string>

namespace vornet {

CowText markdown_link_target(std::string_view text) {
  const std::size_t mark = text.find("](");
  if (mark == std::string_view::npos) return CowText::borrowed(text);
  if (text.substr(0, mark).find('[') == std::string_view::npos) return CowText::borrowed(text);
  // For "[a](/b)", mark is 2, start 4 and close 6, giving "/b".
  const std::size_t start = mark + 2;
  const std::size_t close = text.find(')', start);
  if (close == std::string_view::npos || close == start) return CowText::borrowed(text);
  return CowText::owned(std::string(text.substr(start, close - start)));
}

}  // namespace vornet
