/*
 * Rewrites special spaces in one pass over UTF-8 bytes, jumping between E2 lead bytes. Nothing is
 * allocated until a first match is found; from there, the stretches between matches are copied
 * whole.
 */
#include "pipeline/unicode_spaces.h"

namespace pdf_kolim {

namespace {

// The UTF-8 length of a special space starting at `pos` (all are three
// bytes: E2 80 80..8B, E2 80 AF, E2 81 9F), or 0.
std::size_t special_space_at(std::string_view text, std::size_t pos) {
  // A sequence cut short by the end of the text is no match, so the two reads below stay in
  // bounds.
  if (pos + 2 >= text.size() || static_cast<unsigned char>(text[pos]) != 0xE2) return 0;
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  const auto b2 = static_cast<unsigned char>(text[pos + 2]);
  if (b1 == 0x80 && (b2 <= 0x8B || b2 == 0xAF)) return 3;
  if (b1 == 0x81 && b2 == 0x9F) return 3;
  return 0;
}

// Reads two bytes past `pos` unchecked: call it only where special_space_at gave 3.
bool is_zero_width_space(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos + 1]) == 0x80 && static_cast<unsigned char>(text[pos + 2]) == 0x8B;
}

}  // namespace

std::optional<std::string> normalize_unicode_spaces(std::string_view text) {
  std::size_t pos = text.find('\xE2');
  while (pos != std::string_view::npos && special_space_at(text, pos) == 0) pos = text.find('\xE2', pos + 1);
  if (pos == std::string_view::npos) return std::nullopt;

  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  while (pos != std::string_view::npos) {
    if (special_space_at(text, pos) != 0) {
      out.append(text.substr(copied, pos - copied));
      if (!is_zero_width_space(text, pos)) out.push_back(' ');
      copied = pos + 3;
      pos = text.find('\xE2', copied);
    } else {
      // Another character led by E2, such as the en dash (E2 80 93), stays in the pending stretch
      // because `copied` does not move.
      pos = text.find('\xE2', pos + 1);
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace pdf_kolim
