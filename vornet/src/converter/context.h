#pragma once
// The state that travels down the tree walk. Plain fields are copied for
// each child; the shared slots live once per conversion in SharedSlots, which
// every copy points to, so what one node records there every other node sees.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/references.h"
#include "structure/collector.h"
#include "parser/document.h"

namespace vornet {

// A short list of option strings, compared exactly as written.
class TagSet {
 public:
  TagSet() = default;
  explicit TagSet(const std::vector<std::string>& names) : names_(names) {}
  bool contains(std::string_view name) const {
    // Asked of every element, and nearly always empty.
    return !names_.empty() && std::find(names_.begin(), names_.end(), name) != names_.end();
  }
  bool empty() const { return names_.empty(); }

 private:
  std::vector<std::string> names_;
};

struct SharedSlots {
  std::optional<ReferenceCollector> references;
  bool at_document_start = true;
  TagSet strip_tag_set;
  TagSet preserve_tag_set;
  TagSet inline_image_tag_set;
  // One flag per node; empty when no selector matched.
  std::vector<bool> excluded_nodes;
  bool depth_limit_hit = false;
  std::uint64_t depth_limit = 64;
  // The parsed text is known to be valid UTF-8, so text nodes need no check.
  bool source_is_utf8 = false;

  bool is_excluded(NodeId id) const { return id < excluded_nodes.size() && excluded_nodes[id]; }
};

struct ConversionContext {
  SharedSlots* shared = nullptr;
  // The outline collector of the conversion; a pass that must not record
  // (a table's width pass, its structure cells) clears it in its copy.
  StructureCollector* structure = nullptr;

  std::int64_t ordered_item_number = 0;
  std::uint64_t blockquote_depth = 0;
  std::uint64_t link_nesting = 0;
  std::uint64_t list_depth = 0;
  std::uint64_t list_indent = 0;
  std::uint64_t bullet_depth = 0;
  std::uint64_t block_start = 0;

  bool in_code = false;
  bool in_ordered_list = false;
  bool in_table_cell = false;
  bool in_layout_cell = false;
  bool inline_ = false;  // "inline": no block separators, images as alt text
  bool in_list_item = false;
  bool in_list = false;
  bool loose_list = false;
  bool in_heading = false;
  bool heading_keeps_images = false;
  bool cell_keeps_images = false;
  bool in_paragraph = false;
  bool in_strong = false;
  bool table_as_text = false;
  // Set while a cell's element children other than tables are written: a
  // table met below them is a nested table of the cell, and its pipes are
  // escaped as a table that is the cell's own child has them escaped.
  bool table_inside_cell_child = false;
};

}  // namespace vornet
