#pragma once
// Footnotes of a page from geometry alone: small definition lines at the
// bottom that start with a marker, and small raised marks in the body.
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

struct PageFootnotes {
  std::unordered_map<std::size_t, std::string> refs;  // span index -> "[^label]"
  std::vector<unsigned char> definition_spans;        // per span index; empty when none (bytes: read per span)
  std::vector<std::string> lines;                     // "[^label]: text", by label

  bool is_definition_span(std::size_t i) const { return i < definition_spans.size() && definition_spans[i]; }
};

// `refs` in reading order; indices in the result are positions in it.
PageFootnotes find_footnotes(std::span<const OrderedSpan* const> refs, float body_size);

}  // namespace pdf_kolim
