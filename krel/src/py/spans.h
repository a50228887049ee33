#pragma once
// Span results of the segmentation and chunking bindings: a list of
// (start, end) tuples, or the items of a streaming iterator.
#include <cstdint>
#include <vector>

#include "py/_borrow.h"
#include "py/gc_pause.h"
#include "py/iter.h"
#include "text/unicode/graphemes.h"
#include "text/unicode/segment.h"

namespace krel::bindings {

// Fills a new list of `n` (start, end) tuples in order. A span starting
// where the previous one ended shares that int object, and the tuples (which
// hold only ints) are left out of the cyclic collector's young generation,
// which would otherwise walk every few hundred of them. The collector is
// paused while the list is filled: its allocations alone would set it off
// thousands of times for a long text.
class SpanListBuilder {
 public:
  explicit SpanListBuilder(std::size_t n);
  // False with the interpreter's error set when an object cannot be made.
  bool set(std::size_t i, std::uint64_t start, std::uint64_t end);
  Answer finish();

 private:
  GcPause paused_;
  Ref list_;
  PyObject* last_end_ = nullptr;  // owned by the list
  std::uint64_t last_end_value_ = 0;
};

Answer spans_to_list(const std::vector<CodepointSpan>& spans);
// The covering spans (0, e0), (e0, e1), ... of segment ends.
Answer ends_to_list(const SegmentEnds& ends);

// The iterator object over `spans`, keeping `source` alive.
inline Answer spans_to_iter(IterClass& cls, const std::vector<CodepointSpan>& spans, PyObject* source) {
  std::vector<IterItem<2>> items;
  items.reserve(spans.size());
  for (const auto& s : spans) items.push_back({s.first, s.second});
  return EagerIter<2>::create(cls, std::move(items), source);
}

}  // namespace krel::bindings
