/*
 * Squeezes the blocks of a table cell into one line and gathers the cells of a whole table in one
 * buffer. append_table_cell tries the cheap ways first: a lone plain run escaped in place, then
 * one paragraph, then several paragraphs joined in place. Other cells are broken into pieces by
 * render_cell_blocks, which calls itself for lists and quotes and comes back through
 * render_table_cell for nested tables. Apart from the lone run, text ends in finish_paragraph_cell
 * or append_cell_lines, which trim it and replace line feeds. fill_cell_texts walks the rows and
 * records where each cell ends.
 */
#include "render/markdown/cells.h"

#include <algorithm>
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

// A block without text adds no piece, so the cell gets no empty "<br>" for it.
void render_cell_blocks(const Block& block, const RenderContext& context, std::vector<std::string>& pieces,
                        bool more_follows) {
  constexpr InlineMode kCell = InlineMode::TableCell;
  switch (block.kind()) {
    case BlockKind::Heading: {
      const std::string text = render_inlines(block.get_if<Heading>()->inlines, kCell, false, context, more_follows);
      const std::string_view trimmed = trim_white_space(text);
      // A cell cannot hold a heading, so it becomes bold text and its level is lost. The trim
      // comes first because "** Total **" would not read as bold.
      if (!trimmed.empty()) pieces.push_back("**" + std::string(trimmed) + "**");
      break;
    }
    case BlockKind::Paragraph: {
      // Joined by "<br>", a delimiter left open at the end of one paragraph
      // would pair with one in the next and swallow the text between.
      std::string text = render_inlines(block.get_if<Paragraph>()->inlines, kCell, false, context, more_follows);
      if (!trim_white_space(text).empty()) pieces.push_back(std::move(text));
      break;
    }
    case BlockKind::List: {
      const List& list = *block.get_if<List>();
      for (std::size_t i = 0; i < list.items.size(); ++i) {
        const ListItem& item = list.items[i];
        std::vector<std::string> item_pieces;
        // The flag goes by position alone: it is false only for the last block of the last item,
        // and then only if nothing follows the list itself.
        for (std::size_t k = 0; k < item.blocks.size(); ++k)
          render_cell_blocks(item.blocks[k], context, item_pieces,
                             more_follows || k + 1 < item.blocks.size() || i + 1 < list.items.size());
        // An item without text loses its marker too, but still uses up its number: of three items
        // starting at 1 with the second empty, the others are labelled 1 and 3.
        if (item_pieces.empty()) continue;
        std::string piece;
        if (item.label) {
          piece = escape_standalone_text(*item.label, kCell);
        } else if (list.kind == ListKind::Bullet) {
          piece = "\u2022";
        } else {
          const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
          // The number stays at the maximum rather than wrapping, as in render_list.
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
          // A slot that holds no cell still adds an empty text, which keeps the columns apart:
          // "a", a covered slot and "c" give "a /  / c". A row with no text at all is left out.
          texts.push_back(cell != nullptr ? render_table_cell(*cell, context) : std::string());
          any = any || !texts.back().empty();
        }
        if (any) pieces.push_back(join(texts, " / "));
      }
      break;
    case BlockKind::Quote: {
      const std::vector<Block>& blocks = block.get_if<Quote>()->blocks;
      // The quote leaves no mark of its own; its blocks add their pieces to the caller's list.
      for (std::size_t k = 0; k < blocks.size(); ++k)
        render_cell_blocks(blocks[k], context, pieces, more_follows || k + 1 < blocks.size());
      break;
    }
    case BlockKind::CodeBlock: {
      const std::string_view code = trim_white_space(block.get_if<CodeBlock>()->code);
      // A code block becomes a code span, and its language is not written.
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

namespace {

// Appends `joined` with its lines trimmed, blank ones dropped, the rest
// separated by "<br>".
void append_cell_lines(std::string& out, std::string_view joined) {
  // Tracks whether a line has been written, so "<br>" stands only between kept lines: " a \n\n b"
  // gives "a<br>b". `joined` must not point into `out`, which grows while it is read.
  bool any = false;
  for_each_line(joined, [&](std::string_view line) {
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) return;
    if (any) out += "<br>";
    out += trimmed;
    any = true;
  });
}

// Turns what a paragraph wrote from `start` on into the cell's one line,
// in place when it is one line already.
void finish_paragraph_cell(std::string& out, std::size_t start) {
  const std::string_view text(out.data() + start, out.size() - start);
  if (text.find('\n') == std::string_view::npos) {
    const std::string_view trimmed = trim_white_space(text);
    // Needs the trimmed view to point into `text` even when it is empty.
    const std::size_t lead = static_cast<std::size_t>(trimmed.data() - text.data());
    // The tail is cut before the lead is erased, while the offsets still hold. With `start` 5 and
    // "  ab ", the lead is 2, the buffer is cut to 9 bytes, and erasing 2 at offset 5 leaves "ab".
    out.resize(start + lead + trimmed.size());
    out.erase(start, lead);
    return;
  }
  // Copied out because the lines are written back over the same place.
  const std::string joined(text);
  out.resize(start);
  append_cell_lines(out, joined);
}

// A lone unstyled run on one line without white space at its ends (most
// cells): escaped straight into place, nothing to trim or join. Escapes
// only add bytes before a character, never white space, so the ends stay
// what the trim would find.
bool append_one_line_cell_run(std::string& out, const Inline& run) {
  // Every refusal comes before the first write, so the caller can go on to the general way with
  // `out` untouched.
  const Text* x = run.get_if<Text>();
  if (x == nullptr || x->bold || x->italic || x->strikethrough || x->code || x->text.empty()) return false;
  const std::string_view text = x->text;
  const unsigned char first = static_cast<unsigned char>(text.front()), last = static_cast<unsigned char>(text.back());
  // Visible ASCII at both ends (nearly all cells) needs no trim to tell.
  if (!(first > ' ' && first < 0x80 && last > ' ' && last < 0x80) && trim_white_space(text).size() != text.size())
    return false;
  const TextProfile profile = profile_text(text);
  // A line feed has to become "<br>", which only the general way does.
  if (profile.has(TextProfile::kLineFeed)) return false;
  EscapeState st;
  st.at_line_start = true;  // as append_plain_run: a cell has no line starts to escape for
  append_escaped_markdown_text(out, text, InlineMode::TableCell, st, profile);
  return true;
}

}  // namespace

void append_plain_table_cell(std::string& out, std::string_view text) {
  // Text that passes is copied with no escape or trim after it, so the test may accept only text
  // that needs neither.
  if (is_literal_cell_text(text)) {
    out += text;
    return;
  }
  const std::size_t start = out.size();
  append_plain_run(out, text, InlineMode::TableCell, false);
  finish_paragraph_cell(out, start);
}

void append_table_cell(std::string& out, const TableSlot::Cell& cell, const RenderContext& context) {
  if (cell.blocks.size() == 1) {
    if (const Paragraph* p = cell.blocks[0].get_if<Paragraph>()) {
      if (p->inlines.size() == 1 && append_one_line_cell_run(out, p->inlines[0])) return;
      const std::size_t start = out.size();
      append_rendered_inlines(out, p->inlines, InlineMode::TableCell, false, context);
      finish_paragraph_cell(out, start);
      return;
    }
  }
  const std::size_t n = cell.blocks.size();
  // Also true for a cell without blocks: the loop does not run and nothing is written.
  if (std::all_of(cell.blocks.begin(), cell.blocks.end(), [](const Block& b) { return b.kind() == BlockKind::Paragraph; })) {
    // Paragraphs only (most cells of several blocks): their texts are
    // joined in place, each written as render_cell_blocks writes it, blank
    // ones taken back, instead of in strings of their own.
    const std::size_t start = out.size();
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
      // `mark` lies before the separator and `piece` after it, so a blank paragraph is judged
      // without the "<br>" and removed with it. Paragraphs "a", " " and "b" give "a<br>b".
      const std::size_t mark = out.size();
      if (any) out += "<br>";
      const std::size_t piece = out.size();
      append_rendered_inlines(out, cell.blocks[k].get_if<Paragraph>()->inlines, InlineMode::TableCell, false, context,
                              k + 1 < n);
      if (trim_white_space(std::string_view(out).substr(piece)).empty()) out.resize(mark);
      else any = true;
    }
    // Line feeds inside a paragraph are still there at this point; this turns them into "<br>".
    finish_paragraph_cell(out, start);
    return;
  }
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k < n; ++k)
    render_cell_blocks(cell.blocks[k], context, pieces, k + 1 < n);
  if (pieces.empty()) return;
  if (pieces.size() == 1) append_cell_lines(out, pieces[0]);
  else append_cell_lines(out, join(pieces, "<br>"));
}

std::string render_table_cell(const TableSlot::Cell& cell, const RenderContext& context) {
  std::string out;
  append_table_cell(out, cell, context);
  return out;
}

namespace {

template <typename Check>
bool fill_cell_texts(CellTexts& out, const std::vector<std::vector<TableSlot>>& rows, const RenderContext& context,
                     Check&& before_row) {
  // Counted ahead so that the offsets of a large table are allocated once.
  std::size_t slots = 0;
  for (const auto& row : rows) slots += row.size();
  out.cells.reserve(slots);
  out.rows.reserve(rows.size());
  for (const auto& row : rows) {
    // Asked before start_row, so a refused row leaves no entry, while the rows before it stay in
    // `out`.
    if (!before_row(row)) return false;
    out.start_row();
    for (const TableSlot& slot : row) {
      const std::size_t start = out.text.size();
      const auto* cell = std::get_if<TableSlot::Cell>(&slot.value);
      if (cell != nullptr) append_table_cell(out.text, *cell, context);
      // Closed for covered slots too, since each cell begins where the previous one ends. From
      // base 0, "ab", a covered slot and "c" record the ends 2, 2 and 3, so the third cell reads
      // from 2 to 3.
      out.end_cell(start, cell == nullptr);
    }
  }
  return true;
}

}  // namespace

CellTexts table_cell_texts(const std::vector<std::vector<TableSlot>>& rows, const RenderContext& context) {
  CellTexts out;
  // This check never refuses a row, so the result carries no news and is ignored.
  fill_cell_texts(out, rows, context, [](const std::vector<TableSlot>&) { return true; });
  return out;
}

bool append_table_cell_texts(CellTexts& out, const std::vector<std::vector<TableSlot>>& rows,
                             const RenderContext& context, const RowCheck& before_row) {
  // The caller sets `base` to the size of `text` beforehand; otherwise the first cell would start
  // at the wrong offset.
  return fill_cell_texts(out, rows, context, before_row);
}

}  // namespace dovrel::markdown
