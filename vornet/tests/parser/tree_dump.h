#pragma once
// A compact form of a parsed tree for assertions: elements as
// name(children), texts in single quotes, comments as !{markup}.
#include <string>

#include "parser/document.h"

namespace vornet::testing {

inline void dump_node(const ParsedDocument& doc, NodeId id, std::string& out) {
  switch (doc.kind(id)) {
    case NodeKind::Text: out += "'" + std::string(doc.text(id)) + "'"; return;
    case NodeKind::Comment: out += "!{" + std::string(doc.text(id)) + "}"; return;
    case NodeKind::Element: break;
  }
  out += doc.tag_name(id);
  const auto kids = doc.children(id);
  if (kids.empty()) return;
  out += "(";
  for (std::size_t k = 0; k < kids.size(); ++k) {
    if (k) out += ",";
    dump_node(doc, kids[k], out);
  }
  out += ")";
}

inline std::string dump(const ParsedDocument& doc) {
  std::string out;
  for (std::size_t k = 0; k < doc.roots().size(); ++k) {
    if (k) out += ",";
    dump_node(doc, doc.roots()[k], out);
  }
  return out;
}

}  // namespace vornet::testing
