#pragma once
// Text that fell inside a table's area but is missing from the table's own
// text (a caption, a stray label) is not lost: it is put back into the page
// text before the first text that starts below it.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

// Where an element's text begins in the output, and the element's y.
struct TextStart {
  std::size_t offset = 0;
  float y = 0;
};

// Answers, for a y, the output offset just after the last text start at
// or above it, by binary search over a suffix maximum of the starts' y.
class TextStartIndex {
 public:
  explicit TextStartIndex(std::span<const TextStart> starts);
  // The offset of the start after the last one whose y is at least
  // `anchor` - 1 (`output_size` when that is the last); 0 when none is.
  std::size_t insertion_offset(float anchor, std::size_t output_size) const;

 private:
  std::span<const TextStart> starts_;
  std::vector<float> suffix_max_;  // NaN where no later start has a y
};

// Groups the orphans into lines (top down, left to right) and inserts each
// line's text into `output` at its offset, after one space unless the
// offset is 0 or follows a line feed or a space. One pass over the output.
void insert_orphan_lines(std::string& output, std::span<const TextStart> starts,
                         std::vector<const OrderedSpan*> orphans);

}  // namespace pdf_kolim
