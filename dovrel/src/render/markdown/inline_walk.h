#pragma once
// Walks every run list of a body in document order, depth first through
// lists, table cells and quotes: heading slugs and note citations both read
// the body this way.
#include <variant>
#include <vector>

#include "dovrel/model.h"

namespace dovrel::markdown {

template <typename F>
void for_each_inlines(const std::vector<Block>& blocks, F&& f);

// Depth-first over every run list in the block, in document order.
template <typename F>
void for_each_block_inlines(const Block& b, F&& f) {
  // Paragraphs first, outside the switch: most blocks are paragraphs.
  if (b.kind() == BlockKind::Paragraph) {
    f(b.get_if<Paragraph>()->inlines, static_cast<const Heading*>(nullptr));
    return;
  }
  switch (b.kind()) {
    case BlockKind::Heading:
      f(b.get_if<Heading>()->inlines, b.get_if<Heading>());
      break;
    case BlockKind::Paragraph:
      f(b.get_if<Paragraph>()->inlines, static_cast<const Heading*>(nullptr));
      break;
    case BlockKind::List:
      for (const ListItem& item : b.get_if<List>()->items) for_each_inlines(item.blocks, f);
      break;
    case BlockKind::Table:
      for (const auto& row : b.get_if<Table>()->rows)
        for (const TableSlot& slot : row)
          if (const auto* cell = std::get_if<TableSlot::Cell>(&slot.value)) for_each_inlines(cell->blocks, f);
      break;
    case BlockKind::Quote:
      for_each_inlines(b.get_if<Quote>()->blocks, f);
      break;
    default:
      break;
  }
}

// The same over every block of the list.
template <typename F>
void for_each_inlines(const std::vector<Block>& blocks, F&& f) {
  for (const Block& b : blocks) for_each_block_inlines(b, f);
}

}  // namespace dovrel::markdown
