#pragma once
// The inline text of a list of nodes, as a link label: text in document
// order up to the block-level elements among them, which are reported and
// not entered.
#include <span>
#include <string>
#include <vector>

#include "converter/dom_context.h"
#include "parser/document.h"

namespace vornet {

struct LinkLabelParts {
  std::string text;               // references decoded; white space untouched
  std::vector<NodeId> block_nodes;  // block-level elements met, in order
  bool has_block = false;
};

LinkLabelParts collect_inline_text(std::span<const NodeId> nodes, const ParsedDocument& doc, const DomContext& dom);

}  // namespace vornet
