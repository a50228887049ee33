#pragma once
// Records the outline while the tree walk writes Markdown. Handlers report
// what they have just written; recording never changes the Markdown.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vornet/structure.h"

namespace vornet {

// "kind-" and 16 hex digits of SipHash-1-3 with zero keys over the kind, 0xFF,
// the text's first 64 bytes cut at a character boundary, 0xFF, and the
// index as 4 little-endian bytes.
std::string structure_node_id(std::string_view kind, std::string_view text, std::uint32_t index);

class StructureCollector {
 public:
  // Closes sections of the same or a deeper level, records a group and the
  // heading under it; returns the heading's index.
  std::uint32_t add_heading(std::uint8_t level, std::string_view text, std::optional<std::string_view> id);
  // An empty text records nothing.
  std::optional<std::uint32_t> add_paragraph(std::string_view text);
  std::uint32_t push_list(bool ordered);
  void pop_list();
  std::uint32_t add_list_item(std::string_view text);
  std::uint32_t add_table(TableGrid grid, std::string markdown);
  std::uint32_t add_image(std::optional<std::string_view> source, std::optional<std::string_view> description);
  std::uint32_t add_code(std::string_view code, std::optional<std::string_view> language);

  std::size_t table_count() const { return tables_.size(); }
  DocumentStructure finish() &&;

 private:
  std::optional<std::uint32_t> section_parent() const;
  std::uint32_t record(std::string_view kind, std::string_view id_text, std::optional<std::uint32_t> parent,
                       StructureContent content);

  std::vector<StructureNode> nodes_;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> sections_;  // (level, group index)
  std::vector<std::uint32_t> lists_;
  std::vector<StructureTable> tables_;
};

}  // namespace vornet
