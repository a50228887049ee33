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
class MisnestingCheck final : public ElementObserver {
 public:
  // What an element passes on depends only on its name and what it was
  // passed: a table per name answers every case in one load.
  std::uint8_t element(NodeId id, std::uint32_t name_id, const ElementName& name,
                       std::uint8_t from_parent) override {
    if (name_id >= outcomes_.size() || !known_[name_id]) learn(name_id, name);
    const std::uint8_t r = outcomes_[name_id][from_parent & 15];
    return r & kFlagged ? flagged(id, r) : r;
  }
  // Whether the document the check was told of holds misnesting.
  bool found(const DomContext& dom, const ParsedDocument& doc) const;

 private:
  static constexpr std::uint8_t kMisnested = 0x80, kTableElement = 0x40, kFlagged = kMisnested | kTableElement;
  void learn(std::uint32_t name_id, const ElementName& name);
  std::uint8_t flagged(NodeId id, std::uint8_t outcome);

  // Per name id and ancestry: the ancestry passed on, with the flags above.
  std::vector<std::array<std::uint8_t, 16>> outcomes_;
  std::vector<std::uint8_t> known_;
  std::vector<NodeId> tables_;  // their children are read in found()
  bool misnested_ = false;
};

// The same check over a built document. No recursion, so any depth is fine.
bool has_misnested_structure(const DomContext& dom, const ParsedDocument& doc);

}  // namespace vornet
