/*
 * Flattens blocks to strings by mutual recursion: block_plain_text hands the contents of lists,
 * tables and quotes to the collecting functions below it, which call it again for the nested
 * blocks, and joins what comes back. Headings and paragraphs get their text from their inlines,
 * while code and math blocks give their stored source. math_blocks_from_tex goes the other way and
 * wraps TeX strings as blocks.
 */
#include "shared/plain_text.h"

#include "model/text_measures.h"

namespace dovrel {
namespace {

// The index decides about the separator, not whether `out` is still empty, so empty texts keep
// their place: {"", "a"} gives " a".
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ' ';
    out += texts[i];
  }
  return out;
}

}  // namespace

// Block nesting stays within the model depth limit, so this recursion is bounded.
std::string block_plain_text(const Block& block) {
  switch (block.kind()) {
    case BlockKind::Heading: {
      std::string out;
      append_plain_text(block.get_if<Heading>()->inlines, out);
      return out;
    }
    case BlockKind::Paragraph: {
      std::string out;
      append_plain_text(block.get_if<Paragraph>()->inlines, out);
      return out;
    }
    case BlockKind::List: return joined(list_items_plain_texts(block.get_if<List>()->items));
    case BlockKind::Table: return joined(table_plain_texts(block.get_if<Table>()->rows));
    case BlockKind::Quote: return joined(blocks_plain_texts(block.get_if<Quote>()->blocks));
    case BlockKind::CodeBlock: return block.get_if<CodeBlock>()->code;
    case BlockKind::MathBlock: return block.get_if<MathBlock>()->tex;
    case BlockKind::ThematicBreak: return {};
  }
  return {};
}

std::vector<std::string> blocks_plain_texts(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  out.reserve(blocks.size());
  for (const Block& b : blocks) out.push_back(block_plain_text(b));
  return out;
}

std::optional<std::string> table_slot_plain_text(const TableSlot& slot) {
  const auto* cell = std::get_if<TableSlot::Cell>(&slot.value);
  // An empty cell gives an empty string and only a slot without a cell gives none, which lets
  // table_plain_texts skip covered slots but keep empty cells.
  if (!cell) return std::nullopt;
  return joined(blocks_plain_texts(cell->blocks));
}

std::vector<std::string> list_items_plain_texts(const std::vector<ListItem>& items) {
  std::vector<std::string> out;
  for (const ListItem& item : items)
    for (const Block& b : item.blocks) out.push_back(block_plain_text(b));
  return out;
}

std::vector<std::string> table_plain_texts(const std::vector<std::vector<TableSlot>>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows)
    for (const TableSlot& slot : row)
      if (auto text = table_slot_plain_text(slot)) out.push_back(std::move(*text));
  return out;
}

std::vector<Block> math_blocks_from_tex(std::vector<std::string> tex) {
  std::vector<Block> out;
  out.reserve(tex.size());
  for (std::string& t : tex) out.emplace_back(MathBlock{std::move(t)});
  return out;
}

}  // namespace dovrel
