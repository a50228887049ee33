#include "converter/misnesting.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/document_builder.h"
#include "platform/utf8.h"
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

// Worked out from the name as DomContext::build classes it.
std::uint16_t role_of(std::string_view lowercase) {
  const std::string name = platform::utf8::decode_lossy(lowercase);
  const std::string_view n = name;
  std::uint16_t r = kKnown;
  if (n == "table") r |= kTable;
  if (n == "p") r |= kParagraph;
  const bool is_inline = is_inline_element(n);
  if (is_block_tag(n, is_inline)) r |= kBlockLevel;
  if (one_of(n, {"td", "tr", "th"})) r |= kRowPart;
  if (one_of(n, {"li", "dt", "dd"})) r |= kListPart;
  if (one_of(n, {"ul", "ol", "dl", "body", "html", "table"})) r |= kEndsListItem;
  if (one_of(n, {"body", "html", "table"})) r |= kEndsParagraph;
  if (is_inline && !one_of(n, {"a", "ins", "del"})) r |= kInlineParent;
  if (n == "code" || n == "pre") r |= kCode;
  return r;
}

}  // namespace

void MisnestingCheck::grow(std::uint32_t name_id) {
  std::array<std::uint8_t, 16> unknown;
  unknown.fill(kUnknown);
  // Room for the names to come too: a page meets a few dozen.
  const std::size_t size = std::max<std::size_t>({std::size_t{name_id} + 1, 2 * outcomes_.size(), 64});
  outcomes_.resize(size, unknown);
  roles_.resize(size, 0);
}

std::uint8_t MisnestingCheck::flagged(NodeId id, std::uint32_t name_id, const ElementName& name, std::uint8_t from) {
  std::uint8_t& outcome = outcomes_[name_id][from];
  if (outcome == kUnknown) {
    if (roles_[name_id] == 0) roles_[name_id] = role_of(name.lowercase);
    const std::uint16_t role = roles_[name_id];
    std::uint8_t e = from;
    outcome = kMisnested;
    const bool misnested = ((e & kInParagraph) && (role & kRowPart)) ||
                           (!(e & kInCode) && !(role & kCode) && (role & kBlockLevel) && (e & kInInline)) ||
                           ((e & kInListItem) && (role & kListPart));
    if (!misnested) {
      if (!(e & kInCode) && (role & kCode)) e |= kInCode;
      std::uint8_t child = e & kInCode;
      if ((e & kInInline) || (role & kInlineParent)) child |= kInInline;
      if (((e & kInParagraph) || (role & kParagraph)) && !(role & kEndsParagraph)) child |= kInParagraph;
      if ((role & kListPart) || ((e & kInListItem) && !(role & kEndsListItem))) child |= kInListItem;
      outcome = child | ((role & kTable) ? kTableElement : 0);
    }
    if (!(outcome & kFlagged)) return outcome;
  }
  if (outcome & kMisnested) {
    misnested_ = true;
    return 0;
  }
  tables_.push_back(id);
  return outcome & ~kTableElement;
}

bool MisnestingCheck::found(const DomContext& dom, const ParsedDocument& doc) const {
  if (misnested_) return true;
  for (const NodeId table : tables_)
    if (table_holds_misplaced_child(dom, doc, table)) return true;
  return false;
}

template std::expected<ParsedDocument, ParseError> parse_html_borrowed<MisnestingCheck>(std::string_view source,
                                                                                    MisnestingCheck& observer);

bool has_misnested_structure(const DomContext& dom, const ParsedDocument& doc) {
  // The elements in document order, each told what its parent passed on:
  // a parent comes before its children in the arena.
  MisnestingCheck check;
  std::vector<std::uint8_t> passed(doc.node_count(), 0);
  const std::size_t count = doc.node_count();
  for (NodeId i = 0; i < count; ++i) {
    if (doc.kind(i) != NodeKind::Element) continue;
    const NodeId parent = dom.parent(i);
    const std::uint32_t name_id = doc.name_id(i);
    passed[i] = check.element(i, name_id, doc.element_name(name_id), parent < i ? passed[parent] : 0);
  }
  return check.found(dom, doc);
}

}  // namespace vornet
