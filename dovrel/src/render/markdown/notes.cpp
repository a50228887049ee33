/*
 * Settles which notes are written and in what order, and lays out their definitions. An index of
 * the non-empty notes comes first; citations are then resolved against it, and an id it lacks is
 * skipped. Ids travel as views into the model, which has to outlive the index and the order.
 */
#include "render/markdown/notes.h"

#include "model/text_measures.h"
#include "render/markdown/inline_walk.h"
#include "render/markdown/lines.h"

namespace dovrel::markdown {

bool note_is_empty(const Note& note) {
  for (const Block& b : note.blocks) {
    const Paragraph* p = b.get_if<Paragraph>();
    // A block of another kind counts as content whatever it holds; a note without blocks is empty.
    if (p == nullptr) return false;
    for (const Inline& in : p->inlines)
      if (!inline_is_blank(in)) return false;
  }
  return true;
}

NoteIndex index_notes(const std::vector<Note>& notes) {
  NoteIndex index;
  // Emptiness is tested before the insertion, so an empty note does not hide a later one with the
  // same id that has content.
  for (const Note& note : notes)
    if (!note_is_empty(note)) index.try_emplace(note.id, &note);
  return index;
}

void collect_inline_note_refs(const std::vector<Inline>& inlines, std::vector<std::string_view>& refs) {
  for (const Inline& in : inlines) {
    if (const NoteRef* r = in.get_if<NoteRef>()) refs.push_back(r->id);
    else if (const Link* l = in.get_if<Link>()) collect_inline_note_refs(l->children, refs);
  }
}

void collect_note_refs(const std::vector<Block>& blocks, std::vector<std::string_view>& refs) {
  for_each_inlines(blocks,
                   [&](const std::vector<Inline>& inlines, const Heading*) { collect_inline_note_refs(inlines, refs); });
}

// An id is marked as placed before its own citations are followed, so notes citing each other in a
// circle end the walk. If a cites b and c, and b cites a, citing a gives a, b, c.
void NoteOrder::cite(std::string_view id) {
  // Notes may cite notes in long chains: an explicit stack of citation
  // lists walks them depth first without recursion.
  struct Frame {
    const std::vector<std::string_view>* refs;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto place = [&](std::string_view cited) {
    auto it = index_.find(cited);
    if (it == index_.end() || !placed_.insert(cited).second) return;
    order_.push_back(cited);
    // The frame keeps a pointer to this list. References to unordered_map elements survive later
    // insertions, even a rehash.
    std::vector<std::string_view>& refs = cited_by_[it->second];
    collect_note_refs(it->second->blocks, refs);
    stack.push_back({&refs, 0});
  };
  place(id);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.refs->size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before the call, and `top` is not used after it: place may push a
    // frame and reallocate the stack.
    place((*top.refs)[top.next++]);
  }
}

void NoteOrder::add_uncited(const std::vector<Note>& notes) {
  for (const Note& note : notes)
    if (index_.contains(note.id) && placed_.insert(note.id).second) order_.push_back(note.id);
}

std::vector<std::string_view> order_notes(const std::vector<std::string_view>& body_refs,
                                          const std::vector<Note>& notes, const NoteIndex& index) {
  if (index.empty()) return {};
  NoteOrder order(index);
  for (const std::string_view id : body_refs) order.cite(id);
  order.add_uncited(notes);
  return order.order();
}

std::vector<std::pair<const Note*, std::uint64_t>> numbered_notes(
    const std::vector<Note>& notes, const std::unordered_map<std::string, std::uint64_t>& note_numbers) {
  std::vector<std::pair<const Note*, std::uint64_t>> out;
  if (note_numbers.empty()) return out;
  for (const Note& note : notes) {
    auto it = note_numbers.find(note.id);
    if (it != note_numbers.end()) out.emplace_back(&note, it->second);
  }
  return out;
}

std::string footnote_definition(std::uint64_t number, std::string_view body) {
  std::string out = "[^" + std::to_string(number) + "]: ";
  out.reserve(out.size() + body.size() + body.size() / 16);
  bool first = true;
  // Empty lines get no indentation, which avoids trailing blanks: "a", an empty line and "b" under
  // number 1 become "[^1]: a", an empty line and "    b". An empty body leaves just the prefix.
  for_each_line(body, [&](std::string_view line) {
    if (!first) {
      out += '\n';
      if (!line.empty()) out += "    ";
    }
    first = false;
    out += line;
  });
  return out;
}

}  // namespace dovrel::markdown
