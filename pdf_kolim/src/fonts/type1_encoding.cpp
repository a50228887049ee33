/*
 * Reads the built-in encoding of a Type 1 font program by scanning its text, without running any
 * PostScript. parse_type1_builtin_encoding looks for /Encoding in the leading part of the program,
 * then goes from one "dup" to the next, lets read_entry parse what follows and turns the glyph
 * name into a character. No result means a predefined encoding, no /Encoding at all or no usable
 * entry.
 */
#include "pdf_kolim/fonts/type1_encoding.h"

#include "pdf_kolim/fonts/glyph_names.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::fonts::type1_encoding";

// PostScript whitespace as this scan knows it (no form feed, no NUL).
bool is_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return pos;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// One "<code> /<name> put" after a "dup" ending at `pos`; the position after
// "put" when the entry reads, with the code and name.
std::optional<std::size_t> read_entry(std::string_view text, std::size_t pos, unsigned& code, std::string_view& name) {
  pos = skip_space(text, pos);
  const std::size_t digits = pos;
  unsigned value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Growth stops once the value passes 255, so a long run of digits cannot overflow and is still
    // rejected below; leading zeros do no harm.
    if (value <= 255) value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    ++pos;
  }
  if (pos == digits || value > 255) return std::nullopt;
  pos = skip_space(text, pos);
  if (pos >= text.size() || text[pos] != '/') return std::nullopt;
  const std::size_t start = ++pos;
  while (pos < text.size() && is_name_char(text[pos])) ++pos;
  if (pos == start) return std::nullopt;
  name = text.substr(start, pos - start);
  pos = skip_space(text, pos);
  // skip_space never passes the end of the text, so substr cannot throw here and a cut-off entry
  // just fails to match.
  if (text.substr(pos, 3) != "put") return std::nullopt;
  code = value;
  return pos + 3;
}

}  // namespace

std::optional<ByteCodeMap<char32_t>> parse_type1_builtin_encoding(std::string_view program) {
  const std::string_view text = program.substr(0, limits::kType1EncodingScanBytes);
  const std::size_t at = text.find("/Encoding");
  if (at == std::string_view::npos) return std::nullopt;
  if (text.substr(skip_space(text, at + 9)).starts_with("StandardEncoding")) {
    LOG_DEBUG(kTarget, "Type 1 font uses StandardEncoding (predefined)");
    return std::nullopt;
  }
  ByteCodeMap<char32_t> map;
  std::size_t pos = at;
  while (true) {
    const std::size_t dup = text.find("dup", pos);
    if (dup == std::string_view::npos) break;
    pos = dup + 3;
    unsigned code = 0;
    std::string_view name;
    if (auto after = read_entry(text, pos, code, name)) {
      // A name the lookup does not know leaves its code unset, and the scan goes on; a later entry
      // for the same code is set over the earlier one.
      if (auto cp = lookup_glyph_name(name)) map.set(static_cast<std::uint8_t>(code), *cp);
      pos = *after;
    }
    pos = skip_space(text, pos);
    const std::string_view rest = text.substr(pos);
    // Ends at the close of the array, so that a "dup" further on in the program is not taken for
    // an entry.
    if (rest.empty() || rest.starts_with("readonly") || rest.starts_with("def")) break;
  }
  if (map.empty()) return std::nullopt;
  LOG_DEBUG(kTarget, "Type 1 built-in encoding parsed: {} character mappings", map.size());
  return map;
}

}  // namespace pdf_kolim
