#include "formats/sheet/workbook.h"

#include <bit>

#include <fmt/format.h>

#include "package/paths.h"
#include "platform/debug_text.h"
#include "platform/log.h"
#include "render/markdown/blocks.h"
#include "render/markdown/table.h"

namespace dovrel::sheet {

DocResult<void> WorkbookBudget::charge_text_past_room(std::uint64_t bytes) {
  text_bytes = bytes > UINT64_MAX - text_bytes ? UINT64_MAX : text_bytes + bytes;
  if (text_bytes > kMaxGridTextBytes.value) {
    return std::unexpected(DocError::resource_limit(
        kMaxGridTextBytes, fmt::format("workbook cell text exceeds {} bytes", kMaxGridTextBytes.value)));
  }
  return {};
}

void warn_repeated_sheet(std::string_view log_target, std::string_view name) {
  LOG_WARN(log_target, "skipping repeated sheet {}", platform::debug_quoted(name));
}

DocResult<void> SheetOutput::append_sheet(SheetContent content, WorkbookBudget& budget, const std::string& name,
                                          bool with_heading) {
  const auto heading = [&] {
    Heading h;
    h.level = 2;
    h.inlines.emplace_back(Text{name});
    return h;
  };
  if (kind_ == Kind::Markdown && is_plain_sheet(content)) {
    auto plain = plain_sheet_cells(std::move(content), budget.extent);
    if (!plain) return std::unexpected(std::move(plain.error()));
    if (!*plain) return {};
    const markdown::RenderContext context;
    if (with_heading)
      if (auto text = markdown::render_block(Block(heading()), context)) append_part(std::move(*text));
    if (auto text = markdown::write_pipe_table(std::move((*plain)->cells), (*plain)->header)) append_part(std::move(*text));
    return {};
  }
  auto table = build_sheet_grid(std::move(content), budget.extent);
  if (!table) return std::unexpected(std::move(table.error()));
  if (!*table) return {};
  if (kind_ == Kind::Markdown) {
    const markdown::RenderContext context;
    if (with_heading)
      if (auto text = markdown::render_block(Block(heading()), context)) append_part(std::move(*text));
    if (auto text = markdown::render_block(Block(std::move(**table)), context)) append_part(std::move(*text));
    return {};
  }
  if (with_heading) model_.blocks.emplace_back(heading());
  model_.blocks.emplace_back(std::move(**table));
  return {};
}

void SheetOutput::append_part(std::string part) {
  // The first part becomes the output without a copy: a large table would
  // otherwise be held twice.
  if (markdown_.empty()) {
    markdown_ = std::move(part);
    return;
  }
  markdown_ += "\n\n";
  markdown_ += part;
}

std::string SheetOutput::take_markdown() && {
  if (!markdown_.empty()) markdown_ += '\n';
  return std::move(markdown_);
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
