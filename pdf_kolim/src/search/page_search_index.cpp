/*
 * Joins the span texts into one string, recording each span's byte range and box under the same
 * index.
 */
#include "pdf_kolim/search_index.h"

namespace pdf_kolim {

PageSearchIndex build_search_index(std::span<const TextSpan> spans) {
  PageSearchIndex index;
  std::size_t total = 0;
  for (const TextSpan& s : spans) total += s.text.size() + 1;
  index.text.reserve(total);
  index.ranges.reserve(spans.size());
  index.boxes.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string& t = spans[i].text;
    const std::size_t start = index.text.size();
    index.text += t;
    index.ranges.push_back({start, index.text.size(), i});
    index.boxes.push_back(spans[i].bbox);
    // Added after the range is recorded, so the separator belongs to no span: "ab", "c" gives "ab
    // c" with ranges [0, 2) and [3, 4).
    if (i + 1 < spans.size() && !t.ends_with(' ')) index.text.push_back(' ');
  }
  return index;
}

}  // namespace pdf_kolim
