/*
 * Answers two questions about inline content by switching on its kind: whether it shows anything,
 * and what it reads as in plain text. Both functions recurse through link children.
 */
#include "model/inline_text.h"

#include <algorithm>

#include "platform/unicode_props.h"

namespace dovrel {

bool inline_is_blank(const Inline& in) {
  using platform::unicode::trim_white_space;
  switch (in.kind()) {
    case InlineKind::Text: return trim_white_space(in.get_if<Text>()->text).empty();
    case InlineKind::Math: return trim_white_space(in.get_if<Math>()->tex).empty();
    case InlineKind::LineBreak:
    case InlineKind::Anchor: return true;
    case InlineKind::Link: {
      // Link nesting stays within the model depth limit.
      const Link& link = *in.get_if<Link>();
      // all_of holds for an empty list, so a link with neither target text nor children is blank.
      return link.target.text.empty() && std::all_of(link.children.begin(), link.children.end(), inline_is_blank);
    }
    // An image is content even when its alt text is empty, as are checkboxes and note references.
    default: return false;
  }
}

void append_plain_text(std::span<const Inline> inlines, std::string& out) {
  for (const Inline& in : inlines) {
    switch (in.kind()) {
      case InlineKind::Text: out += in.get_if<Text>()->text; break;
      case InlineKind::Image: out += in.get_if<Image>()->alt; break;
      case InlineKind::Math: out += in.get_if<Math>()->tex; break;
      case InlineKind::LineBreak: out += '\n'; break;
      case InlineKind::Checkbox: out += in.get_if<Checkbox>()->checked ? "[x]" : "[ ]"; break;
      case InlineKind::Link: append_plain_text(in.get_if<Link>()->children, out); break;
      // Listed rather than left to a default, so compilers that check enum switches can point out
      // a new kind.
      case InlineKind::Anchor:
      case InlineKind::NoteRef: break;
    }
  }
}

}  // namespace dovrel
