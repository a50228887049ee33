#include "parser/document.h"

namespace vornet {

ParsedDocument::ParsedDocument() : source_(std::make_unique<const std::string>()), source_view_(*source_) {}

void ParsedDocument::copy_parents(NodeId* parents, std::uint32_t* sibling_indexes) const {
  // The arena is read through locals: a store through the tables could
  // otherwise be taken to change it, and its bounds read again per node.
  const Node* nodes = nodes_.data();
  const std::size_t n = nodes_.size();
  for (std::size_t i = 0; i < n; ++i) {
    parents[i] = nodes[i].parent;
    sibling_indexes[i] = nodes[i].sibling_index;
  }
}

const Attribute* ParsedDocument::find_attribute(NodeId id, std::string_view name) const {
  for (const Attribute& a : attributes(id))
    if (a.name == name) return &a;
  return nullptr;
}

}  // namespace vornet
