#pragma once
// What every workbook reader shares across the sheets of one workbook: the
// grid extent counter, the cell-text budget, the sheet list without repeated
// parts, and how a sheet's table joins the document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/limits.h"
#include "dovrel/model.h"
#include "formats/sheet/grid.h"
#include "package/relationships.h"

namespace dovrel::sheet {

// A shared string or a format literal lands in every cell that uses it, so a
// small file can name terabytes of text: every stored cell text is charged.
inline constexpr limits::Limit kMaxGridTextBytes{"max_grid_text_bytes", 268'435'456};

struct WorkbookBudget {
  std::uint64_t extent = 0;      // grid positions of every sheet so far
  std::uint64_t text_bytes = 0;  // cell text stored so far

  // Charges `bytes` of stored cell text; fails past max_grid_text_bytes.
  DocResult<void> charge_text(std::uint64_t bytes) {
    if (text_bytes <= kMaxGridTextBytes.value && bytes <= kMaxGridTextBytes.value - text_bytes) {
      text_bytes += bytes;
      return {};
    }
    return charge_text_past_room(bytes);
  }

 private:
  DocResult<void> charge_text_past_room(std::uint64_t bytes);
};

// Stores a non-empty `text` at (row, column), charging its bytes.
inline DocResult<void> store_cell_text(SheetContent& content, WorkbookBudget& budget, std::uint32_t row,
                                       std::uint32_t column, std::string_view text) {
  if (text.empty()) return {};
  if (auto charged = budget.charge_text(text.size()); !charged) return charged;
  content.cell_texts.insert_or_assign(cell_key(row, column), text);
  return {};
}

// The worksheet part a workbook's sheet relationship `id` points to; none,
// with a warning naming the sheet, when the relationship is missing,
// external or does not resolve.
std::optional<std::string> worksheet_part_path(const Relationships& relationships, std::optional<std::string_view> id,
                                               std::string_view workbook_path, std::string_view sheet_name,
                                               std::string_view log_target);

// Keeps the first sheet entry of each part (or stream offset): a repeat would
// parse it again. Warns "skipping repeated sheet {}" once per repeated key.
template <typename Entry, typename KeyOf>
std::vector<Entry> drop_repeated_sheets(std::vector<Entry> entries, KeyOf key_of, std::string_view log_target);

// Where a workbook's sheets go: blocks of a document model, or the
// Markdown that rendering those blocks gives, written sheet by sheet so that
// a large sheet of plain cells never holds a model cell per cell.
class SheetOutput {
 public:
  enum class Kind : std::uint8_t { Model, Markdown };
  explicit SheetOutput(Kind kind) : kind_(kind) {}

  // The sheet's table, under a level-2 heading with its name when the
  // workbook lists two or more sheets; nothing for an empty sheet.
  DocResult<void> append_sheet(SheetContent content, WorkbookBudget& budget, const std::string& name,
                               bool with_heading);
  DocumentModel take_model() && { return std::move(model_); }
  // The text render_markdown gives for the model the sheets would build.
  std::string take_markdown() &&;

 private:
  void append_part(std::string part);

  Kind kind_;
  DocumentModel model_;
  std::string markdown_;
};

// The value of a 32-bit RK number (BIFF and XLSB).
double decode_rk(std::uint32_t rk);

// "#DIV/0!" and the other error codes of binary cells; none for unknown ones.
std::optional<std::string_view> error_cell_text(std::uint8_t code);

void warn_repeated_sheet(std::string_view log_target, std::string_view name);

template <typename Entry, typename KeyOf>
std::vector<Entry> drop_repeated_sheets(std::vector<Entry> entries, KeyOf key_of, std::string_view log_target) {
  std::vector<Entry> kept;
  kept.reserve(entries.size() < 1024 ? entries.size() : 1024);
  std::unordered_set<decltype(key_of(entries.front()))> seen;
  std::unordered_set<decltype(key_of(entries.front()))> warned;
  for (auto& entry : entries) {
    auto key = key_of(entry);
    if (seen.insert(key).second) {
      kept.push_back(std::move(entry));
    } else if (warned.insert(key).second) {
      warn_repeated_sheet(log_target, entry.name);
    }
  }
  return kept;
}

}  // namespace dovrel::sheet
