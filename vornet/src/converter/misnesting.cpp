#include "converter/misnesting.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/node_text.h"
#include "text/tag_tests.h"

namespace vornet {

namespace {

// The ancestry an element is seen in.
enum : std::uint8_t { kInCode = 1, kInInline = 2, kInParagraph = 4, kInListItem = 8 };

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
enum Role : std::uint16_t {
  kKnown = 1,            // computed
  kRowPart = 2,          // td, tr, th
  kListPart = 4,         // li, dt, dd
  kEndsListItem = 8,     // ul, ol, dl, body, html, table
  kEndsParagraph = 16,   // body, html, table
  kInlineParent = 32,    // inline, except a, ins, del
  kCode = 64,            // code, pre
  kTable = 128,          // table
  kParagraph = 256,      // p
  kBlockLevel = 512,     // the name's block_level fact
};

std::uint16_t role_of(const TagInfo& info) {
  const std::string_view n = info.name;
  std::uint16_t r = kKnown;
  if (n == "table") r |= kTable;
  if (n == "p") r |= kParagraph;
  if (info.block_level) r |= kBlockLevel;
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
  std::vector<std::uint16_t> roles(doc.name_count(), 0);
  // What each element passes to its children. The arena is in document
  // order, so a parent's flags are set before its children are read.
  std::vector<std::uint8_t> passed(doc.node_count(), 0);
  // The count is read once: the byte stores below may alias anything, so a
  // bound in the loop condition would be worked out again at every node.
  const std::size_t count = doc.node_count();
  for (NodeId i = 0; i < count; ++i) {
    // Texts and comments, about half the nodes, pass on nothing.
    if (doc.kind(i) != NodeKind::Element) continue;
    const TagInfo* info = dom.tag_info(i, doc);
    if (!info) continue;
    const std::uint32_t id = doc.name_id(i);
    std::uint16_t role = id < roles.size() ? roles[id] : 0;
    if (role == 0) {
      role = role_of(*info);
      if (id < roles.size()) roles[id] = role;
    }
    const NodeId parent = dom.parent(i);
    std::uint8_t e = parent < i ? passed[parent] : 0;
    if ((e & kInParagraph) && (role & kRowPart)) return true;
    if (!(e & kInCode)) {
      if (role & kCode) {
        e |= kInCode;
      } else if ((role & kBlockLevel) && (e & kInInline)) {
        return true;
      }
    }
    if ((e & kInListItem) && (role & kListPart)) return true;
    if ((role & kTable) && table_holds_misplaced_child(dom, doc, i)) return true;

    std::uint8_t child = e & kInCode;
    if ((e & kInInline) || (role & kInlineParent)) child |= kInInline;
    if (((e & kInParagraph) || (role & kParagraph)) && !(role & kEndsParagraph)) child |= kInParagraph;
    if ((role & kListPart) || ((e & kInListItem) && !(role & kEndsListItem))) child |= kInListItem;
    passed[i] = child;
  }
  return false;
}

}  // namespace vornet
