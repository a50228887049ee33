/*
 * Scans white-space separated tokens for the first Tf operator with a usable number right before
 * it and returns that number as the font size. Only one earlier token is remembered, so "/Helv 12
 * Tf" gives 12. A Tf whose preceding token is not wholly a finite number above zero is passed over
 * and the scan goes on; if none qualifies, the result is 10.
 */
#include "pdf_kolim/extractors/appearance_font_size.h"

#include <cmath>
#include <charconv>
#include <system_error>

#include "platform/parse_number.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

float appearance_font_size(std::string_view text) {
  std::string_view previous;
  std::size_t pos = 0, start = 0;
  bool in_token = false;
  auto finish = [&](std::string_view token) -> float {
    if (token == "Tf" && !previous.empty()) {
      float size = 0;
      const char* last = previous.data() + previous.size();
      auto [end, ec] = platform::from_chars_float(previous.data(), last, size);
      // An infinite size would poison every layout sum downstream.
      if (ec == std::errc() && end == last && size > 0 && std::isfinite(size)) return size;
    }
    previous = token;
    return 0;
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (platform::unicode::is_white_space(c)) {
      if (in_token) {
        if (float size = finish(text.substr(start, at - start)); size > 0) return size;
        in_token = false;
      }
    } else if (!in_token) {
      in_token = true;
      start = at;
    }
  }
  // A final token has no white space after it to close it.
  if (in_token)
    if (float size = finish(text.substr(start)); size > 0) return size;
  return 10.0f;
}

}  // namespace pdf_kolim
