#pragma once
// The plain text of blocks, for places where only a text run fits, and
// display-math blocks from TeX texts.
#include <optional>
#include <string>
#include <vector>

#include "dovrel/model.h"

namespace dovrel {

// Texts of neighbouring blocks, items and cells are joined with one space;
// empty ones still take part in the join.
std::string block_plain_text(const Block& block);
std::vector<std::string> blocks_plain_texts(const std::vector<Block>& blocks);
// None for a covered slot.
std::optional<std::string> table_slot_plain_text(const TableSlot& slot);
// Every block of every item, in order; labels are left out.
std::vector<std::string> list_items_plain_texts(const std::vector<ListItem>& items);
// Every cell of every row; covered slots give nothing.
std::vector<std::string> table_plain_texts(const std::vector<std::vector<TableSlot>>& rows);

std::vector<Block> math_blocks_from_tex(std::vector<std::string> tex);

}  // namespace dovrel
