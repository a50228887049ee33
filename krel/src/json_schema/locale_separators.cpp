/*
 * Turns a language tag into the decimal and digit-group marks used to read its numbers. The tag is
 * trimmed, lowercased, given "-" for "_" and split into language and region. A chain of tests then
 * runs from particular regions to whole language groups, and the first match decides. Malformed
 * tags and English for two regions give no pair, while languages outside the table take the
 * English marks.
 */
#include "json_schema/locale_separators.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

#include "platform/unicode_props.h"

namespace krel {

namespace {

bool in(std::string_view x, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set)
    if (x == s) return true;
  return false;
}

bool ascii_letters(std::string_view s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

std::optional<LocaleSeparators> locale_separator_pair(std::string_view tag) {
  tag = platform::unicode::trim_white_space(tag);
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(tag.data(), static_cast<std::int32_t>(tag.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  for (char& c : lower)
    if (c == '_') c = '-';
  const std::string_view text(lower);
  const std::size_t dash = text.find('-');
  const std::string_view language = text.substr(0, dash);
  std::string_view region;
  if (dash != std::string_view::npos) {
    // The region is whatever stands between the first and second dash, so "de-CH-1996" yields
    // "ch". A tag without a dash leaves it empty.
    const std::string_view rest = text.substr(dash + 1);
    region = rest.substr(0, rest.find('-'));
  }
  // An empty tag and one such as "-de" both leave the language empty and are refused here.
  if (language.empty() || !ascii_letters(language)) return std::nullopt;
  for (char c : region)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  const LocaleSeparators english{U'.', U','};
  if (language.size() != 2) return english;
  if (language == "de") return region == "ch" ? LocaleSeparators{U'.', U'\u2019'} : LocaleSeparators{U',', U'.'};
  if (language == "es")
    return in(region, {"mx", "us", "419"}) ? english : LocaleSeparators{U',', U'.'};
  // This has to stand before the final fallback, which would otherwise give these two regions the
  // plain English pair.
  if (language == "en" && in(region, {"in", "pk"})) return std::nullopt;
  if (in(language, {"it", "pt", "nl", "ca", "el", "sl", "hr", "sr"})) return LocaleSeparators{U',', U'.'};
  if (in(language, {"fr", "ru", "uk", "pl", "cs", "sk", "da", "fi", "sv", "ro", "hu", "vi", "lt", "lv", "et", "bg",
                    "no", "nb", "nn"}))
    return LocaleSeparators{U',', kWhitespaceGrouping};
  if (in(language, {"ar", "fa", "ur"})) return LocaleSeparators{U'\u066B', U'\u066C'};
  return english;
}

}  // namespace krel
