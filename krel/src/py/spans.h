#pragma once
// Span results of the segmentation and chunking bindings: a list of
// (start, end) tuples, or the items of a streaming iterator.
#include <vector>

#include "py/_borrow.h"
#include "py/iter.h"
#include "text/unicode/graphemes.h"

namespace krel::bindings {

inline Answer spans_to_list(const std::vector<CodepointSpan>& spans) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(spans.size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    PyObject* t = Py_BuildValue("(KK)", static_cast<unsigned long long>(spans[i].first),
                                static_cast<unsigned long long>(spans[i].second));
    if (!t) return std::unexpected(Failure::pending());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), t);
  }
  return list;
}

// The iterator object over `spans`, keeping `source` alive.
inline Answer spans_to_iter(IterClass& cls, const std::vector<CodepointSpan>& spans, PyObject* source) {
  std::vector<IterItem<2>> items;
  items.reserve(spans.size());
  for (const auto& s : spans) items.push_back({s.first, s.second});
  return EagerIter<2>::create(cls, std::move(items), source);
}

}  // namespace krel::bindings
