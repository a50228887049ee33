/*
 * Copies a text while leaving out soft hyphens that join two letters, along with one newline
 * directly after them. Kept stretches are appended whole, and `start` marks the first byte not yet
 * copied.
 */
#include "text/soft_hyphens.h"

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kSoftHyphen = "\u00AD";

bool is_letter(char32_t c) { return (c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || platform::unicode::is_alphabetic(c); }

bool letter_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && is_letter(platform::utf8::next_code_point(text, pos));
}

}  // namespace

std::string clean_soft_hyphens(std::string_view text) {
  if (text.find(kSoftHyphen) == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(kSoftHyphen); at != std::string_view::npos; at = text.find(kSoftHyphen, at + 1)) {
    if (at < start) continue;
    const bool after_letter = at > 0 && is_letter(platform::utf8::last_code_point(text.substr(0, at)));
    // A hyphen that stays needs no copying here: `start` does not move, so the next append carries
    // it. Of two hyphens in a row both stay, as neither has letters on both sides.
    if (!after_letter) continue;
    std::size_t next = at + kSoftHyphen.size();
    if (next < text.size() && text[next] == '\n') ++next;
    if (!letter_at(text, next)) continue;
    out.append(text.substr(start, at - start));
    start = next;
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace pdf_kolim
