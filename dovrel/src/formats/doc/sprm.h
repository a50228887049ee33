#pragma once
// Word 97 property modifiers (sprms): the walk over a grpprl and the few
// character, paragraph and table properties the converter keeps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace dovrel::doc {

// Bold, italic, strikethrough, code: each 0 or 1.
struct CharFlags {
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  std::uint8_t strikethrough = 0;
  std::uint8_t code = 0;
  // A character under the deletion revision mark produces nothing.
  std::uint8_t deleted = 0;
  friend bool operator==(const CharFlags&, const CharFlags&) = default;
};

// Held inline (a row has at most 63 cells; definitions of more are
// ignored), so that properties holding one need no allocation.
struct TableDef {
  static constexpr std::size_t kMaxCells = 63;
  std::array<std::int16_t, kMaxCells + 1> edges{};  // the first edge_count are read
  std::uint8_t edge_count = 0;                      // one more than the cells, or none
  std::uint8_t cells = 0;                           // cells with merge flags
  // A bit per cell: first of a horizontal merge, merged into the cell on
  // its left, first of a vertical merge, merged into the cell above.
  std::uint64_t merge_first = 0, merged = 0, vmerge_first = 0, vmerged = 0;
  std::uint8_t header = 0;
};

inline constexpr std::uint8_t kUnset = 2;

// What a paragraph's properties say besides its table definition: all the
// text walk builds per paragraph (the definition is large).
struct ParaScalars {
  std::optional<std::int32_t> table_depth;
  std::optional<std::uint16_t> list_format;
  std::optional<std::uint8_t> list_level;
  std::uint8_t outline = kUnset;
  std::uint8_t outline_level = 0;
  std::uint8_t in_table = kUnset;
  std::uint8_t row_end = kUnset;
  std::uint8_t inner_cell = kUnset;
  std::uint8_t inner_row_end = kUnset;
};

struct ParaProps : ParaScalars {
  std::optional<TableDef> table_def;
};

// Calls f(opcode, operand) for every modifier in order; stops at the first
// one whose operand runs past the end.
template <typename F>
void for_each_sprm(std::string_view grpprl, F&& f);

inline constexpr std::uint16_t kTableDef = 0xD608;

// The operand size of `opcode`, whose operand starts `after` the opcode
// (variable-size operands read their count there; none left gives 0).
// Inline: every modifier walk asks it once per modifier.
inline std::uint32_t sprm_operand_size(std::uint16_t opcode, std::string_view after) {
  switch (opcode >> 13) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default:
      if (opcode == kTableDef) {
        if (after.size() < 2) return 0;
        const auto low = static_cast<std::uint8_t>(after[0]), high = static_cast<std::uint8_t>(after[1]);
        return (std::uint32_t{low} | (std::uint32_t{high} << 8)) + 1;
      }
      if (after.empty()) return 0;
      return std::uint32_t{static_cast<std::uint8_t>(after[0])} + 1;
  }
}

CharFlags apply_char_sprms(std::string_view grpprl, CharFlags current, CharFlags base);
// One modifier of the flags above (bold, italic, strikethrough, deletion
// mark), its operand's first byte given; other opcodes change nothing.
bool is_char_flag_sprm(std::uint16_t opcode);
CharFlags apply_char_sprm(std::uint16_t opcode, std::uint8_t operand, CharFlags current, CharFlags base);
void apply_para_sprms(std::string_view grpprl, std::string_view data_stream, ParaProps& props);
// `over`'s set values replace `props`' (the run wins over the style).
void merge_para_props(ParaProps& props, const ParaProps& over);
// The same for all but the table definition. Inline: the text walk merges
// two or three of these per paragraph.
inline void merge_para_scalars(ParaScalars& props, const ParaScalars& over) {
  if (over.table_depth) props.table_depth = over.table_depth;
  if (over.list_format) props.list_format = over.list_format;
  if (over.list_level) props.list_level = over.list_level;
  if (over.outline != kUnset) {
    props.outline = over.outline;
    props.outline_level = over.outline_level;
  }
  if (over.in_table != kUnset) props.in_table = over.in_table;
  if (over.row_end != kUnset) props.row_end = over.row_end;
  if (over.inner_cell != kUnset) props.inner_cell = over.inner_cell;
  if (over.inner_row_end != kUnset) props.inner_row_end = over.inner_row_end;
}
// The last operand of `opcode` at least `min_size` bytes long.
std::optional<std::string_view> find_sprm(std::string_view grpprl, std::uint16_t opcode, std::size_t min_size);

template <typename F>
void for_each_sprm(std::string_view grpprl, F&& f) {
  std::size_t at = 0;
  while (grpprl.size() - at >= 2) {
    const auto opcode = static_cast<std::uint16_t>(static_cast<std::uint8_t>(grpprl[at]) |
                                                   (static_cast<std::uint8_t>(grpprl[at + 1]) << 8));
    const std::string_view rest = grpprl.substr(at + 2);
    const std::uint32_t size = sprm_operand_size(opcode, rest);
    if (size > rest.size()) return;
    f(opcode, rest.substr(0, size));
    at += 2 + size;
  }
}

}  // namespace dovrel::doc
