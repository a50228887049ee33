/*
 * Lower-cases pure ASCII by adding 32 to A-Z and sends other text through ICU with the root
 * locale, so the process's default locale does not affect the mapping.
 */
#include "text/unicode/case_map.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace krel {

std::string lower_case_full(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii) {
    out.assign(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  s.toLower(icu::Locale::getRoot());
  s.toUTF8String(out);
  return out;
}

}  // namespace krel
