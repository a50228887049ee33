#include "parser/document.h"

namespace vornet {

ParsedDocument::ParsedDocument() : source_(std::make_unique<const std::string>()), source_view_(*source_) {}

std::span<const Attribute> ParsedDocument::attributes(NodeId id) const {
  if (!is_element(id)) return {};
  const Node& n = nodes_[id];
  return std::span<const Attribute>(attributes_).subspan(n.first_attribute, n.attribute_count);
}

std::span<const NodeId> ParsedDocument::children(NodeId id) const {
  if (!is_element(id)) return {};
  const Node& n = nodes_[id];
  return std::span<const NodeId>(child_ids_).subspan(n.first_child, n.child_count);
}

const Attribute* ParsedDocument::find_attribute(NodeId id, std::string_view name) const {
  for (const Attribute& a : attributes(id))
    if (a.name == name) return &a;
  return nullptr;
}

}  // namespace vornet
