#pragma once
// Per-document node tables of the tree walk: parent and position of every
// node (read from the document's arena), the lower-case tag name with its
// inline / block class, and answers to the sibling questions the handlers
// ask again and again, each computed once per node on first use. Built
// once per parse; the document must outlive it. Queries fill their caches
// through a const reference, so a DomContext belongs to one thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "converter/tag_family.h"
#include "memory/kept_buffers.h"
#include "parser/document.h"

namespace vornet {

// What a table's content figures count an element as, asked of every node
// under a table.
enum class FigureRole : std::uint8_t {
  None,
  Table,       // table
  Link,        // a
  HeaderCell,  // th
  RoleCell,    // cell: a header when its role says so
  Image,       // img, graphic
  Caption,     // caption
};
FigureRole figure_role_of(std::string_view name);

struct TagInfo {
  std::string name;          // ASCII letters lowered, invalid UTF-8 replaced
  bool inline_like = false;  // an inline element, or script / style
  bool block_level = false;  // is_block_tag(name, is_inline_element(name))
  TagFamily family = TagFamily::Unknown;  // classify_tag(name)
  TablePart table_part = TablePart::None;  // table_part_of(name)
  std::uint8_t list_role = 0;  // ListRole bits
  FigureRole figure_role = FigureRole::None;  // figure_role_of(name)
};

// What the list handlers ask of a child's name, again and again per item.
enum ListRole : std::uint8_t {
  kListItemTag = 1,   // li
  kListTag = 2,       // ul, ol
  kParagraphTag = 4,  // p
  kItemBlockTag = 8,  // hr, dl, div, pre, table, blockquote
  kInputTag = 16,     // input
};
std::uint8_t list_role_of(std::string_view name);

// The tier-2 classifier's figures of one table element.
struct TableFigures {
  std::uint64_t link_count = 0;
  bool has_content = false;  // non-blank text, or an image with a source or alt text
  bool has_header_cell = false;
  bool has_caption = false;
};

class DomContext {
 public:
  static DomContext build(const ParsedDocument& doc);

  // Makes every per-node table at least index + 1 entries long.
  void ensure_capacity(NodeId index) {
    if (index >= size_) grow(index);
  }
  std::size_t size() const { return size_; }

  std::span<const NodeId> roots() const { return roots_; }
  // The parent element; kNoNode for top-level and unreached nodes.
  NodeId parent(NodeId i) const { return doc_ ? doc_->parent(i) : kNoNode; }
  // Position among the parent's children (or the roots); none when unreached.
  std::optional<std::size_t> sibling_position(NodeId i) const;
  bool reached(NodeId i) const { return doc_ && doc_->contains(i); }
  // The element's children; empty for texts, comments and unreached nodes.
  std::span<const NodeId> children(NodeId i, const ParsedDocument& doc) const;

  // Tag facts of a reached element; null otherwise.
  const TagInfo* tag_info(NodeId i, const ParsedDocument& doc) const {
    return reached(i) ? name_info(i, doc) : nullptr;
  }
  // The lower-case tag name of an element; none for texts, comments and
  // indices past the arena.
  std::optional<std::string_view> tag_name(NodeId i, const ParsedDocument& doc) const {
    const TagInfo* info = name_info(i, doc);
    if (!info) return std::nullopt;
    return std::string_view(info->name);
  }
  // The facts of an element's name, reached or not; null for other nodes.
  const TagInfo* name_info(NodeId i, const ParsedDocument& doc) const {
    if (!doc.is_element(i)) return nullptr;
    const std::uint32_t id = doc.name_id(i);
    return id < name_info_count_ ? &name_infos_[id] : nullptr;
  }
  // The table part of an element; None for other nodes.
  TablePart table_part(NodeId i, const ParsedDocument& doc) const {
    const TagInfo* info = name_info(i, doc);
    return info ? info->table_part : TablePart::None;
  }

  std::optional<std::string_view> next_element_sibling_name(NodeId i, const ParsedDocument& doc) const;
  std::optional<std::string_view> previous_element_sibling_name(NodeId i, const ParsedDocument& doc) const;
  bool next_sibling_is_inline(NodeId i, const ParsedDocument& doc) const;
  // The node right after this one among its siblings; kNoNode at the end.
  NodeId next_sibling(NodeId i, const ParsedDocument& doc) const;
  bool previous_sibling_is_inline(NodeId i, const ParsedDocument& doc) const;
  // Whether the first following sibling that is not a comment is blank text.
  bool followed_by_blank_text(NodeId i, const ParsedDocument& doc) const;

  // The last checkbox search of the list items: no checkbox input lies in
  // [from, until), and `until` is one when `until_is_box`. Nested items ask
  // about parts of their parent's range, which this answers without a scan.
  struct CheckboxScan {
    NodeId from = 0;
    NodeId until = 0;
    bool until_is_box = false;
    // Where the search stopped in the document's input list: the first
    // input at or past `from`.
    std::size_t next_input = 0;
  };
  CheckboxScan& checkbox_scan() const { return checkbox_scan_; }
  // A list the last looseness test found loose on its own: the walk asks
  // of it next when it is nested in the list that was tested.
  NodeId& known_loose_list() const { return known_loose_list_; }

  std::optional<TableFigures> table_stats_of(NodeId table) const;
  void store_table_stats(NodeId table, const TableFigures& figures) const;

 private:
  void grow(NodeId index);
  enum : std::uint8_t { kUnset = 0, kFalse = 1, kTrue = 2 };
  static constexpr NodeId kUnsetNode = 0xFFFFFFFEu;

  struct Siblings {
    std::span<const NodeId> list;
    std::size_t position;
  };
  std::optional<Siblings> siblings_of(NodeId i, const ParsedDocument& doc) const;
  // The nearest significant sibling in one direction: an element with tag
  // facts, or kNoNode when a non-blank text or the end comes first.
  NodeId scan(NodeId i, const ParsedDocument& doc, bool forward) const;
  // The inline class of the nearest significant sibling, cached in `cells`.
  bool sibling_is_inline(kept::Vector<std::uint8_t>& cells, NodeId i, const ParsedDocument& doc, bool forward) const;
  static std::uint8_t flag(bool b) { return b ? kTrue : kFalse; }
  // `cells` grown to an entry per node, new entries `unset`.
  template <class T>
  kept::Vector<T>& table(kept::Vector<T>& cells, T unset) const;

  std::vector<NodeId> roots_;
  // The document built from: its arena holds every node's parent and
  // position, read where the walk reads the node itself.
  const ParsedDocument* doc_ = nullptr;
  std::size_t size_ = 0;  // entries of the per-node tables below
  std::vector<TagInfo> name_infos_;  // per interned name of the document
  // Their count, kept apart: the vector's size takes a division by the
  // entry size, and the facts are asked at nearly every node.
  std::uint32_t name_info_count_ = 0;
  mutable kept::Vector<std::uint8_t> previous_sibling_inline_;
  mutable kept::Vector<std::uint8_t> next_sibling_inline_;
  mutable kept::Vector<NodeId> next_element_sibling_;
  mutable kept::Vector<std::uint8_t> followed_by_blank_;
  mutable std::unordered_map<NodeId, TableFigures> table_stats_;
  mutable CheckboxScan checkbox_scan_;
  mutable NodeId known_loose_list_ = kNoNode;
};

// The children of a node as a new list: the context's entry when it has
// one, else the node's own list; empty past the arena.
std::vector<NodeId> node_children(NodeId i, const ParsedDocument& doc, const DomContext& dom);

// All text under the node in document order, references decoded, comments
// dropped; empty for an index past the arena.
std::string collect_text_content(const ParsedDocument& doc, const DomContext& dom, NodeId i);
// The same text appended to `out`, for a caller that writes it there.
void append_text_content(std::string& out, const ParsedDocument& doc, NodeId i);

}  // namespace vornet
