/*
 * Walks the nodes depth first on an explicit stack, so deep nesting uses heap memory and not call
 * depth.
 */
#include "converter/utility/content/inline_text.h"

#include "platform/utf8.h"
#include "text/ascii.h"
#include "text/node_text.h"
#include "text/tag_tests.h"

namespace vornet {

namespace {

// Without tag info the name is decoded and lowered here, so that upper-case ASCII letters do not
// affect the lookup.
bool is_block_level(NodeId n, const ParsedDocument& doc, const DomContext& dom) {
  if (const TagInfo* info = dom.tag_info(n, doc)) return info->block_level;
  std::string name = platform::utf8::decode_lossy(doc.tag_name(n));
  for (char& c : name) c = ascii::to_lower(c);
  return is_block_element(name);
}

}  // namespace

LinkLabelParts collect_inline_text(std::span<const NodeId> nodes, const ParsedDocument& doc, const DomContext& dom) {
  LinkLabelParts out;
  // Pushed in reverse so the first node is on top: for A, B, A's children land above B and come
  // out before it.
  std::vector<NodeId> stack(nodes.rbegin(), nodes.rend());
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    if (!doc.contains(n)) continue;
    switch (doc.kind(n)) {
      case NodeKind::Text: append_node_text(out.text, doc.text(n)); break;
      case NodeKind::Comment: break;
      case NodeKind::Element: {
        if (is_block_level(n, doc, dom)) {
          // Only this subtree is skipped; text in later siblings still joins the label.
          out.block_nodes.push_back(n);
          out.has_block = true;
          break;
        }
        const std::span<const NodeId> kids = dom.reached(n) ? dom.children(n, doc) : doc.children(n);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
        break;
      }
    }
  }
  return out;
}

}  // namespace vornet
