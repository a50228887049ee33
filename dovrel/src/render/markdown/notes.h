#pragma once
// Footnotes: which notes are written, in which order and under which
// number, and the layout of their definitions.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dovrel/model.h"

namespace dovrel::markdown {

// The first non-empty note of each id.
using NoteIndex = std::unordered_map<std::string_view, const Note*>;

// A note is empty when it holds only paragraphs of blank inlines.
bool note_is_empty(const Note& note);
NoteIndex index_notes(const std::vector<Note>& notes);

// The ids of the note references in the blocks, in document order.
void collect_note_refs(const std::vector<Block>& blocks, std::vector<std::string_view>& refs);
void collect_inline_note_refs(const std::vector<Inline>& inlines, std::vector<std::string_view>& refs);

// Note ids in numbering order: cited notes at their first citation, a note
// cited inside another right after it, then the uncited ones in model order.
// `body_refs`: the body's note references (collect_note_refs).
std::vector<std::string_view> order_notes(const std::vector<std::string_view>& body_refs,
                                          const std::vector<Note>& notes, const NoteIndex& index);

// order_notes one citation at a time: the order so far is final.
class NoteOrder {
 public:
  explicit NoteOrder(const NoteIndex& index) : index_(index) {}
  // Places the cited note, then the notes it cites, depth first.
  void cite(std::string_view id);
  // Places the notes never cited, in model order.
  void add_uncited(const std::vector<Note>& notes);
  const std::vector<std::string_view>& order() const { return order_; }

 private:
  const NoteIndex& index_;
  std::unordered_set<std::string_view> placed_;
  std::unordered_map<const Note*, std::vector<std::string_view>> cited_by_;
  std::vector<std::string_view> order_;
};

// Every note whose id has a number, with it, in model order.
std::vector<std::pair<const Note*, std::uint64_t>> numbered_notes(
    const std::vector<Note>& notes, const std::unordered_map<std::string, std::uint64_t>& note_numbers);

// "[^N]: " and the first line; later lines indented by four spaces.
std::string footnote_definition(std::uint64_t number, std::string_view body);

}  // namespace dovrel::markdown
