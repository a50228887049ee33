#include "parser/document.h"

namespace vornet {

ParsedDocument::ParsedDocument() : source_(std::make_unique<const std::string>()), source_view_(*source_) {}

const Attribute* ParsedDocument::find_attribute(NodeId id, std::string_view name) const {
  // Attribute names are a few bytes: compared in place they cost less than
  // the library compare, and the length settles most candidates.
  const std::size_t n = name.size();
  for (const Attribute& a : attributes(id)) {
    if (a.name.size() != n) continue;
    std::size_t i = 0;
    while (i < n && a.name[i] == name[i]) ++i;
    if (i == n) return &a;
  }
  return nullptr;
}

}  // namespace vornet
