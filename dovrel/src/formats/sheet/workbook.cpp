#include "formats/sheet/workbook.h"

#include <bit>

#include <fmt/format.h>

#include "package/paths.h"
#include "platform/debug_text.h"
#include "platform/log.h"

namespace dovrel::sheet {

DocResult<void> WorkbookBudget::charge_text(std::uint64_t bytes) {
  text_bytes = bytes > UINT64_MAX - text_bytes ? UINT64_MAX : text_bytes + bytes;
  if (text_bytes > kMaxGridTextBytes.value) {
    return std::unexpected(DocError::resource_limit(
        kMaxGridTextBytes, fmt::format("workbook cell text exceeds {} bytes", kMaxGridTextBytes.value)));
  }
  return {};
}

DocResult<void> store_cell_text(SheetContent& content, WorkbookBudget& budget, std::uint32_t row,
                                std::uint32_t column, std::string text) {
  if (text.empty()) return {};
  if (auto charged = budget.charge_text(text.size()); !charged) return charged;
  content.cell_texts.insert_or_assign(cell_key(row, column), std::move(text));
  return {};
}

void warn_repeated_sheet(std::string_view log_target, std::string_view name) {
  LOG_WARN(log_target, "skipping repeated sheet {}", platform::debug_quoted(name));
}

DocResult<void> append_sheet(DocumentModel& model, SheetContent content, WorkbookBudget& budget,
                             const std::string& name, bool with_heading) {
  auto table = build_sheet_grid(std::move(content), budget.extent);
  if (!table) return std::unexpected(std::move(table.error()));
  if (!*table) return {};
  if (with_heading) {
    Heading heading;
    heading.level = 2;
    heading.inlines.emplace_back(Text{name});
    model.blocks.emplace_back(std::move(heading));
  }
  model.blocks.emplace_back(std::move(**table));
  return {};
}

double decode_rk(std::uint32_t rk) {
  double value;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  }
  return (rk & 0x01) ? value / 100.0 : value;
}

std::optional<std::string_view> error_cell_text(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return std::nullopt;
  }
}

std::optional<std::string> worksheet_part_path(const Relationships& relationships, std::optional<std::string_view> id,
                                               std::string_view workbook_path, std::string_view sheet_name,
                                               std::string_view log_target) {
  const auto relationship = id ? relationships.find(*id) : relationships.end();
  if (relationship == relationships.end() || relationship->second.external) {
    LOG_WARN(log_target, "skipping sheet {} with no worksheet relationship", platform::debug_quoted(sheet_name));
    return std::nullopt;
  }
  auto resolved = resolve_part_path(workbook_path, relationship->second.target);
  if (!resolved) {
    LOG_WARN(log_target, "skipping sheet {} with unresolvable target: {}", platform::debug_quoted(sheet_name),
             resolved.error().display());
    return std::nullopt;
  }
  return std::move(resolved->path);
}

}  // namespace dovrel::sheet
