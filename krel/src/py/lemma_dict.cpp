// CompiledLemmaDict: a lemma mapping converted from a dict once, shared
// read-only with every scoring call that receives it.
#include "py/lemma_dict.h"

#include <fmt/format.h>

#include "py/classes.h"

namespace krel::bindings {
namespace {

using LemmaObject = HandleObject<LemmaMap>;

// Converts a Python dict of texts into a LemmaMap and passes it around by shared pointer. The
// constructor and the plain-dict branch of convert_lemma_dict both go through lemma_map_from_dict,
// while a CompiledLemmaDict given as the argument yields the map it already holds. type_object is
// the one source of the type, so the class registered with the module is the same one the argument
// check compares against.
const py::Signature k_new{"__new__", "CompiledLemmaDict", {"mapping"}, 1};

// Keys and values by the text rule, without a note.
Result<SharedLemmaMap> lemma_map_from_dict(PyObject* dict) {
  auto map = std::make_shared<LemmaMap>();
  map->reserve(static_cast<std::size_t>(PyDict_Size(dict)));
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  // PyDict_Next lends key and value without new references. Both texts are copied into owned
  // strings, so the finished map does not depend on the dict.
  while (PyDict_Next(dict, &pos, &key, &value)) {
    PY_TRY(k, py::convert_text(key));
    PY_TRY(v, py::convert_text(value));
    // Two keys that convert to the same text leave one entry, with the value that comes later in
    // dict order.
    map->insert_or_assign(std::string(k), std::string(v));
  }
  return SharedLemmaMap(std::move(map));
}

Answer new_body(PyTypeObject* type, const Args& a) {
  PY_TRY(mapping, a.dict(0));
  PY_TRY(map, lemma_map_from_dict(mapping));
  return LemmaObject::create(type, std::move(map));
}

Py_ssize_t length(PyObject* self) { return static_cast<Py_ssize_t>(LemmaObject::of(self)->data->size()); }

PyObject* repr(PyObject* self) {
  return py::guard([&]() -> PyObject* {
    const std::string text = fmt::format("CompiledLemmaDict({} entries)", LemmaObject::of(self)->data->size());
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  });
}

PyObject* type_object() {
  // The lambda runs on the first call only; later calls return the same pointer.
  static PyObject* type = [] {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&constructor_entry<k_new, &new_body>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&LemmaObject::dealloc)},
        {Py_sq_length, reinterpret_cast<void*>(&length)},
        {Py_tp_repr, reinterpret_cast<void*>(&repr)},
        {Py_tp_doc, const_cast<char*>("CompiledLemmaDict(mapping)\n--\n\n"
                                      "A lemma mapping (surface form to lemma) converted once from a dict[str, str], "
                                      "for the lemma_dict= argument of bm25_rank, tf_idf and apply_pipeline.")},
        {0, nullptr},
    };
    return make_handle_type("_krel.CompiledLemmaDict", sizeof(LemmaObject), slots);
  }();
  return type;
}

// The static in type_object keeps its own reference, so the caller gets a further one to give
// away. Null passes through as null.
PyObject* new_type_reference() { return Py_XNewRef(type_object()); }

const ClassEntry kClasses[] = {{"CompiledLemmaDict", &new_type_reference}};

}  // namespace

Result<SharedLemmaMap> convert_lemma_dict(PyObject* slot) {
  // Has to come before the type checks, which read the object behind slot.
  if (slot == nullptr || slot == Py_None) return SharedLemmaMap{};
  PyObject* type = type_object();
  if (!type) return std::unexpected(Failure::pending());
  // Subclass instances pass this check too. The returned pointer shares ownership of the map, so a
  // call can go on using it even if the Python object goes away.
  if (PyObject_TypeCheck(slot, reinterpret_cast<PyTypeObject*>(type))) return LemmaObject::handle(slot);
  if (PyDict_Check(slot)) return lemma_map_from_dict(slot);
  return std::unexpected(py::type_error("lemma_dict must be a dict[str, str], a CompiledLemmaDict, or None"));
}

std::span<const ClassEntry> lemma_dict_classes() { return kClasses; }

}  // namespace krel::bindings
