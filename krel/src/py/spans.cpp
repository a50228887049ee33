/*
 * Turns span results into Python lists of (start, end) tuples. Both converters size a
 * SpanListBuilder up front, call set once per index in ascending order, then finish, which gives
 * the list away. A failed set ends the conversion with the interpreter's error left pending.
 */
#include "py/spans.h"

namespace krel::bindings {

SpanListBuilder::SpanListBuilder(std::size_t n) : list_(Ref::steal(PyList_New(static_cast<Py_ssize_t>(n)))) {}

bool SpanListBuilder::set(std::size_t i, std::uint64_t start, std::uint64_t end) {
  if (!list_) return false;
  PyObject* a;
  // Ends 3 and 7 give (0, 3) and (3, 7); the second tuple takes a new reference to the 3 made for
  // the first.
  if (last_end_ && last_end_value_ == start) {
    Py_INCREF(last_end_);
    a = last_end_;
  } else if (!(a = PyLong_FromUnsignedLongLong(start))) {
    return false;
  }
  PyObject* b = PyLong_FromUnsignedLongLong(end);
  PyObject* t = b ? PyTuple_New(2) : nullptr;
  if (!t) {
    Py_DECREF(a);
    Py_XDECREF(b);
    return false;
  }
  // The SetItem calls take over the references, so a, b and t must not be released from here on.
  PyTuple_SetItem(t, 0, a);
  PyTuple_SetItem(t, 1, b);
  PyObject_GC_UnTrack(t);
  PyList_SetItem(list_.get(), static_cast<Py_ssize_t>(i), t);
  last_end_ = b;
  last_end_value_ = end;
  return true;
}

Answer SpanListBuilder::finish() {
  if (!list_) return std::unexpected(Failure::pending());
  return std::move(list_);
}

Answer spans_to_list(const std::vector<CodepointSpan>& spans) {
  SpanListBuilder b(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (!b.set(i, spans[i].first, spans[i].second)) return std::unexpected(Failure::pending());
  return b.finish();
}

Answer ends_to_list(const SegmentEnds& ends) {
  SpanListBuilder b(ends.size());
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::uint64_t end = ends[i];
    if (!b.set(i, start, end)) return std::unexpected(Failure::pending());
    start = end;
  }
  return b.finish();
}

}  // namespace krel::bindings
