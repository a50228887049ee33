#include "parser/document.h"

namespace vornet {

ParsedDocument::ParsedDocument() : source_(std::make_unique<const std::string>()), source_view_(*source_) {}

const Attribute* ParsedDocument::find_attribute(NodeId id, std::string_view name) const {
  for (const Attribute& a : attributes(id))
    if (a.name == name) return &a;
  return nullptr;
}

}  // namespace vornet
