/*
 * Collects a document's structure as a flat node list in call order, with parents and children
 * stored as indices into that list. Headings open nested sections, and content added afterwards
 * lands in the innermost one; list items prefer the innermost open list. Every add goes through
 * one recording step that assigns the index, derives the id and links both directions. Calls must
 * therefore follow document order, with finish last.
 */
#include "structure/collector.h"

#include <fmt/format.h>

#include "platform/siphash.h"
#include "platform/utf8.h"

namespace vornet {

namespace {

constexpr std::size_t kIdTextBytes = 64;

std::optional<std::string> owned(std::optional<std::string_view> v) {
  return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}

}  // namespace

// The id combines the kind with a hash of kind, shortened text and index. The index gives equal
// paragraphs different hash input, and it also means that inserting an earlier node changes the
// ids of later ones.
std::string structure_node_id(std::string_view kind, std::string_view text, std::uint32_t index) {
  if (text.size() > kIdTextBytes) {
    // The largest character boundary not after byte 64.
    std::size_t cut = kIdTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // Cutting inside a character would hash a broken sequence. If a three-byte character fills
    // bytes 63 to 65, byte 64 is a continuation byte, so the cut moves back to 63.
    text = text.substr(0, cut);
  }
  platform::SipHasher13 hasher(0, 0);
  // 0xFF occurs nowhere in valid UTF-8, so the boundary between kind and text stays unambiguous.
  const unsigned char separator = 0xFF;
  hasher.write(kind);
  hasher.write(&separator, 1);
  hasher.write(text);
  hasher.write(&separator, 1);
  // Bytes are written out lowest first, so the id does not depend on the machine's byte order.
  const unsigned char le[4] = {static_cast<unsigned char>(index), static_cast<unsigned char>(index >> 8),
                               static_cast<unsigned char>(index >> 16), static_cast<unsigned char>(index >> 24)};
  hasher.write(le, sizeof le);
  return fmt::format("{}-{:016x}", kind, hasher.finish());
}

std::optional<std::uint32_t> StructureCollector::section_parent() const {
  if (sections_.empty()) return std::nullopt;
  return sections_.back().second;
}

// The index is the node's position, so nodes must not be removed or reordered. A given parent must
// already be recorded, as its child list is updated here.
std::uint32_t StructureCollector::record(std::string_view kind, std::string_view id_text,
                                         std::optional<std::uint32_t> parent, StructureContent content) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  StructureNode node;
  node.id = structure_node_id(kind, id_text, index);
  node.parent = parent;
  node.content = std::move(content);
  nodes_.push_back(std::move(node));
  if (parent) nodes_[*parent].children.push_back(index);
  return index;
}

// Closes sections of the same or a deeper level first. After levels 1, 2 and 3, a new level 2 pops
// 3 and 2, and its group becomes a child of the level 1 group.
std::uint32_t StructureCollector::add_heading(std::uint8_t level, std::string_view text,
                                              std::optional<std::string_view> id) {
  while (!sections_.empty() && sections_.back().first >= level) sections_.pop_back();
  const std::uint32_t group =
      record("group", text, section_parent(), structure::Group{level, std::string(text), std::string(text)});
  sections_.emplace_back(level, group);
  const std::uint32_t heading = record("heading", text, group, structure::Heading{level, std::string(text)});
  // The id attribute goes on the heading node, not on the surrounding group.
  if (id) nodes_[heading].attributes = std::map<std::string, std::string>{{"id", std::string(*id)}};
  return heading;
}

std::optional<std::uint32_t> StructureCollector::add_paragraph(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return record("paragraph", text, section_parent(), structure::Paragraph{std::string(text)});
}

// The parent is the current section even while another list is open, so an inner list is not a
// child of the outer one. The stack only steers list items, which return to the outer list after
// pop_list.
std::uint32_t StructureCollector::push_list(bool ordered) {
  const std::uint32_t list =
      record("list", ordered ? "ordered" : "unordered", section_parent(), structure::List{ordered});
  lists_.push_back(list);
  return list;
}

void StructureCollector::pop_list() {
  if (!lists_.empty()) lists_.pop_back();
}

std::uint32_t StructureCollector::add_list_item(std::string_view text) {
  const std::optional<std::uint32_t> parent = lists_.empty() ? section_parent() : lists_.back();
  return record("list_item", text, parent, structure::ListItem{std::string(text)});
}

std::uint32_t StructureCollector::add_table(TableGrid grid, std::string markdown) {
  const std::uint32_t index =
      record("table", std::to_string(grid.row_count), section_parent(), structure::Table{grid});
  tables_.push_back(StructureTable{std::move(grid), std::move(markdown)});
  return index;
}

std::uint32_t StructureCollector::add_image(std::optional<std::string_view> source,
                                            std::optional<std::string_view> description) {
  return record("image", source ? *source : std::string_view("img"), section_parent(),
                structure::Image{owned(description), owned(source)});
}

std::uint32_t StructureCollector::add_code(std::string_view code, std::optional<std::string_view> language) {
  return record("code", code, section_parent(), structure::Code{std::string(code), owned(language)});
}

// Callable only on an rvalue, since it moves the collected nodes and tables out. Sections and
// lists still open need no closing, as their nodes were linked when recorded.
DocumentStructure StructureCollector::finish() && {
  DocumentStructure out;
  out.nodes = std::move(nodes_);
  out.tables = std::move(tables_);
  return out;
}

}  // namespace vornet
