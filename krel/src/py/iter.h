#pragma once
// EagerIter: the one design of the toolkit's streaming iterator classes.
// The creating function computes every item up front (lock released); the
// object owns them in a compact buffer and hands out one tuple of ints per
// next(), so a long result never exists as a list of tuples.
//
// A family declares its class once and creates instances:
//   IterClass kWordBoundsIter{"_krel.WordBoundsIter", "Streaming twin of word_bounds()..."};
//   return EagerIter<2>::create(kWordBoundsIter, std::move(pairs), text_object);
#include <array>
#include <atomic>
#include <memory>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "py/_borrow.h"

namespace krel::bindings {

template <std::size_t Width>
using IterItem = std::array<std::uint64_t, Width>;

// One iterator class: its dotted spec name ("_krel.ChunkTextIter"; the
// class's __name__ is the part after the dot), its docstring, and its type
// object once created (process-wide, created on the first instance).
struct IterClass {
  const char* spec_name;
  const char* doc;
  PyObject* type = nullptr;
};

template <std::size_t Width>
class EagerIter {
  static_assert(Width == 2 || Width == 3);
  static constexpr std::uint64_t kExclusive = ~std::uint64_t{0};

  struct Object {
    PyObject ob_base;
    std::vector<IterItem<Width>>* items;  // owned; never changed after creation
    PyObject* source;                     // the scanned str, kept alive
    std::size_t cursor;
    std::atomic<std::uint64_t> borrow;  // 0 free, n shared borrows, all-ones exclusive
  };

  static Object* as_obj(PyObject* self) { return reinterpret_cast<Object*>(self); }

  static bool take_shared(Object* o) {
    std::uint64_t cur = o->borrow.load(std::memory_order_acquire);
    while (cur != kExclusive) {
      if (o->borrow.compare_exchange_weak(cur, cur + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }
  static void drop_shared(Object* o) { o->borrow.fetch_sub(1, std::memory_order_acq_rel); }

  static PyObject* iter_slot(PyObject* self) {
    Object* o = as_obj(self);
    if (!take_shared(o)) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return nullptr;
    }
    Py_INCREF(self);
    drop_shared(o);
    return self;
  }

  static PyObject* next_slot(PyObject* self) {
    Object* o = as_obj(self);
    std::uint64_t expected = 0;
    if (!o->borrow.compare_exchange_strong(expected, kExclusive, std::memory_order_acq_rel)) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return nullptr;
    }
    PyObject* result = nullptr;  // exhaustion: nothing, no exception
    if (o->cursor < o->items->size()) {
      const IterItem<Width>& item = (*o->items)[o->cursor];
      ++o->cursor;
      if constexpr (Width == 2)
        result = Py_BuildValue("(KK)", static_cast<unsigned long long>(item[0]), static_cast<unsigned long long>(item[1]));
      else
        result = Py_BuildValue("(KKK)", static_cast<unsigned long long>(item[0]),
                               static_cast<unsigned long long>(item[1]), static_cast<unsigned long long>(item[2]));
    }
    o->borrow.store(0, std::memory_order_release);
    return result;
  }

  static PyObject* length_hint(PyObject* self, PyObject*) {
    Object* o = as_obj(self);
    if (!take_shared(o)) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return nullptr;
    }
    PyObject* r = PyLong_FromSize_t(o->items->size() - o->cursor);
    drop_shared(o);
    return r;
  }

  static void dealloc(PyObject* self) {
    Object* o = as_obj(self);
    delete o->items;
    Py_XDECREF(o->source);
    o->borrow.~atomic();
    PyTypeObject* tp = Py_TYPE(self);
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free_fn(self);
    Py_DECREF(tp);
  }

  static PyObject* type_of(IterClass& cls) {
    if (cls.type) return cls.type;
    static PyMethodDef methods[] = {
        {"__length_hint__", reinterpret_cast<PyCFunction>(&length_hint), METH_NOARGS,
         "__length_hint__($self)\n--\n\nNumber of items not yet handed out."},
        {nullptr, nullptr, 0, nullptr},
    };
    PyType_Slot slots[] = {
        {Py_tp_iter, reinterpret_cast<void*>(&iter_slot)},
        {Py_tp_iternext, reinterpret_cast<void*>(&next_slot)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc)},
        {Py_tp_methods, methods},
        {Py_tp_doc, const_cast<char*>(cls.doc)},
        {0, nullptr},
    };
    PyType_Spec spec = {cls.spec_name, static_cast<int>(sizeof(Object)), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
    cls.type = PyType_FromSpec(&spec);  // kept for the life of the process
    return cls.type;
  }

 public:
  // The object over `items` (moved in) and `source` (a new reference is
  // kept); the type object is created on the first call.
  static Answer create(IterClass& cls, std::vector<IterItem<Width>>&& items, PyObject* source) {
    PyObject* type = type_of(cls);
    if (!type) return std::unexpected(Failure::pending());
    auto owned = std::make_unique<std::vector<IterItem<Width>>>(std::move(items));
    PyObject* self = PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0);
    if (!self) return std::unexpected(Failure::pending());
    Object* o = as_obj(self);
    o->items = owned.release();
    o->source = Py_NewRef(source);
    o->cursor = 0;
    new (&o->borrow) std::atomic<std::uint64_t>(0);
    return Ref::steal(self);
  }
};

}  // namespace krel::bindings
