#pragma once
// Loose characters into words and loose words into lines, by geometry
// alone. Both return index groups over the caller's list, so the caller
// keeps the records and builds words and lines from the groups.
#include <cstddef>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "platform/default_init_allocator.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

using IndexGroups = std::vector<std::vector<std::size_t>>;

// Rows by centre y (a character joins while its centre lies within half
// the larger font size of the row's first character's), then words where
// the gap to the previous character exceeds `gap`; each word left to
// right. Every index lands in exactly one word.
IndexGroups cluster_chars_into_words(std::span<const TextChar> chars, float gap);

// What the character clustering reads of a character.
struct ClusterBox {
  Rect bbox;
  float font_size = 0;
};
// The same words as runs of one index list: word w is
// order[ends[w - 1] .. ends[w]) (from 0 for the first). Reused between
// calls so that a page of many spans allocates once.
struct IndexRuns {
  // Sized and then written whole by each call: not cleared first.
  platform::UnsetVector<std::size_t> order;
  std::vector<std::size_t> ends;
};
void cluster_boxes_into_words(std::span<const ClusterBox> chars, float gap, IndexRuns& out);
// Calls f(first, last) for each stretch [first, last) of `runs.order`
// that holds no white space and crosses no run end: the raw words of
// clustered characters once white space is dropped.
template <typename IsWhite, typename F>
void for_each_unspaced_stretch(const IndexRuns& runs, IsWhite is_white, F f) {
  std::size_t from = 0;
  for (const std::size_t to : runs.ends) {
    for (std::size_t j = from; j < to;) {
      if (is_white(j)) {
        ++j;
        continue;
      }
      std::size_t e = j + 1;
      while (e < to && !is_white(e)) ++e;
      f(j, e);
      j = e;
    }
    from = to;
  }
}

// Bands of y within `tolerance` of the band's first word, then lines where
// the horizontal gap reaches 3 font sizes (at least 30). Bands top down,
// lines and words left to right.
IndexGroups cluster_words_into_lines(std::span<const Word> words, float tolerance);
// The same lines over the words' boxes and sizes, as runs of one list.
// Where the words already stand in the lines' order, as a page often lists
// them, that list is their own: `runs.order` is left unwritten, rather than
// listing every position to read back.
struct LineRuns {
  IndexRuns runs;
  bool in_word_order = false;
  // The word at place `pos` of the lines' order.
  std::size_t word_at(std::size_t pos) const { return in_word_order ? pos : runs.order[pos]; }
};
void cluster_boxes_into_lines(std::span<const ClusterBox> words, float tolerance, LineRuns& out);

}  // namespace pdf_kolim
