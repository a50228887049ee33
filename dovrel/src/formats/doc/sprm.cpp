/*
 * Turns lists of Word modifiers into character flags and paragraph properties. for_each_sprm cuts
 * a list into opcode and operand pairs, and the appliers here fold them in list order into one
 * accumulating value, so a later modifier acts on what earlier ones left. Opcodes without a case
 * are skipped, and operands too short for their case change nothing. Styles, runs and pieces are
 * each read this way, then layered by the merge functions.
 */
#include "formats/doc/sprm.h"

#include <algorithm>
#include <limits>

#include "shared/le_bytes.h"

namespace dovrel::doc {

namespace {

// 0x80 takes the base value and 0x81 its opposite: with base 1, 0x81 gives 0 whatever `current`
// holds. Unlisted operands keep `current`.
std::uint8_t toggle(std::uint8_t operand, std::uint8_t current, std::uint8_t base) {
  switch (operand) {
    case 0: return 0;
    case 1: return 1;
    case 0x80: return base;
    case 0x81: return base ? 0 : 1;
    default: return current;
  }
}

// Gives only 0 or 1, never kUnset (2), which the merges would take as not set.
std::uint8_t flag_of(std::string_view operand) { return (!operand.empty() && operand[0] != 0) ? 1 : 0; }

// Dereferences unchecked: callers must first see that the operand has four bytes.
std::int32_t i32(std::string_view operand) { return static_cast<std::int32_t>(*le_u32(operand, 0)); }

// The operand keeps its two count bytes, so the cell count is at 2 and the edges start at 3. Two
// cells put edges at 3, 5 and 7 and their 20-byte descriptors at 9 and 29. `props` is assigned
// last, so a cut-off edge list leaves the earlier definition whole.
void apply_table_def(std::string_view op, ParaProps& props) {
  if (op.size() < 3) return;
  const std::uint32_t cells = static_cast<std::uint8_t>(op[2]);
  if (cells > TableDef::kMaxCells) return;
  TableDef def;
  std::uint64_t at = 3;
  for (std::uint32_t k = 0; k <= cells; ++k, at += 2) {
    const auto edge = le_u16(op, at);
    if (!edge) return;
    def.edges[k] = static_cast<std::int16_t>(*edge);
  }
  def.edge_count = static_cast<std::uint8_t>(cells + 1);
  def.cells = static_cast<std::uint8_t>(cells);
  for (std::uint32_t k = 0; k < cells; ++k) {
    const auto word = le_u16(op, at + 20ull * k);
    // Missing descriptors only cost merge flags; the edges already read still count.
    if (!word) break;
    const unsigned h = *word & 3u, v = (*word >> 5) & 3u;
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (h == 2 || h == 3) def.merge_first |= bit;
    if (h == 1) def.merged |= bit;
    if (v == 3) def.vmerge_first |= bit;
    if (v == 1) def.vmerged |= bit;
  }
  // The header flag comes from its own modifier, which may precede this one, so it must survive
  // the replacement.
  def.header = props.table_def ? props.table_def->header : 0;
  props.table_def = std::move(def);
}

void apply_para(std::uint16_t opcode, std::string_view op, std::string_view data_stream, ParaProps& props) {
  switch (opcode) {
    case 0x2416: if (!op.empty()) props.in_table = flag_of(op); break;
    case 0x2417: if (!op.empty()) props.row_end = flag_of(op); break;
    case 0x244B: if (!op.empty()) props.inner_cell = flag_of(op); break;
    case 0x244C: if (!op.empty()) props.inner_row_end = flag_of(op); break;
    case 0x260A: if (!op.empty()) props.list_level = static_cast<std::uint8_t>(op[0]); break;
    case 0x2640:
      if (!op.empty()) {
        const auto level = static_cast<std::uint8_t>(op[0]);
        // Stored levels 0 to 8 become headings 1 to 9. A 9 gives outline 0, which is set, not
        // kUnset, and so overrides a style's outline when merged.
        props.outline = level < 9 ? 1 : 0;
        props.outline_level = static_cast<std::uint8_t>(level + 1);
      }
      break;
    case 0x3404:
      if (!op.empty()) {
        if (props.table_def) {
          props.table_def->header = flag_of(op);
        } else if (flag_of(op)) {
          props.table_def = TableDef{};
          props.table_def->header = 1;
        }
      }
      break;
    case 0x460B: if (op.size() >= 2) props.list_format = *le_u16(op, 0); break;
    case 0x6646:
      if (op.size() >= 4) {
        const std::uint32_t offset = *le_u32(op, 0);
        const auto count = le_u16(data_stream, offset);
        if (count && fits(data_stream.size(), std::uint64_t{offset} + 2, *count)) {
          // The huge list may not refer onward: no data stream for it.
          apply_para_sprms(data_stream.substr(std::uint64_t{offset} + 2, *count), {}, props);
        }
      }
      break;
    case 0x6649: if (op.size() >= 4) props.table_depth = i32(op); break;
    case 0x664A:
      if (op.size() >= 4) {
        // Added in 64 bits, since two 32-bit values can overflow before the clamp.
        const std::int64_t sum = std::int64_t{props.table_depth.value_or(0)} + i32(op);
        props.table_depth = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
      }
      break;
    case kTableDef: apply_table_def(op, props); break;
    case 0xD62B:
      if (op.size() >= 3 && props.table_def) {
        const std::size_t cell = static_cast<std::uint8_t>(op[1]);
        const auto value = static_cast<std::uint8_t>(op[2]);
        // Also keeps the shift below 64, as `cells` is at most 63.
        if (cell < props.table_def->cells) {
          const std::uint64_t bit = std::uint64_t{1} << cell;
          TableDef& def = *props.table_def;
          def.vmerge_first = value == 3 ? def.vmerge_first | bit : def.vmerge_first & ~bit;
          def.vmerged = value == 1 ? def.vmerged | bit : def.vmerged & ~bit;
        }
      }
      break;
    default: break;
  }
}

}  // namespace

// Must list the same opcodes as apply_char_sprm: flags_of in text.cpp collects only what this
// accepts.
bool is_char_flag_sprm(std::uint16_t opcode) {
  return opcode == 0x0835 || opcode == 0x0836 || opcode == 0x0837 || opcode == 0x0800;
}

CharFlags apply_char_sprm(std::uint16_t opcode, std::uint8_t operand, CharFlags current, CharFlags base) {
  switch (opcode) {
    case 0x0835: current.bold = toggle(operand, current.bold, base.bold); break;
    case 0x0836: current.italic = toggle(operand, current.italic, base.italic); break;
    case 0x0837: current.strikethrough = toggle(operand, current.strikethrough, base.strikethrough); break;
    case 0x0800: current.deleted = operand != 0 ? 1 : 0; break;
    default: break;
  }
  return current;
}

// `base` stays fixed while `current` accumulates: with base bold 1, operands 0 then 0x80 end at 1.
CharFlags apply_char_sprms(std::string_view grpprl, CharFlags current, CharFlags base) {
  for_each_sprm(grpprl, [&](std::uint16_t opcode, std::string_view op) {
    if (op.empty()) return;
    current = apply_char_sprm(opcode, static_cast<std::uint8_t>(op[0]), current, base);
  });
  return current;
}

void apply_para_sprms(std::string_view grpprl, std::string_view data_stream, ParaProps& props) {
  for_each_sprm(grpprl, [&](std::uint16_t opcode, std::string_view op) { apply_para(opcode, op, data_stream, props); });
}

void merge_para_props(ParaProps& props, const ParaProps& over) {
  if (over.table_def) props.table_def = over.table_def;
  merge_para_scalars(props, over);
}

std::optional<std::string_view> find_sprm(std::string_view grpprl, std::uint16_t opcode, std::size_t min_size) {
  std::optional<std::string_view> found;
  for_each_sprm(grpprl, [&](std::uint16_t op_code, std::string_view op) {
    // A later operand that is too short does not displace an earlier match. The view points into
    // `grpprl`'s bytes and must not outlive them.
    if (op_code == opcode && op.size() >= min_size) found = op;
  });
  return found;
}

}  // namespace dovrel::doc
