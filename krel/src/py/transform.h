#pragma once
// The calling shape of every str -> str toolkit function.
#include "py/_borrow.h"
#include "text/text_result.h"

namespace krel::bindings {

// Borrows the str's UTF-8 view (a lone surrogate raises without a note),
// runs `core` without the interpreter lock, and hands back the argument
// itself when nothing changed.
template <typename Core>
Answer detached_transform(PyObject* obj, Core&& core) {
  auto view = py::utf8_view(obj);
  if (!view) return std::unexpected(Failure::pending());
  TextResult r;
  {
    py::GilRelease unlocked;
    r = core(*view);
  }
  if (!r) return Ref::borrow(obj);
  return new_str(*r);
}

}  // namespace krel::bindings
