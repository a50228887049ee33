#include "converter/misnesting.h"

#include <array>
#include <string_view>
#include <vector>

#include "text/node_text.h"
#include "text/tag_tests.h"

namespace vornet {

namespace {

struct Entry {
  NodeId node;
  bool in_code;
  bool in_inline;
  bool in_paragraph;
  bool in_list_item;
};

bool one_of(std::string_view n, std::initializer_list<std::string_view> names) {
  for (std::string_view x : names)
    if (n == x) return true;
  return false;
}

// Text directly inside a table may be ASCII white space only (a no-break
// space or a form feed is content), after references are decoded.
bool table_text_is_content(std::string_view raw) {
  const CowText text = decode_node_text(raw);
  for (char c : text.view())
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) return true;
  return false;
}

bool table_holds_misplaced_child(const DomContext& dom, const ParsedDocument& doc, NodeId table) {
  for (const NodeId c : dom.children(table, doc)) {
    if (!doc.contains(c) || doc.is_comment(c)) continue;
    if (doc.is_text(c)) {
      if (table_text_is_content(doc.text(c))) return true;
      continue;
    }
    const TagInfo* info = dom.tag_info(c, doc);
    const std::string_view name = info ? std::string_view(info->name) : doc.element_name(doc.name_id(c)).lowercase;
    if (!one_of(name, {"tr", "col", "row", "thead", "tbody", "tfoot", "style", "script", "caption", "colgroup",
                       "template"}))
      return true;
  }
  return false;
}

}  // namespace

bool has_misnested_structure(const DomContext& dom, const ParsedDocument& doc) {
  std::vector<Entry> stack;
  for (const NodeId r : dom.roots()) stack.push_back(Entry{r, false, false, false, false});
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    const TagInfo* info = dom.tag_info(e.node, doc);
    if (!info) continue;
    const std::string_view n = info->name;
    if (e.in_paragraph && one_of(n, {"td", "tr", "th"})) return true;
    if (!e.in_code) {
      if (n == "code") {
        e.in_code = true;
      } else if (n == "pre") {
        e.in_code = true;
      } else if (info->block_level && e.in_inline) {
        return true;
      }
    }
    if (e.in_list_item && one_of(n, {"li", "dt", "dd"})) return true;
    if (n == "table" && table_holds_misplaced_child(dom, doc, e.node)) return true;

    Entry child = e;
    child.in_inline = e.in_inline || (is_inline_element(n) && !one_of(n, {"a", "ins", "del"}));
    child.in_paragraph = (e.in_paragraph || n == "p") && !one_of(n, {"body", "html", "table"});
    if (one_of(n, {"li", "dt", "dd"})) child.in_list_item = true;
    else if (one_of(n, {"ul", "ol", "dl", "body", "html", "table"})) child.in_list_item = false;
    const auto kids = dom.children(e.node, doc);
    for (const NodeId c : kids) {
      child.node = c;
      stack.push_back(child);
    }
  }
  return false;
}

}  // namespace vornet
