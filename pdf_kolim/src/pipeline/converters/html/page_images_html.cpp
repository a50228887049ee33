/*
 * Builds the block of image elements for a page, or an empty string without targets.
 */
#include "pipeline/converters/html/page_images_html.h"

#include <fmt/format.h>

#include "pipeline/converters/html/html_escape.h"

namespace pdf_kolim {

std::string render_page_images_html(std::span<const PageImageTarget> targets, std::uint64_t page_index) {
  if (targets.empty()) return {};
  std::string out = "<div class=\"page-images\">\n";
  // Image and page indexes count from 0, so both get 1 added for the reader: index 0 on page 0
  // reads "Image 1 from page 1".
  for (const PageImageTarget& t : targets)
    out += fmt::format("  <img src=\"{}\" alt=\"Image {} from page {}\" style=\"max-width: 100%;\">\n",
                       html_escape(t.target), t.index + 1, page_index + 1);
  out += "</div>\n";
  return out;
}

}  // namespace pdf_kolim
