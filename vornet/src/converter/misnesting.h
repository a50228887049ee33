#pragma once
// Whether the parsed tree holds nesting that the HTML standard would
// restructure and the walk converts badly: a block element under an inline
// one, a table cell or row under a paragraph, a list item directly under
// another, or text and foreign elements directly inside a table.
#include <array>
#include <cstdint>
#include <vector>

#include "converter/dom_context.h"
#include "parser/document.h"
#include "parser/parse.h"

namespace vornet {

// The check as the parser adds elements: hand it to parse_html_borrowed,
// then ask found() of the document that parse built.
class MisnestingCheck {
 public:
  // What an element passes on depends only on its name and what it was
  // passed: a table per name answers each case in one load once it has
  // been worked out (on first use, so a small page pays for few).
  std::uint8_t element(NodeId id, std::uint32_t name_id, const ElementName& name,
                       std::uint8_t from_parent) {
    if (name_id >= outcomes_.size()) grow(name_id);
    const std::uint8_t r = outcomes_[name_id][from_parent & 15];
    return r & kFlagged ? flagged(id, name_id, name, from_parent & 15) : r;
  }
  // Whether the document the check was told of holds misnesting.
  bool found(const DomContext& dom, const ParsedDocument& doc) const;

 private:
  static constexpr std::uint8_t kMisnested = 0x80, kTableElement = 0x40, kFlagged = kMisnested | kTableElement;
  static constexpr std::uint8_t kUnknown = 0xFF;  // not worked out yet
  void grow(std::uint32_t name_id);
  std::uint8_t flagged(NodeId id, std::uint32_t name_id, const ElementName& name, std::uint8_t from);

  // Per name id and ancestry: the ancestry passed on, with the flags above.
  std::vector<std::array<std::uint8_t, 16>> outcomes_;
  std::vector<std::uint16_t> roles_;  // per name id, 0 until worked out
  std::vector<NodeId> tables_;        // their children are read in found()
  bool misnested_ = false;
};

// The same check over a built document. No recursion, so any depth is fine.
bool has_misnested_structure(const DomContext& dom, const ParsedDocument& doc);

}  // namespace vornet
