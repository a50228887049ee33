#include "platform/debug_text.h"

#include <unicode/uchar.h>

#include <cstdint>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace platform {

bool debug_printable(char32_t cp) {
  // The plain space is itself a U_SPACE_SEPARATOR, so it has to be let through before the switch
  // refuses that category.
  if (cp == ' ') return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return !u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND);
  }
}

std::string debug_quoted(std::string_view utf8) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t start = i;
    char32_t cp = utf8::next_code_point(utf8, i);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (debug_printable(cp)) out.append(utf8.substr(start, i - start));
    else out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
  }
  out += '"';
  return out;
}

}  // namespace platform
