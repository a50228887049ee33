#pragma once
// The document's outline as a conversion can return it: sections opened by
// headings, with the paragraphs, lists, items, tables, images and code
// blocks found under them, and every table's cells beside its Markdown.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornet {

struct TableCell {
  std::string text;  // white space normalized, trimmed
  std::uint32_t row = 0;
  std::uint32_t column = 0;  // the colspans of the cells before it in its row
  std::uint32_t row_span = 1;
  std::uint32_t column_span = 1;
  bool header = false;
};

struct TableGrid {
  std::vector<TableCell> cells;
  std::uint32_t row_count = 0;
  std::uint32_t column_count = 0;
};

struct StructureTable {
  TableGrid grid;
  std::string markdown;  // the table's Markdown, trimmed
};

namespace structure {
// A section opened by a heading; its label and heading text are the same.
struct Group {
  std::uint8_t level = 0;
  std::string label;
  std::string heading_text;
};
struct Heading {
  std::uint8_t level = 0;
  std::string text;
};
struct Paragraph {
  std::string text;
};
struct List {
  bool ordered = false;
};
struct ListItem {
  std::string text;
};
struct Table {
  TableGrid grid;
};
struct Image {
  std::optional<std::string> description;
  std::optional<std::string> source;
};
struct Code {
  std::string text;
  std::optional<std::string> language;
};
}  // namespace structure

using StructureContent = std::variant<structure::Group, structure::Heading, structure::Paragraph, structure::List,
                                      structure::ListItem, structure::Table, structure::Image, structure::Code>;

struct StructureNode {
  // Kind name, "-", 16 lower-case hex digits of a SipHash-1-3 (zero keys)
  // of the kind, the first 64 bytes of the text and the node's index.
  std::string id;
  std::vector<std::uint32_t> children;
  std::optional<std::uint32_t> parent;
  StructureContent content;
  // Only on headings whose element has an "id" attribute: {"id": value}.
  std::optional<std::map<std::string, std::string>> attributes;
};

struct DocumentStructure {
  std::vector<StructureNode> nodes;  // a node's index is its handle
  std::string source_format = "html";
  std::vector<StructureTable> tables;
};

}  // namespace vornet
