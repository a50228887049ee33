/*
 * Builds one set of tag facts per distinct element name and answers questions about a node's
 * neighbours during the walk. A node finds its facts through its name id, so classification runs
 * once per name, not once per node. Sibling questions pass through siblings_of, mostly by way of
 * scan, and several answers are kept in tables indexed by node id. Those tables lag behind size_
 * until a question needs them. The context keeps a pointer to the document passed to build, and
 * queries should be given that same document.
 */
#include "converter/dom_context.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8.h"
#include "text/node_text.h"
#include "text/tag_tests.h"

namespace vornet {

// A name gets at most one bit, so a caller can test several roles with one mask. The comparison is
// exact: build passes the lower-cased name, and "LI" would give 0.
std::uint8_t list_role_of(std::string_view name) {
  if (name == "li") return kListItemTag;
  if (name == "ul" || name == "ol") return kListTag;
  if (name == "p") return kParagraphTag;
  if (name == "hr" || name == "dl" || name == "div" || name == "pre" || name == "table" || name == "blockquote")
    return kItemBlockTag;
  if (name == "input") return kInputTag;
  return 0;
}

FigureRole figure_role_of(std::string_view name) {
  using R = FigureRole;
  if (name == "table") return R::Table;
  if (name == "a") return R::Link;
  if (name == "th") return R::HeaderCell;
  if (name == "cell") return R::RoleCell;
  if (name == "img" || name == "graphic") return R::Image;
  if (name == "caption") return R::Caption;
  return R::None;
}

DomContext DomContext::build(const ParsedDocument& doc) {
  DomContext ctx;
  ctx.doc_ = &doc;
  ctx.roots_.assign(doc.roots().begin(), doc.roots().end());
  const std::size_t n = doc.node_count();
  // ensure_capacity takes an index, not a count: 5 nodes pass 4 and size_ becomes 5. Without the
  // guard an empty document would wrap n - 1 to a huge index.
  if (n > 0) ctx.ensure_capacity(static_cast<NodeId>(n - 1));

  ctx.name_infos_.reserve(doc.name_count());
  // Entries are pushed in name id order with none skipped, because name_info uses the id directly
  // as the vector index.
  for (std::uint32_t k = 0; k < doc.name_count(); ++k) {
    TagInfo info;
    info.name = platform::utf8::decode_lossy(doc.element_name(k).lowercase);
    // The inline answer is shared by two facts, but script and style are added to inline_like
    // only; is_block_tag still sees the plain answer.
    const bool is_inline = is_inline_element(info.name);
    info.inline_like = is_inline || info.name == "script" || info.name == "style";
    info.block_level = is_block_tag(info.name, is_inline);
    info.family = classify_tag(info.name);
    info.table_part = table_part_of(info.name);
    info.list_role = list_role_of(info.name);
    info.figure_role = figure_role_of(info.name);
    ctx.name_infos_.push_back(std::move(info));
  }
  // name_info compares ids with this copy, so it must follow any change to name_infos_; while it
  // is 0 no element has facts.
  ctx.name_info_count_ = static_cast<std::uint32_t>(ctx.name_infos_.size());

  return ctx;
}

namespace {

// Grows `v` to `size` entries, the new ones `value`. A fill from a value by
// reference is written one entry at a time through the kept allocator, as
// the value might alias the entries; zeroing, then a byte fill when every
// byte of the value is the same, runs at memset speed.
template <class T>
void grow_filled(kept::Vector<T>& v, std::size_t size, T value) {
  const std::size_t old = v.size();
  if (size <= old) return;
  // Relies on resize leaving the new entries zero, so an all-zero value needs no further write.
  v.resize(size);
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if (std::all_of(bytes, bytes + sizeof(T), [&](unsigned char b) { return b == bytes[0]; })) {
    if (bytes[0] != 0) std::memset(v.data() + old, bytes[0], (size - old) * sizeof(T));
  } else {
    std::fill(v.begin() + static_cast<std::ptrdiff_t>(old), v.end(), value);
  }
}

}  // namespace

void DomContext::grow(NodeId index) {
  // The per-node answers are tabled at the first question after a growth:
  // many pages ask none, and a table per node is megabytes on a large page.
  size_ = std::max(size_, static_cast<std::size_t>(index) + 1);
}

// Brings one cell vector up to size_ entries. Callers check i < size_ first and call this before
// indexing, since the vector may still be shorter or empty. Growing can move the entries, so no
// reference to one may be held across the call.
template <class T>
kept::Vector<T>& DomContext::table(kept::Vector<T>& cells, T unset) const {
  if (cells.size() < size_) grow_filled(cells, size_, unset);
  return cells;
}

std::optional<std::size_t> DomContext::sibling_position(NodeId i) const {
  if (!reached(i)) return std::nullopt;
  return doc_->sibling_index(i);
}

std::span<const NodeId> DomContext::children(NodeId i, const ParsedDocument& doc) const {
  return reached(i) ? doc.children(i) : std::span<const NodeId>();
}

// Picks the list that holds the node: the roots when it has no parent, else the parent's children.
// Gives none when the parent is not a reached element or the list does not contain the node.
std::optional<DomContext::Siblings> DomContext::siblings_of(NodeId i, const ParsedDocument& doc) const {
  std::span<const NodeId> list = roots_;
  const NodeId p = parent(i);
  if (p != kNoNode) {
    if (!reached(p) || !doc.is_element(p)) return std::nullopt;
    list = doc.children(p);
  }
  if (reached(i)) {
    const std::uint32_t position = doc_->sibling_index(i);
    // The stored index is trusted only if the list really has this node there; otherwise the
    // linear search below decides.
    if (position < list.size() && list[position] == i) return Siblings{list, position};
  }
  const auto it = std::find(list.begin(), list.end(), i);
  if (it == list.end()) return std::nullopt;
  return Siblings{list, static_cast<std::size_t>(it - list.begin())};
}

// Returns a neighbour of whatever kind, comments and blank texts included, unlike scan.
NodeId DomContext::next_sibling(NodeId i, const ParsedDocument& doc) const {
  const auto sib = siblings_of(i, doc);
  if (!sib || sib->position + 1 >= sib->list.size()) return kNoNode;
  return sib->list[sib->position + 1];
}

NodeId DomContext::scan(NodeId i, const ParsedDocument& doc, bool forward) const {
  const auto sib = siblings_of(i, doc);
  if (!sib) return kNoNode;
  const std::size_t n = sib->list.size();
  std::size_t k = sib->position;
  // Both directions skip the node itself. From position 2 of 5, forward visits 3 and 4, backward
  // visits 1 and 0. The backward test reads k before decrementing it, so the loop ends at 0 before
  // a wrapped k could be used.
  while (forward ? ++k < n : k-- > 0) {
    const NodeId s = sib->list[k];
    if (tag_info(s, doc)) return s;
    // Blank texts and comments are passed over, but visible text ends the search. From b, with
    // only blank text before i, the result is i; with the word "and" between them it is kNoNode.
    if (doc.is_text(s) && !is_unicode_blank(doc.text(s))) return kNoNode;
  }
  return kNoNode;
}

std::optional<std::string_view> DomContext::next_element_sibling_name(NodeId i, const ParsedDocument& doc) const {
  // A query does not raise size_; an index past it simply has no answer.
  if (i >= size_) return std::nullopt;
  table(next_element_sibling_, NodeId{0});
  // Entries hold the sibling XOR kUnsetNode: the zeros a grown table
  // starts with read as unset, with no fill pass over it.
  if (next_element_sibling_[i] == 0) next_element_sibling_[i] = scan(i, doc, true) ^ kUnsetNode;
  // The second XOR restores the id: sibling 7 is stored as 0xFFFFFFF9 and comes back as 7. A
  // search that found nothing is stored the same way, and its kNoNode yields no facts here.
  const TagInfo* info = tag_info(next_element_sibling_[i] ^ kUnsetNode, doc);
  if (!info) return std::nullopt;
  return std::string_view(info->name);
}

// Not cached: each call scans backward again, which costs more in long runs of comments and blank
// texts.
std::optional<std::string_view> DomContext::previous_element_sibling_name(NodeId i, const ParsedDocument& doc) const {
  const TagInfo* info = tag_info(scan(i, doc, false), doc);
  if (!info) return std::nullopt;
  return std::string_view(info->name);
}

// The cells do not record a direction, so each vector must be used with one value of `forward`;
// sharing it would return the other side's answer.
bool DomContext::sibling_is_inline(kept::Vector<std::uint8_t>& cells, NodeId i, const ParsedDocument& doc,
                                   bool forward) const {
  if (i >= size_) return false;
  table(cells, std::uint8_t{kUnset});
  if (cells[i] == kUnset) {
    const TagInfo* info = tag_info(scan(i, doc, forward), doc);
    // No significant sibling counts as not inline, and that answer is cached as kFalse, distinct
    // from kUnset, so it is not searched for again.
    cells[i] = flag(info && info->inline_like);
  }
  return cells[i] == kTrue;
}

bool DomContext::next_sibling_is_inline(NodeId i, const ParsedDocument& doc) const {
  return sibling_is_inline(next_sibling_inline_, i, doc, true);
}

bool DomContext::previous_sibling_is_inline(NodeId i, const ParsedDocument& doc) const {
  return sibling_is_inline(previous_sibling_inline_, i, doc, false);
}

bool DomContext::followed_by_blank_text(NodeId i, const ParsedDocument& doc) const {
  if (i >= size_) return false;
  table(followed_by_blank_, std::uint8_t{kUnset});
  if (followed_by_blank_[i] == kUnset) {
    bool blank = false;
    if (const auto sib = siblings_of(i, doc)) {
      for (std::size_t k = sib->position + 1; k < sib->list.size(); ++k) {
        const NodeId s = sib->list[k];
        if (!doc.contains(s) || doc.is_comment(s)) continue;
        // The first sibling that gets here decides, so an element gives false even if blank text
        // follows it. A node with no later sibling keeps the initial false.
        blank = doc.is_text(s) && is_unicode_blank(doc.text(s));
        break;
      }
    }
    followed_by_blank_[i] = flag(blank);
  }
  return followed_by_blank_[i] == kTrue;
}

std::optional<TableFigures> DomContext::table_stats_of(NodeId table) const {
  const auto it = table_stats_.find(table);
  if (it == table_stats_.end()) return std::nullopt;
  return it->second;
}

// A second store for the same table replaces the first; table_stats_of hands out copies, so
// figures already fetched do not change.
void DomContext::store_table_stats(NodeId table, const TableFigures& figures) const { table_stats_[table] = figures; }

std::vector<NodeId> node_children(NodeId i, const ParsedDocument& doc, const DomContext& dom) {
  const std::span<const NodeId> kids = dom.reached(i) ? dom.children(i, doc) : doc.children(i);
  return std::vector<NodeId>(kids.begin(), kids.end());
}

std::string collect_text_content(const ParsedDocument& doc, const DomContext&, NodeId i) {
  std::string out;
  if (!doc.contains(i)) return out;
  out.reserve(64);
  append_text_content(out, doc, i);
  return out;
}

void append_text_content(std::string& out, const ParsedDocument& doc, NodeId i) {
  if (!doc.contains(i)) return;
  // The subtree is the run of the arena up to subtree_end, in document
  // order: its texts are read in one sweep, without a stack.
  const NodeId end = doc.subtree_end(i);
  // Starting at the node itself lets a text node yield its own text. The end is exclusive: a
  // subtree from 4 with end 9 covers nodes 4 to 8.
  for (NodeId n = i; n < end; ++n)
    if (doc.kind(n) == NodeKind::Text) append_node_text(out, doc.text(n));
}

}  // namespace vornet
