#include "platform/py/glue.h"

#include <exception>
#include <new>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace platform::py {

PyObject* Failure::raise() const {
  if (type_ != nullptr) PyErr_SetString(type_, message_.c_str());
  return nullptr;
}

PyObject* panic_exception_type() {
  // Created under the interpreter lock, kept for the life of the process.
  static PyObject* type = PyErr_NewExceptionWithDoc(
      "krel.PanicException",
      "An internal fault of the native library. It derives from BaseException so that handlers for "
      "Exception do not swallow it; the library stays usable after it is raised.",
      PyExc_BaseException, nullptr);
  return type;
}

void raise_current_exception() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyObject* t = panic_exception_type();
    if (t) PyErr_SetString(t, e.what());
  } catch (...) {
    PyObject* t = panic_exception_type();
    if (t) PyErr_SetString(t, "internal fault in the native library (no message)");
  }
}

std::string type_name(PyObject* obj) {
  PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__");
  if (!name) {
    PyErr_Clear();
    return "<unknown type>";
  }
  std::string out = "<unknown type>";
  if (PyUnicode_Check(name)) {
    if (auto v = utf8_view_or_clear(name)) out = std::string(*v);
  }
  Py_DECREF(name);
  return out;
}

std::string repr_text(PyObject* obj) {
  PyObject* r = PyObject_Repr(obj);
  if (!r) {
    PyErr_Clear();
    return "<unrepresentable value>";
  }
  std::string out = "<unrepresentable value>";
  if (auto v = utf8_view_or_clear(r)) out = std::string(*v);
  Py_DECREF(r);
  return out;
}

std::optional<std::string_view> utf8_view(PyObject* str) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(str, &n);
  if (!p) return std::nullopt;
  return std::string_view(p, static_cast<std::size_t>(n));
}

std::optional<std::string_view> utf8_view_or_clear(PyObject* str) {
  auto v = utf8_view(str);
  if (!v) PyErr_Clear();
  return v;
}

namespace {
// 'a', 'a' and 'b', 'a', 'b', and 'c'
std::string quoted_name_list(const std::vector<const char*>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += (names.size() == 2) ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += fmt::format("'{}'", names[i]);
  }
  return out;
}

std::string function_label(const Signature& sig) {
  if (sig.class_name) return fmt::format("{}.{}()", sig.class_name, sig.name);
  return fmt::format("{}()", sig.name);
}
}  // namespace

bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots) {
  const std::size_t npos = sig.positional.size();
  const std::size_t total = sig.slot_count();
  for (std::size_t i = 0; i < total; ++i) slots[i] = nullptr;
  const std::string label = function_label(sig);
  if (static_cast<std::size_t>(nargs) > npos) {
    const char* verb = nargs == 1 ? "was" : "were";
    if (sig.required_positional < npos)
      PyErr_SetString(PyExc_TypeError, fmt::format("{} takes from {} to {} positional arguments but {} {} given", label,
                                                   sig.required_positional, npos, nargs, verb)
                                           .c_str());
    else
      PyErr_SetString(PyExc_TypeError,
                      fmt::format("{} takes {} positional arguments but {} {} given", label, npos, nargs, verb).c_str());
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
  if (kwnames) {
    Py_ssize_t nkw = PyTuple_Size(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GetItem(kwnames, k);
      std::size_t found = total;
      for (std::size_t j = 0; j < total; ++j) {
        const char* pname = j < npos ? sig.positional[j] : sig.keyword_only[j - npos].first;
        if (PyUnicode_CompareWithASCIIString(key, pname) == 0) {
          found = j;
          break;
        }
      }
      if (found == total) {
        auto v = utf8_view_or_clear(key);
        PyErr_SetString(PyExc_TypeError, fmt::format("{} got an unexpected keyword argument '{}'", label,
                                                     v ? std::string(*v) : std::string("?"))
                                             .c_str());
        return false;
      }
      if (slots[found] != nullptr) {
        const char* pname = found < npos ? sig.positional[found] : sig.keyword_only[found - npos].first;
        PyErr_SetString(PyExc_TypeError, fmt::format("{} got multiple values for argument '{}'", label, pname).c_str());
        return false;
      }
      slots[found] = args[nargs + k];
    }
  }
  std::vector<const char*> missing;
  for (std::size_t j = 0; j < sig.required_positional; ++j)
    if (!slots[j]) missing.push_back(sig.positional[j]);
  if (!missing.empty()) {
    PyErr_SetString(PyExc_TypeError,
                    fmt::format("{} missing {} required positional argument{}: {}", label, missing.size(),
                                missing.size() == 1 ? "" : "s", quoted_name_list(missing))
                        .c_str());
    return false;
  }
  for (std::size_t j = 0; j < sig.keyword_only.size(); ++j)
    if (sig.keyword_only[j].second && !slots[npos + j]) missing.push_back(sig.keyword_only[j].first);
  if (!missing.empty()) {
    PyErr_SetString(PyExc_TypeError,
                    fmt::format("{} missing {} required keyword argument{}: {}", label, missing.size(),
                                missing.size() == 1 ? "" : "s", quoted_name_list(missing))
                        .c_str());
    return false;
  }
  return true;
}

void add_note_to_pending(const std::string& note) {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  if (!type) return;
  PyErr_NormalizeException(&type, &value, &tb);
  if (value) {
    PyObject* r = PyObject_CallMethod(value, "add_note", "s", note.c_str());
    if (r) Py_DECREF(r);
    else PyErr_Clear();  // interpreters before 3.11 have no notes
  }
  PyErr_Restore(type, value, tb);
}

int module_add(PyObject* module, const char* name, PyObject* value) {
  Ref owned = Ref::steal(value);
  if (!owned) return -1;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (!all) {
    PyErr_Clear();
    all = PyList_New(0);
    if (!all) return -1;
    if (PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_DECREF(all);
      return -1;
    }
  }
  Ref all_ref = Ref::steal(all);
  Ref key = Ref::steal(PyUnicode_FromString(name));
  if (!key || PyList_Append(all, key.get()) < 0) return -1;
  return PyObject_SetAttrString(module, name, owned.get());
}

int module_add_function(PyObject* module, PyMethodDef* def) {
  Ref modname = Ref::steal(PyModule_GetNameObject(module));
  if (!modname) return -1;
  Ref fn = Ref::steal(PyCFunction_NewEx(def, module, modname.get()));
  if (!fn) return -1;
  Ref name = Ref::steal(PyObject_GetAttrString(fn.get(), "__name__"));
  if (!name) return -1;
  auto v = utf8_view(name.get());
  if (!v) return -1;
  return module_add(module, std::string(*v).c_str(), fn.release());
}

}  // namespace platform::py
