#pragma once
// Module-level classes whose instances hold one shared, immutable handle
// (compiled patterns, lemma maps): the method and constructor trampolines
// and the instance layout. Methods take their own handle before releasing
// the interpreter lock, so the data outlives any call using it.
#include <memory>
#include <new>
#include <vector>

#include "py/_borrow.h"

namespace krel::bindings {

// A method with the fast calling convention: `Body(self, args)`.
template <const py::Signature& Sig, Answer (*Body)(PyObject*, const Args&)>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return py::guard([&]() -> PyObject* {
    PyObject* slots[py::kMaxArgumentSlots];
    if (!py::bind_arguments(Sig, args, nargs, kwnames, slots)) return nullptr;
    Answer r = Body(self, Args(Sig, slots));
    if (!r) return r.error().raise();
    return r->release();
  });
}

// The constructor slot: the argument tuple and keyword dict bound by `Sig`.
template <const py::Signature& Sig, Answer (*Body)(PyTypeObject*, const Args&)>
PyObject* constructor_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return py::guard([&]() -> PyObject* {
    const Py_ssize_t nargs = PyTuple_Size(args);
    std::vector<PyObject*> flat;
    for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GetItem(args, i));
    Ref kwnames;
    if (kwargs && PyDict_Size(kwargs) > 0) {
      kwnames = Ref::steal(PyTuple_New(PyDict_Size(kwargs)));
      if (!kwnames) return nullptr;
      Py_ssize_t pos = 0, k = 0;
      PyObject *key, *value;
      while (PyDict_Next(kwargs, &pos, &key, &value)) {
        PyTuple_SetItem(kwnames.get(), k++, Py_NewRef(key));
        flat.push_back(value);
      }
    }
    PyObject* slots[py::kMaxArgumentSlots];
    if (!py::bind_arguments(Sig, flat.data(), nargs, kwnames.get(), slots)) return nullptr;
    Answer r = Body(type, Args(Sig, slots));
    if (!r) return r.error().raise();
    return r->release();
  });
}

// Instances: the object header and one shared handle.
template <typename Data>
struct HandleObject {
  PyObject ob_base;
  std::shared_ptr<const Data> data;

  static HandleObject* of(PyObject* self) { return reinterpret_cast<HandleObject*>(self); }
  // A new reference to the handle, taken with the lock held.
  static std::shared_ptr<const Data> handle(PyObject* self) { return of(self)->data; }

  static Answer create(PyTypeObject* type, std::shared_ptr<const Data> data) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (!self) return std::unexpected(Failure::pending());
    new (&of(self)->data) std::shared_ptr<const Data>(std::move(data));
    return Ref::steal(self);
  }

  static void dealloc(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    of(self)->data.~shared_ptr();
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free_fn(self);
    Py_DECREF(tp);
  }
};

// Creates a heap type once per process (dotted spec name, subclassable).
inline PyObject* make_handle_type(const char* spec_name, int basicsize, PyType_Slot* slots) {
  PyType_Spec spec = {spec_name, basicsize, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
  return PyType_FromSpec(&spec);
}

}  // namespace krel::bindings
