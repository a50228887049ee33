/*
 * Writes model blocks as Markdown and joins them with blank lines. render_block picks a writer by
 * kind; append_block does the same but puts paragraphs straight into the caller's buffer, and the
 * joined forms add "\n\n" first and take it back when the block writes nothing. Lists, quotes and
 * unwrapped single cells come back to render_blocks for their content. Lists and quotes pass on a
 * depth one greater, which ends indents and quote prefixes at max_markdown_nesting. The functions
 * share no state beyond the output buffer and the read-only context.
 */
#include "render/markdown/blocks.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "render/markdown/escape.h"
#include "render/markdown/inline.h"
#include "render/markdown/labels.h"
#include "render/markdown/lines.h"
#include "render/markdown/table.h"

namespace dovrel::markdown {
namespace {

using platform::unicode::trim_white_space;
using platform::unicode::trim_white_space_end;
using platform::unicode::trim_white_space_start;

// Callers ask whether the count is odd. Two backslashes are one escaped backslash, thus text; with
// one or three, the last is unescaped and stands for a hard break at the line end.
std::size_t trailing_backslashes(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[s.size() - 1 - n] == '\\') ++n;
  return n;
}

std::optional<std::string> render_heading(const Heading& h, const RenderContext& context) {
  const std::string text = render_inlines(h.inlines, InlineMode::Heading, false, context);
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  // Markdown has six heading levels, so a level of 0 gives "#" and 9 gives "######".
  const int level = std::clamp<int>(h.level, 1, 6);
  std::string out(static_cast<std::size_t>(level), '#');
  out += ' ';
  out += trimmed;
  return out;
}

// A paragraph's lines cleaned up: a line's blanks at either end would
// read as code or a hard break. Nothing when no line holds text.
std::optional<std::string> clean_paragraph(std::string_view rendered) {
  // The lines are views into `rendered`, which must stay unchanged until they are copied into
  // `out`.
  const std::vector<std::string_view> lines = clean_paragraph_lines(rendered);
  // Empty lines are cut at both ends only; those between two lines of text are kept.
  std::size_t first = 0, last = lines.size();
  while (first < last && lines[first].empty()) ++first;
  while (last > first && lines[last - 1].empty()) --last;
  if (first == last) return std::nullopt;
  std::string out;
  out.reserve(rendered.size());
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  // A hard break at the very end would write a literal backslash.
  if (trailing_backslashes(out) % 2 == 1) {
    // White space before the backslash goes with it: "a \" ends as "a".
    out.pop_back();
    out.resize(trim_white_space_end(out).size());
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The common one-line paragraph that needs no clean-up.
bool is_clean_line(std::string_view rendered) {
  // A byte of 0x80 or more may be part of a multi-byte white space character, so such a line is
  // left to the full trim. A backslash at the end may be a hard break and goes the same way, as
  // does empty text, which has to be reported as nothing written.
  return !rendered.empty() && static_cast<unsigned char>(rendered.front()) > ' ' &&
         static_cast<unsigned char>(rendered.back()) > ' ' && rendered.back() != '\\' &&
         static_cast<unsigned char>(rendered.front()) < 0x80 && static_cast<unsigned char>(rendered.back()) < 0x80 &&
         rendered.find('\n') == std::string_view::npos;
}

// Writes the paragraph at the end of `out`; false, with `out` as it was,
// when it writes nothing.
bool append_paragraph(std::string& out, const Paragraph& p, const RenderContext& context) {
  const std::size_t start = out.size();
  append_rendered_inlines(out, p.inlines, InlineMode::Paragraph, false, context);
  // A view into `out` itself: it holds only while `out` does not grow, so the steps below either
  // shrink the buffer or finish reading first.
  const std::string_view rendered(out.data() + start, out.size() - start);
  if (is_clean_line(rendered)) return true;
  if (rendered.find('\n') == std::string_view::npos) {
    // One line (blanks at its ends, mostly): clean_paragraph's steps for a
    // single line, done in place.
    std::string_view line = trim_white_space_start(rendered);
    const bool hard_break = trailing_backslashes(line) % 2 == 1;
    if (!hard_break) line = trim_white_space_end(line);
    // A line that is only white space, or only a hard break, has no text and undoes the write.
    if (trim_white_space_end(hard_break ? line.substr(0, line.size() - 1) : line).empty()) {
      out.resize(start);
      return false;
    }
    if (trailing_backslashes(line) % 2 == 1) line = trim_white_space_end(line.substr(0, line.size() - 1));
    if (line.empty()) {
      out.resize(start);
      return false;
    }
    const std::size_t from = static_cast<std::size_t>(line.data() - out.data()), size = line.size();
    // Source and target overlap when only a little was trimmed, hence memmove. The text moves down
    // before the resize cuts off what is left behind it.
    std::memmove(out.data() + start, out.data() + from, size);
    out.resize(start + size);
    return true;
  }
  // The result is a string of its own, so `out` can be cut back to `start` before it is appended.
  const std::optional<std::string> cleaned = clean_paragraph(rendered);
  out.resize(start);
  if (!cleaned) return false;
  out += *cleaned;
  return true;
}

std::optional<std::string> render_paragraph(const Paragraph& p, const RenderContext& context) {
  std::string out;
  if (!append_paragraph(out, p, context)) return std::nullopt;
  return out;
}

// Appends `body` after `marker`: later lines indented by `indent` spaces.
void append_item(std::string& out, std::string_view marker, std::string_view body, std::size_t indent) {
  out += marker;
  bool first = true;
  for_each_line(body, [&](std::string_view line) {
    if (!first) {
      out += '\n';
      // Empty lines get no indent, which would be trailing white space. With marker "- " and
      // indent 2, the body "a\n\nb" becomes "- a\n\n  b".
      if (!line.empty()) out.append(indent, ' ');
    }
    first = false;
    out += line;
  });
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a character of several
  // bytes counts once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool has_empty_line_after_first(std::string_view body) {
  bool first = true, found = false;
  for_each_line(body, [&](std::string_view line) {
    // The first line does not count because it shares its line with the marker.
    if (!first && line.empty()) found = true;
    first = false;
  });
  return found;
}

std::optional<std::string> render_list(const List& list, const RenderContext& context, std::size_t depth) {
  if (list.items.empty()) return std::nullopt;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Items are gathered first because the separator depends on all of them: the last one can still
  // make the list loose.
  std::vector<std::string> items;
  items.reserve(list.items.size());
  bool loose = false;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const ListItem& item = list.items[i];
    // Stops at the largest value instead of wrapping to 0: with `start` at the maximum, the second
    // item gets the maximum again.
    const std::uint64_t n = list.start > max - i ? max : list.start + i;
    std::string marker;
    // A label is the item's own text after "- ": later lines align with the
    // label, not past it, or a nested list would read as indented code.
    const bool labelled = item.label || (list.kind != ListKind::Bullet && list.kind != ListKind::Decimal);
    if (item.label) {
      marker = "- " + escape_standalone_text(*item.label, InlineMode::Paragraph) + " ";
    } else if (list.kind == ListKind::Bullet) {
      marker = "- ";
    } else if (list.kind == ListKind::Decimal) {
      marker = std::to_string(n) + ". ";
    } else {
      marker = "- " + list_label(list.kind, n) + " ";
    }
    // An item with an empty body is still written as its marker, so a list with items never comes
    // back absent.
    const std::string body = render_blocks(item.blocks, context, depth + 1);
    // One loose item spaces out the whole list. "a" and "b" alone give "- a\n- b"; a second
    // paragraph "c" in the last item gives "- a\n\n- b\n\n  c".
    loose = loose || item.blocks.size() >= 2 || has_empty_line_after_first(body);
    std::string text;
    text.reserve(marker.size() + body.size());
    // Without a label the indent is the marker's width, so later lines start under the text: 3 for
    // "9. " and 4 for "10. ".
    const std::size_t indent = labelled ? 2 : char_count(marker);
    // From the nesting limit on the marker is still written, but later lines get no indent of
    // their own.
    append_item(text, marker, body, depth < max_markdown_nesting ? indent : 0);
    items.push_back(std::move(text));
  }
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += loose ? "\n\n" : "\n";
    out += items[i];
  }
  return out;
}

// Never absent, even for empty code. Code "x\n\n" with language "py" gives the lines "```py", "x"
// and "```": its trailing line feeds are cut because one is added before the closing fence.
std::optional<std::string> render_code_block(const CodeBlock& c) {
  std::string_view code = c.code;
  while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
  const std::string fence = fence_length(code, 3);
  std::string out = fence;
  if (c.language) {
    // The info string ends at the line end and may not hold a backtick.
    for (char ch : *c.language) {
      const unsigned char u = static_cast<unsigned char>(ch);
      if (ch == '`') continue;
      out += (u < 0x20 || u == 0x7F) ? ' ' : ch;
    }
  }
  out += '\n';
  out += code;
  out += '\n';
  out += fence;
  return out;
}

std::optional<std::string> render_math_block(const MathBlock& m) {
  const std::string_view tex = trim_white_space(m.tex);
  if (tex.empty()) return std::nullopt;
  std::string out = "$$\n";
  append_math_text(out, tex, false, false);
  out += "\n$$";
  return out;
}

std::optional<std::string> render_table_block(const Table& table, const RenderContext& context, std::size_t depth) {
  // A table that only frames one cell is written as that cell's blocks, at the same depth since no
  // prefix is added. A lone slot that holds no cell goes on to render_table.
  if (table.single_cell && table.rows.size() == 1 && table.rows[0].size() == 1) {
    if (const auto* cell = std::get_if<TableSlot::Cell>(&table.rows[0][0].value)) {
      std::string text = render_blocks(cell->blocks, context, depth);
      if (text.empty()) return std::nullopt;
      return text;
    }
  }
  return render_table(table, context);
}

}  // namespace

// The result points into `text`, so the caller must keep that alive and unchanged.
std::vector<std::string_view> clean_paragraph_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for_each_line(text, [&](std::string_view line) {
    if (line.empty()) {
      out.push_back(line);
      return;
    }
    std::string_view l = trim_white_space_start(line);
    const bool hard_break = trailing_backslashes(l) % 2 == 1;
    if (!hard_break) l = trim_white_space_end(l);
    // Only the hard-break backslash is set aside: an escaped backslash is
    // document text.
    const std::string_view rest = hard_break ? l.substr(0, l.size() - 1) : l;
    // A line of blanks and a single backslash has an empty `rest` and is dropped, while a line of
    // two backslashes is an escaped one and stays.
    if (trim_white_space_end(rest).empty()) return;
    out.push_back(l);
  });
  return out;
}

std::string quote_lines(std::string_view text) {
  std::string out;
  // The extra eighth covers two bytes of prefix per line when lines average 16 bytes; shorter
  // lines only cost a reallocation.
  out.reserve(text.size() + text.size() / 8 + 2);
  bool first = true;
  for_each_line(text, [&](std::string_view line) {
    if (!first) out += '\n';
    first = false;
    if (line.empty()) {
      out += '>';
    } else {
      out += "> ";
      out += line;
    }
  });
  return out;
}

std::optional<std::string> render_block(const Block& block, const RenderContext& context, std::size_t depth) {
  // Each dereference below relies on kind() naming the type that get_if finds.
  switch (block.kind()) {
    case BlockKind::Heading:
      return render_heading(*block.get_if<Heading>(), context);
    case BlockKind::Paragraph:
      return render_paragraph(*block.get_if<Paragraph>(), context);
    case BlockKind::List:
      return render_list(*block.get_if<List>(), context, depth);
    case BlockKind::Table:
      return render_table_block(*block.get_if<Table>(), context, depth);
    case BlockKind::Quote: {
      std::string inner = render_blocks(block.get_if<Quote>()->blocks, context, depth + 1);
      if (inner.empty()) return std::nullopt;
      // Past the limit the content is returned without "> ", but `depth` has still gone up for the
      // blocks inside it.
      if (depth >= max_markdown_nesting) return inner;
      return quote_lines(inner);
    }
    case BlockKind::CodeBlock:
      return render_code_block(*block.get_if<CodeBlock>());
    case BlockKind::ThematicBreak:
      return std::string("---");
    case BlockKind::MathBlock:
      return render_math_block(*block.get_if<MathBlock>());
  }
  return std::nullopt;
}

bool append_block(std::string& out, const Block& block, const RenderContext& context, std::size_t depth) {
  if (const Paragraph* p = block.get_if<Paragraph>()) return append_paragraph(out, *p, context);
  std::optional<std::string> text = render_block(block, context, depth);
  if (!text) return false;
  // An empty `out` takes over the block's string without a copy and gives up its own storage, so
  // pointers into the old buffer must not be kept.
  if (out.empty()) out = std::move(*text);
  else out += *text;
  return true;
}

void append_joined_block(std::string& out, std::size_t join_start, const Block& block, const RenderContext& context,
                         std::size_t depth) {
  // Taken before the separator, so that one resize removes both it and anything the block left.
  // `join_start` must not lie past the end of `out`.
  const std::size_t mark = out.size();
  if (mark != join_start) out += "\n\n";
  if (!append_block(out, block, context, depth)) out.resize(mark);
}

// Does not go through render_table_block, so a table that may need unwrapping belongs in
// append_joined_block.
void append_joined_pipe_table(std::string& out, std::size_t join_start, const Table& table,
                              const RenderContext& context, const RowCheck& before_row) {
  const std::size_t mark = out.size();
  if (mark != join_start) out += "\n\n";
  if (!append_table(out, table, context, before_row)) out.resize(mark);
}

std::string render_blocks(const std::vector<Block>& blocks, const RenderContext& context, std::size_t depth) {
  std::string out;
  // Blocks that write nothing leave no gap: "a", a blank paragraph and "b" give "a\n\nb".
  for (const Block& b : blocks) append_joined_block(out, 0, b, context, depth);
  return out;
}

}  // namespace dovrel::markdown
