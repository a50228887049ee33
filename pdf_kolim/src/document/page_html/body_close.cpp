/*
 * Searches from the end for the exact lower-case closing body tag; other spellings give none.
 */
#include "document/page_html/body_close.h"

namespace pdf_kolim {

std::optional<std::size_t> find_last_body_close(std::string_view html) {
  const std::size_t at = html.rfind("</body>");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

}  // namespace pdf_kolim
