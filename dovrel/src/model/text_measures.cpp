/*
 * Walks the trees of inlines and blocks to tell whether an inline is blank, to gather plain text
 * and to add up bytes of text. The inline functions recurse through link children; block_text_size
 * recurses through list items, table cells and quotes, and hands headings and paragraphs to
 * inline_text_size. Nothing is kept between calls.
 */
#include "model/text_measures.h"

#include "shared/white_space.h"

namespace dovrel {
namespace {

// Blank when nothing is left once the leading white space is gone: the
// end needs no second look.
bool is_blank_text(const std::string& s) { return platform::unicode::trim_white_space_start(s).empty(); }

}  // namespace

bool inline_is_blank(const Inline& in) {
  switch (in.kind()) {
    case InlineKind::Text:
      return is_blank_text(in.get_if<Text>()->text);
    case InlineKind::Math:
      return is_blank_text(in.get_if<Math>()->tex);
    case InlineKind::Link: {
      const Link& l = *in.get_if<Link>();
      // The target is tested for emptiness, not trimmed: a target of one space makes the link
      // non-blank, while a Text of one space is blank.
      if (!l.target.text.empty()) return false;
      for (const Inline& c : l.children)
        if (!inline_is_blank(c)) return false;
      return true;
    }
    case InlineKind::Anchor:
    case InlineKind::LineBreak:
      return true;
    // A kind without a case of its own counts as content, so a new kind is not blank until it is
    // listed above.
    default:
      return false;
  }
}

// Adds to `out` without clearing it, so the recursion and callers can build one string from
// several lists. Text "a", a LineBreak and a checked Checkbox append "a\n[x]".
void append_plain_text(const std::vector<Inline>& inlines, std::string& out) {
  for (const Inline& in : inlines) {
    switch (in.kind()) {
      case InlineKind::Text:
        out += in.get_if<Text>()->text;
        break;
      case InlineKind::Link:
        append_plain_text(in.get_if<Link>()->children, out);
        break;
      case InlineKind::Image:
        out += in.get_if<Image>()->alt;
        break;
      case InlineKind::LineBreak:
        out += '\n';
        break;
      case InlineKind::Math:
        out += in.get_if<Math>()->tex;
        break;
      case InlineKind::Checkbox:
        out += in.get_if<Checkbox>()->checked ? "[x]" : "[ ]";
        break;
      default:
        break;
    }
  }
}

std::string plain_text(const std::vector<Inline>& inlines) {
  std::string out;
  append_plain_text(inlines, out);
  return out;
}

std::uint64_t inline_text_size(const std::vector<Inline>& inlines) {
  std::uint64_t n = 0;
  for (const Inline& in : inlines) {
    switch (in.kind()) {
      case InlineKind::Text:
        n += in.get_if<Text>()->text.size();
        break;
      case InlineKind::Link: {
        const Link& l = *in.get_if<Link>();
        // A link with a 10-byte target over the child text "abc" adds 13 here, while
        // append_plain_text gives only the 3 bytes of the child.
        n += l.target.text.size() + inline_text_size(l.children);
        break;
      }
      case InlineKind::Image:
        n += in.get_if<Image>()->alt.size();
        break;
      case InlineKind::Anchor:
        n += in.get_if<Anchor>()->id.size();
        break;
      case InlineKind::NoteRef:
        n += in.get_if<NoteRef>()->id.size();
        break;
      case InlineKind::LineBreak:
        n += 1;
        break;
      case InlineKind::Math:
        n += in.get_if<Math>()->tex.size();
        break;
      case InlineKind::Checkbox:
        // The length of "[x]" or "[ ]", as append_plain_text writes it.
        n += 3;
        break;
    }
  }
  return n;
}

std::uint64_t block_text_size(const std::vector<Block>& blocks) {
  std::uint64_t n = 0;
  for (const Block& b : blocks) {
    switch (b.kind()) {
      case BlockKind::Heading:
        n += inline_text_size(b.get_if<Heading>()->inlines);
        break;
      case BlockKind::Paragraph:
        n += inline_text_size(b.get_if<Paragraph>()->inlines);
        break;
      case BlockKind::List:
        for (const ListItem& item : b.get_if<List>()->items) n += block_text_size(item.blocks);
        break;
      case BlockKind::Table:
        // Only slots that hold a Cell are counted; the positions its span covers add nothing, so
        // its text counts once.
        for (const auto& row : b.get_if<Table>()->rows)
          for (const TableSlot& slot : row)
            if (const auto* cell = std::get_if<TableSlot::Cell>(&slot.value)) n += block_text_size(cell->blocks);
        break;
      case BlockKind::Quote:
        n += block_text_size(b.get_if<Quote>()->blocks);
        break;
      case BlockKind::CodeBlock:
        n += b.get_if<CodeBlock>()->code.size();
        break;
      case BlockKind::MathBlock:
        n += b.get_if<MathBlock>()->tex.size();
        break;
      case BlockKind::ThematicBreak:
        break;
    }
  }
  return n;
}

}  // namespace dovrel
