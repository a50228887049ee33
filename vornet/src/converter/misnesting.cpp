#include "converter/misnesting.h"

#include <array>
#include <cstdint>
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

namespace {

// What the structure check needs of a tag name, worked out once per name.
enum Role : std::uint8_t {
  kKnown = 1,            // computed
  kRowPart = 2,          // td, tr, th
  kListPart = 4,         // li, dt, dd
  kEndsListItem = 8,     // ul, ol, dl, body, html, table
  kEndsParagraph = 16,   // body, html, table
  kInlineParent = 32,    // inline, except a, ins, del
  kCode = 64,            // code, pre
};

std::uint8_t role_of(std::string_view n) {
  std::uint8_t r = kKnown;
  if (one_of(n, {"td", "tr", "th"})) r |= kRowPart;
  if (one_of(n, {"li", "dt", "dd"})) r |= kListPart;
  if (one_of(n, {"ul", "ol", "dl", "body", "html", "table"})) r |= kEndsListItem;
  if (one_of(n, {"body", "html", "table"})) r |= kEndsParagraph;
  if (is_inline_element(n) && !one_of(n, {"a", "ins", "del"})) r |= kInlineParent;
  if (n == "code" || n == "pre") r |= kCode;
  return r;
}

}  // namespace

bool has_misnested_structure(const DomContext& dom, const ParsedDocument& doc) {
  std::vector<std::uint8_t> roles(doc.name_count(), 0);
  std::vector<Entry> stack;
  for (const NodeId r : dom.roots()) stack.push_back(Entry{r, false, false, false, false});
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    const TagInfo* info = dom.tag_info(e.node, doc);
    if (!info) continue;
    const std::string_view n = info->name;
    const std::uint32_t id = doc.name_id(e.node);
    std::uint8_t role = id < roles.size() ? roles[id] : 0;
    if (role == 0) {
      role = role_of(n);
      if (id < roles.size()) roles[id] = role;
    }
    if (e.in_paragraph && (role & kRowPart)) return true;
    if (!e.in_code) {
      if (role & kCode) {
        e.in_code = true;
      } else if (info->block_level && e.in_inline) {
        return true;
      }
    }
    if (e.in_list_item && (role & kListPart)) return true;
    if (n == "table" && table_holds_misplaced_child(dom, doc, e.node)) return true;

    Entry child = e;
    child.in_inline = e.in_inline || (role & kInlineParent);
    child.in_paragraph = (e.in_paragraph || n == "p") && !(role & kEndsParagraph);
    if (role & kListPart) child.in_list_item = true;
    else if (role & kEndsListItem) child.in_list_item = false;
    const auto kids = dom.children(e.node, doc);
    for (const NodeId c : kids) {
      child.node = c;
      stack.push_back(child);
    }
  }
  return false;
}

}  // namespace vornet
