#pragma once
// The lightweight parser's document: an arena of nodes addressed by 32-bit
// index, in document order, with the top-level list. Names, texts and
// attribute values are views into the one source buffer the document owns
// (or borrows, see parse_html_borrowed); nothing is decoded (character
// references stay as written).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memory/kept_buffers.h"

namespace vornet {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

enum class NodeKind : std::uint8_t { Element, Text, Comment };

struct Attribute {
  std::string_view name;   // as written
  std::string_view value;  // raw bytes without the quotes; empty when valueless
  bool has_value = false;
};

// One distinct element name of a document, lowered in ASCII (other bytes
// kept), with the two facts the parser needs of it.
struct ElementName {
  std::string lowercase;
  bool is_void = false;
  bool is_raw_text = false;
  bool is_input = false;
};

class ParsedDocument {
 public:
  ParsedDocument();

  std::size_t node_count() const { return node_count_.value; }
  std::span<const NodeId> roots() const { return roots_; }
  std::string_view source() const { return source_view_; }

  // Against a kept count: the entry count of the table takes a division,
  // and this test runs in nearly every accessor.
  bool contains(NodeId id) const { return id < node_count_.value; }
  // Kind tests answer false for an index past the arena.
  bool is_element(NodeId id) const { return contains(id) && nodes_[id].kind() == NodeKind::Element; }
  bool is_text(NodeId id) const { return contains(id) && nodes_[id].kind() == NodeKind::Text; }
  bool is_comment(NodeId id) const { return contains(id) && nodes_[id].kind() == NodeKind::Comment; }
  // Precondition: contains(id).
  NodeKind kind(NodeId id) const { return nodes_[id].kind(); }

  // The element's tag name as written (case kept); empty for other nodes.
  // Its lower-case form has the same length, so the node keeps no length.
  std::string_view tag_name(NodeId id) const {
    if (!is_element(id)) return {};
    const Node& n = nodes_[id];
    return {source_view_.data() + n.offset(), name_sizes_[n.name_id()]};
  }
  // A text's raw bytes, or a comment's whole markup ("<!--" to "-->", empty
  // when unterminated); empty for elements.
  std::string_view text(NodeId id) const {
    if (!contains(id) || is_element(id)) return {};
    const Node& n = nodes_[id];
    return {source_view_.data() + n.offset(), n.text_length()};
  }
  // Inline: asked at nearly every node of a walk. A node's attributes run
  // up to the next node's first one: they are added in document order.
  std::span<const Attribute> attributes(NodeId id) const {
    if (!is_element(id)) return {};
    const std::size_t first = nodes_[id].first_attribute;
    const std::size_t end = id + 1 < node_count_.value ? nodes_[id + 1].first_attribute : attributes_.size();
    return {attributes_.data() + first, end - first};
  }
  std::span<const NodeId> children(NodeId id) const {
    if (!is_element(id)) return {};
    const Node& n = nodes_[id];
    return {child_ids_.data() + n.first_child(), n.child_count()};
  }
  // The parent element, kNoNode for a top-level node or an index past the arena.
  NodeId parent(NodeId id) const { return contains(id) ? nodes_[id].parent : kNoNode; }
  // Position among the parent's children, or among the roots for a
  // top-level node. Precondition: contains(id).
  std::uint32_t sibling_index(NodeId id) const { return nodes_[id].sibling_index(); }
  // Just past the node's last descendant: the arena is in document order,
  // so the subtree is [id, subtree_end(id)). Precondition: contains(id).
  NodeId subtree_end(NodeId id) const {
    const Node& n = nodes_[id];
    return n.kind() == NodeKind::Element ? n.subtree_end() : id + 1;
  }

  // The first attribute named exactly `name`; null when absent. A present
  // attribute without value has has_value false.
  const Attribute* find_attribute(NodeId id, std::string_view name) const;

  // Interned element names: every element carries the index of its
  // lower-case name; equal names (ASCII case ignored) share one index.
  std::uint32_t name_id(NodeId id) const { return nodes_[id].name_id(); }
  // Whether the node is an element of that name id, in one compare of the
  // word holding both. Precondition: contains(id).
  bool is_element_named(NodeId id, std::uint32_t name_id) const {
    return nodes_[id].kind_and_name == ((static_cast<std::uint32_t>(NodeKind::Element) << kNameIdBits) | name_id);
  }
  std::size_t name_count() const { return names_.size(); }
  // A node keeps its name id and kind in one word.
  static constexpr std::uint32_t kNameIdBits = 30;
  // A node keeps its sibling index in this many bits of a word.
  static constexpr unsigned kPositionBits = 22;
  const ElementName& element_name(std::uint32_t name_id) const { return names_[name_id]; }
  // Every input element in document order: a list item's checkbox search
  // looks up its subtree's range here instead of reading every node in it.
  std::span<const NodeId> input_elements() const { return inputs_; }

 private:
  template <class>
  friend class DocumentBuilder;

  // 32 bytes, two to a cache line: the arena of a large page is most of
  // the parse's memory, and the walk and the list handlers read it again
  // and again. Texts lie in the source, found by offset; an element's
  // fields and a text's length share their words.
  struct Node {
    NodeKind kind() const { return static_cast<NodeKind>(kind_and_name >> kNameIdBits); }
    std::uint32_t name_id() const { return kind_and_name & ((1u << kNameIdBits) - 1); }  // elements only
    std::uint32_t sibling_index() const { return position_and_high & ((1u << kPositionBits) - 1); }
    std::uint64_t offset() const {
      return (static_cast<std::uint64_t>(position_and_high >> kPositionBits) << 32) | offset_low;
    }
    // An element's words.
    std::uint32_t first_child() const { return words[0]; }
    std::uint32_t child_count() const { return words[1]; }
    NodeId subtree_end() const { return words[2]; }
    // A text's or comment's length.
    std::uint64_t text_length() const { return (static_cast<std::uint64_t>(words[1]) << 32) | words[0]; }

    std::uint32_t kind_and_name;
    NodeId parent;
    // The sibling index below kPositionBits, the offset's high bits above.
    std::uint32_t position_and_high;
    // Every node's: the attributes added before it.
    std::uint32_t first_attribute;
    std::uint32_t offset_low;  // of the tag name, text bytes or comment markup
    // An element's first child, child count and subtree end; the length's
    // low and high halves for other nodes.
    std::uint32_t words[3];
  };
  // Sources of up to 4 TiB: the offset's high bits fill the position word.
  static constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{1} << (32 + 32 - kPositionBits);
  static_assert(sizeof(Node) == 32);

  // Held behind a pointer so that views stay valid when the document moves;
  // empty when the document borrows the caller's text.
  std::unique_ptr<const std::string> source_;
  std::string_view source_view_;
  kept::Table<Node> nodes_;
  // nodes_.size(), set when the parse is done; moving the document moves
  // it out as the table moves out.
  struct Count {
    std::size_t value = 0;
    Count() = default;
    Count(Count&& other) noexcept : value(std::exchange(other.value, 0)) {}
    Count& operator=(Count&& other) noexcept {
      value = std::exchange(other.value, 0);
      return *this;
    }
  } node_count_;
  kept::Vector<Attribute> attributes_;
  kept::Table<NodeId> child_ids_;
  std::vector<NodeId> roots_;
  std::vector<ElementName> names_;
  std::vector<std::size_t> name_sizes_;  // names_[i].lowercase.size(), packed for tag_name
  std::vector<NodeId> inputs_;
};

}  // namespace vornet
