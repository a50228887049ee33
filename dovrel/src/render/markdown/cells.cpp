#include "render/markdown/cells.h"

#include <limits>

#include "platform/unicode_props.h"
#include "render/markdown/escape.h"
#include "render/markdown/inline.h"
#include "render/markdown/labels.h"
#include "render/markdown/lines.h"

namespace dovrel::markdown {
namespace {

using platform::unicode::trim_white_space;

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

}  // namespace

void render_cell_blocks(const Block& block, const RenderContext& context, std::vector<std::string>& pieces) {
  constexpr InlineMode kCell = InlineMode::TableCell;
  switch (block.kind()) {
    case BlockKind::Heading: {
      const std::string text = render_inlines(block.get_if<Heading>()->inlines, kCell, false, context);
      const std::string_view trimmed = trim_white_space(text);
      if (!trimmed.empty()) pieces.push_back("**" + std::string(trimmed) + "**");
      break;
    }
    case BlockKind::Paragraph: {
      std::string text = render_inlines(block.get_if<Paragraph>()->inlines, kCell, false, context);
      if (!trim_white_space(text).empty()) pieces.push_back(std::move(text));
      break;
    }
    case BlockKind::List: {
      const List& list = *block.get_if<List>();
      for (std::size_t i = 0; i < list.items.size(); ++i) {
        const ListItem& item = list.items[i];
        std::vector<std::string> item_pieces;
        for (const Block& b : item.blocks) render_cell_blocks(b, context, item_pieces);
        if (item_pieces.empty()) continue;
        std::string piece;
        if (item.label) {
          piece = escape_standalone_text(*item.label, kCell);
        } else if (list.kind == ListKind::Bullet) {
          piece = "\u2022";
        } else {
          const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
          piece = list_label(list.kind, list.start > max - i ? max : list.start + i);
        }
        piece += ' ';
        piece += join(item_pieces, " ");
        pieces.push_back(std::move(piece));
      }
      break;
    }
    case BlockKind::Table:
      for (const auto& row : block.get_if<Table>()->rows) {
        std::vector<std::string> texts;
        bool any = false;
        for (const TableSlot& slot : row) {
          const auto* cell = std::get_if<TableSlot::Cell>(&slot.value);
          texts.push_back(cell != nullptr ? render_table_cell(*cell, context) : std::string());
          any = any || !texts.back().empty();
        }
        if (any) pieces.push_back(join(texts, " / "));
      }
      break;
    case BlockKind::Quote:
      for (const Block& b : block.get_if<Quote>()->blocks) render_cell_blocks(b, context, pieces);
      break;
    case BlockKind::CodeBlock: {
      const std::string_view code = trim_white_space(block.get_if<CodeBlock>()->code);
      if (!code.empty()) pieces.push_back(render_code_span(code, kCell));
      break;
    }
    case BlockKind::MathBlock: {
      const std::string& tex = block.get_if<MathBlock>()->tex;
      if (!trim_white_space(tex).empty()) pieces.push_back(render_inline_math(tex, kCell));
      break;
    }
    case BlockKind::ThematicBreak:
      break;
  }
}

std::string render_table_cell(const TableSlot::Cell& cell, const RenderContext& context) {
  std::vector<std::string> pieces;
  for (const Block& b : cell.blocks) render_cell_blocks(b, context, pieces);
  if (pieces.empty()) return {};
  const std::string joined = pieces.size() == 1 ? std::move(pieces[0]) : join(pieces, "<br>");
  std::string out;
  for_each_line(joined, [&](std::string_view line) {
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) return;
    if (!out.empty()) out += "<br>";
    out += trimmed;
  });
  return out;
}

std::vector<CellText> row_cell_texts(const std::vector<TableSlot>& slots, const RenderContext& context) {
  std::vector<CellText> out;
  out.reserve(slots.size());
  for (const TableSlot& slot : slots) {
    if (const auto* cell = std::get_if<TableSlot::Cell>(&slot.value)) out.push_back({render_table_cell(*cell, context), false});
    else out.push_back({std::string(), true});
  }
  return out;
}

std::vector<std::vector<CellText>> table_cell_texts(const std::vector<std::vector<TableSlot>>& rows,
                                                    const RenderContext& context) {
  std::vector<std::vector<CellText>> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row_cell_texts(row, context));
  return out;
}

}  // namespace dovrel::markdown
