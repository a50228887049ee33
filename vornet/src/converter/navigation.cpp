/*
 * Compares an element's role, aria-label, class and id with fixed word lists to tell whether it is
 * page furniture. Role, class and id values are cut into words, normalised and compared whole,
 * while aria-label is lowered and searched for substrings. The lists are constants handed out as
 * spans, so other rules can run the same word test with a list of their choice.
 */
#include "converter/navigation.h"

#include <array>
#include <string>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace vornet {

namespace {

constexpr std::array<std::string_view, 4> kRoleWords = {"navigation", "menubar", "tablist", "toolbar"};
constexpr std::array<std::string_view, 5> kLabelWords = {"navigation", "menu", "contents", "table of contents", "toc"};
constexpr std::array<std::string_view, 30> kClassWords = {
    "nav",      "navigation", "navbar",      "breadcrumbs", "breadcrumb",  "toc",           "sidebar",
    "sidenav",  "menu",       "menubar",     "mainmenu",    "subnav",      "tabs",          "tablist",
    "toolbar",  "pager",      "pagination",  "skipnav",     "skip-link",   "skiplinks",     "site-nav",
    "site-menu", "site-header", "site-footer", "topbar",    "bottombar",   "masthead",      "vector-nav",
    "vector-header", "vector-footer"};
constexpr std::array<std::string_view, 12> kClutterWords = {
    "cookie", "consent",      "gdpr",   "banner",        "advertisement",    "ad-container",
    "advert", "social-share", "share-buttons", "popup", "modal-overlay", "newsletter-signup"};

// Normalises the caller's word in place, then compares it whole: "Site_Nav" becomes "site-nav" and
// matches, while "navy" does not match "nav". A list entry must therefore be lower case and free
// of ".", "/", ":" and "_", or no word can equal it.
bool word_matches(std::string& word, std::span<const std::string_view> words) {
  for (char& c : word) {
    if (c == '.' || c == '/' || c == ':' || c == '_') c = '-';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view w : words)
    if (word == w) return true;
  return false;
}

}  // namespace

std::span<const std::string_view> clutter_words() { return kClutterWords; }
std::span<const std::string_view> navigation_role_words() { return kRoleWords; }
std::span<const std::string_view> navigation_label_words() { return kLabelWords; }
std::span<const std::string_view> navigation_class_words() { return kClassWords; }

bool attribute_has_listed_word(const ParsedDocument& doc, NodeId element, std::string_view attribute,
                               std::span<const std::string_view> words) {
  const Attribute* attr = doc.find_attribute(element, attribute);
  if (!attr) return false;
  // Decoded first so that the scan below steps over well-formed UTF-8.
  const std::string value = platform::utf8::decode_lossy(attr->value);
  std::string word;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t start = pos;
    const char32_t cp = platform::utf8::next_code_point(value, pos);
    if (platform::unicode::is_white_space(cp)) {
      if (!word.empty() && word_matches(word, words)) return true;
      word.clear();
    } else {
      // Takes the whole byte sequence of the code point, from start to the advanced pos.
      word.append(value, start, pos - start);
    }
  }
  // The last word has no white space after it to trigger the test in the loop.
  return !word.empty() && word_matches(word, words);
}

bool is_navigation_container(const ParsedDocument& doc, NodeId element) {
  if (attribute_has_listed_word(doc, element, "role", kRoleWords)) return true;
  if (const Attribute* label = doc.find_attribute(element, "aria-label")) {
    std::string lowered = platform::utf8::decode_lossy(label->value);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A phrase may stand anywhere in the label: "Main Menu" is lowered to "main menu", which
    // contains "menu".
    for (std::string_view w : kLabelWords)
      if (lowered.find(w) != std::string::npos) return true;
  }
  return attribute_has_listed_word(doc, element, "class", kClassWords) ||
         attribute_has_listed_word(doc, element, "id", kClassWords);
}

}  // namespace vornet
