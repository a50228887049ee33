#pragma once
// CSS-selector queries over a parsed document.
//
// Supported: type selectors and "*", ".class", "#id", attribute selectors
// [a], [a=v], [a~=v], [a^=v], [a$=v], [a*=v] (v an identifier or a quoted
// string), ":not(simple)", the descendant (white space) and child (">")
// combinators, and comma-separated lists. Anything else does not parse,
// and an unparsed selector matches nothing.
//
// Type and attribute names compare ASCII case-insensitively, as in HTML
// documents; class, id and attribute values compare exactly against the
// raw attribute bytes (character references are not decoded).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/document.h"

namespace vornet {

class SelectorList {
 public:
  static std::optional<SelectorList> parse(std::string_view text);

  // Whether the element `id` matches one of the selectors.
  bool matches(const ParsedDocument& doc, NodeId id) const;

  enum class SimpleKind : std::uint8_t {
    Type,
    Universal,
    Class,
    Id,
    AttributeExists,
    AttributeEquals,
    AttributeWord,
    AttributePrefix,
    AttributeSuffix,
    AttributeSubstring
  };
  struct Simple {
    SimpleKind kind;
    bool negated = false;
    std::string name;   // type name (lower-case) or attribute name
    std::string value;  // class, id or attribute value
  };
  enum class Combinator : std::uint8_t { Descendant, Child };
  struct Compound {
    std::vector<Simple> simples;
    Combinator combinator = Combinator::Descendant;  // to the compound before it
  };
  using Complex = std::vector<Compound>;  // left to right

 private:
  friend std::vector<NodeId> select_all(const ParsedDocument& doc, const SelectorList& selectors);
  std::vector<Complex> selectors_;
};

// Every element that matches, in document order.
std::vector<NodeId> select_all(const ParsedDocument& doc, const SelectorList& selectors);

}  // namespace vornet
