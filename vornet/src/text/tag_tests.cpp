/*
 * Classifies tag names against fixed lists, lower-cases a name, and reads a source address from a
 * node's children. The inline and block tests compare bytes exactly, so "DIV" is not a block name,
 * while the void test ignores ASCII case. The block test depends on the inline answer, which is
 * either passed in or worked out from the name.
 */
#include "text/tag_tests.h"

#include <algorithm>
#include <array>

#include "platform/utf8.h"
#include "text/ascii.h"

namespace vornet {

namespace {

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool is_inline_element(std::string_view name) {
  static constexpr std::array<std::string_view, 6> k1{"a", "b", "i", "q", "s", "u"};
  static constexpr std::array<std::string_view, 4> k2{"br", "em", "rp", "rt"};
  static constexpr std::array<std::string_view, 12> k3{"bdi", "bdo", "dfn", "kbd", "sub", "sup",
                                                       "var", "wbr", "del", "ins", "img", "map"};
  static constexpr std::array<std::string_view, 10> k4{"abbr", "cite", "code", "data", "mark",
                                                       "ruby", "samp", "span", "time", "area"};
  static constexpr std::array<std::string_view, 9> k5{"small", "audio", "video", "track", "embed",
                                                      "param", "input", "label", "meter"};
  static constexpr std::array<std::string_view, 6> k6{"strong", "source", "object", "button", "select", "output"};
  static constexpr std::array<std::string_view, 1> k7{"picture"};
  static constexpr std::array<std::string_view, 2> k8{"textarea", "progress"};
  // The lists are split by length, so a name is compared only with names of its own size. An empty
  // name or one over eight bytes is not inline, and a name added to a list of the wrong length
  // would not be found.
  switch (name.size()) {
    case 1: return one_of(name, k1);
    case 2: return one_of(name, k2);
    case 3: return one_of(name, k3);
    case 4: return one_of(name, k4);
    case 5: return one_of(name, k5);
    case 6: return one_of(name, k6);
    case 7: return one_of(name, k7);
    case 8: return one_of(name, k8);
    default: return false;
  }
}

bool is_void_element(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kVoid{"area", "base", "br", "col", "embed", "hr", "img",
                                                          "input", "link", "meta", "param", "source", "track", "wbr"};
  // The longest void name, "source", has six bytes, so longer names skip the comparisons.
  if (name.empty() || name.size() > 6) return false;
  return std::any_of(kVoid.begin(), kVoid.end(), [&](std::string_view v) { return ascii::iequals(name, v); });
}

// A true `is_inline` settles the answer as false before the block list is searched, whatever the
// name.
bool is_block_tag(std::string_view name, bool is_inline) {
  static constexpr std::array<std::string_view, 32> kBlock{
      "p",       "dd",      "dl",      "dt",       "h1",     "h2",         "h3",        "h4",
      "h5",      "h6",      "hr",      "li",       "ol",     "ul",         "div",       "nav",
      "pre",     "form",    "main",    "aside",    "table",  "tfoot",      "canvas",    "figure",
      "footer",  "header",  "address", "article",  "section", "fieldset",  "blockquote", "figcaption"};
  return !is_inline && one_of(name, kBlock);
}

bool is_block_element(std::string_view name) { return is_block_tag(name, is_inline_element(name)); }

CowText ascii_lowercase_cow(CowText name) {
  const std::string_view v = name.view();
  // A name without "A" to "Z" is returned before to_mut is called, so it stays as it was passed.
  if (std::none_of(v.begin(), v.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return name;
  for (char& c : name.to_mut()) c = ascii::to_lower(c);
  return name;
}

std::optional<std::string> first_source_src(std::span<const NodeId> children, const ParsedDocument& doc) {
  for (const NodeId c : children) {
    if (!doc.is_element(c) || doc.tag_name(c) != "source") continue;
    const Attribute* src = doc.find_attribute(c, "src");
    // The first "source" child decides: when its src is missing or has no value, later ones are
    // not tried.
    if (!src || !src->has_value) return std::nullopt;
    return platform::utf8::decode_lossy(src->value);
  }
  return std::nullopt;
}

}  // namespace vornet
