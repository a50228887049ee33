#include "dovrel/model.h"

namespace dovrel {

void clear_inline_styles(std::vector<Inline>& inlines, InlineStyleFlags flags) {
  if (!(flags.bold || flags.italic || flags.strikethrough) || inlines.empty()) return;
  // Links nest links: an explicit stack keeps the walk off the call stack.
  std::vector<std::vector<Inline>*> pending{&inlines};
  while (!pending.empty()) {
    std::vector<Inline>* list = pending.back();
    pending.pop_back();
    for (Inline& in : *list) {
      if (Text* t = in.get_if<Text>()) {
        if (flags.bold) t->bold = false;
        if (flags.italic) t->italic = false;
        if (flags.strikethrough) t->strikethrough = false;
      } else if (Link* l = in.get_if<Link>()) {
        pending.push_back(&l->children);
      }
    }
  }
}

}  // namespace dovrel
