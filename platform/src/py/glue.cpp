/*
 * Carries arguments and errors between Python and C++. bind_arguments sorts a call's arguments
 * into one slot per parameter, the Args methods turn a slot into a C++ value through the convert
 * functions, and a refused value travels back as a Failure until raise() makes it the
 * interpreter's pending error. A Failure either holds its own type and message or stands for an
 * exception Python has already set. The code works through the Python C API, so the interpreter
 * lock must be held by the caller.
 */
#include "platform/py/glue.h"

#include <cmath>
#include <exception>
#include <new>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace platform::py {

// A null type_ means the exception is already pending, so only the note is added to it. The null
// return lets a binding write the call as its own return statement.
PyObject* Failure::raise() const {
  if (type_ != nullptr) PyErr_SetString(type_, message_.c_str());
  if (!note_.empty()) add_note_to_pending(note_);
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

// Must be called from inside a catch block: the bare throw rethrows the exception being handled,
// and with none active it would end the process. bad_alloc is caught ahead of std::exception, its
// base, so that it becomes MemoryError.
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

// Used while building error messages, so it must not leave an error of its own: each failed step
// clears it and falls back to the placeholder text.
std::string type_name(PyObject* obj) {
  PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__");
  if (!name) {
    PyErr_Clear();
    return "<unknown type>";
  }
  std::string out = "<unknown type>";
  if (PyUnicode_Check(name)) {
    // Copied before the Py_DECREF below, because the view points into the str object's own buffer.
    if (auto v = utf8_view_or_clear(name)) out = std::string(*v);
  }
  Py_DECREF(name);
  return out;
}

// PyObject_Repr can run Python code and raise; that exception is dropped in favour of the
// placeholder, so a message can still be built around the value.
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

// The view borrows the UTF-8 buffer cached in the str, so it is good only while that object lives.
// An empty optional comes with a Python error pending, for instance for a lone surrogate;
// utf8_view_or_clear is for callers that don't want to report it.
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
    // With three names, i = 1 gets a plain comma and i = 2, the last, gets the comma with "and";
    // with exactly two names there is no comma.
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

// Slots hold the positional parameters first, then the keyword-only ones, and the caller provides
// room for slot_count() of them. They receive borrowed references, so args must outlive their use.
// Returns false with TypeError set; on true, a null slot means an optional argument was left out.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots) {
  const std::size_t npos = sig.positional.size();
  const std::size_t total = sig.slot_count();
  for (std::size_t i = 0; i < total; ++i) slots[i] = nullptr;
  // Every later use of the label is on a failure path: build it only there.
  struct LazyLabel {
    const Signature& sig;
    std::string operator()() const { return function_label(sig); }
  } label_of{sig};
  // Checked before any argument is copied: a surplus one would land in a keyword-only slot or past
  // the end of the array.
  if (static_cast<std::size_t>(nargs) > npos) {
    const std::string label = label_of();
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
      // total is no valid slot index, so it serves as "not found".
      std::size_t found = total;
      for (std::size_t j = 0; j < total; ++j) {
        const char* pname = j < npos ? sig.positional[j] : sig.keyword_only[j - npos].first;
        if (PyUnicode_CompareWithASCIIString(key, pname) == 0) {
          found = j;
          break;
        }
      }
      if (found == total) {
        // Formatted by the interpreter so that the name appears whole, as its
        // own functions write it: a NUL or a lone surrogate has no UTF-8
        // C string to go through.
        const std::string label = label_of();
        Ref message =
            Ref::steal(PyUnicode_FromFormat("%s got an unexpected keyword argument '%S'", label.c_str(), key));
        // If the message could not be built, the interpreter's own error is already pending and is
        // left as the result.
        if (message) PyErr_SetObject(PyExc_TypeError, message.get());
        return false;
      }
      // The slot may have been filled by position or by an earlier keyword: f(1, a=2) with a as
      // first parameter ends here.
      if (slots[found] != nullptr) {
        const std::string label = label_of();
        const char* pname = found < npos ? sig.positional[found] : sig.keyword_only[found - npos].first;
        PyErr_SetString(PyExc_TypeError, fmt::format("{} got multiple values for argument '{}'", label, pname).c_str());
        return false;
      }
      // Keyword values follow the positional ones in args, in the order of the names in kwnames.
      slots[found] = args[nargs + k];
    }
  }
  std::vector<const char*> missing;
  for (std::size_t j = 0; j < sig.required_positional; ++j)
    if (!slots[j]) missing.push_back(sig.positional[j]);
  if (!missing.empty()) {
    const std::string label = label_of();
    PyErr_SetString(PyExc_TypeError,
                    fmt::format("{} missing {} required positional argument{}: {}", label, missing.size(),
                                missing.size() == 1 ? "" : "s", quoted_name_list(missing))
                        .c_str());
    return false;
  }
  // The vector is still empty here, since a missing positional argument has returned above. The
  // pair's second member marks a keyword as required.
  for (std::size_t j = 0; j < sig.keyword_only.size(); ++j)
    if (sig.keyword_only[j].second && !slots[npos + j]) missing.push_back(sig.keyword_only[j].first);
  if (!missing.empty()) {
    const std::string label = label_of();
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
  // Fetching takes ownership of the exception and clears the error indicator, which has to be
  // clear while add_note is called; PyErr_Restore hands the references back at the end.
  PyErr_Fetch(&type, &value, &tb);
  if (!type) return;
  // The pending value may still be a bare message string or null; normalizing makes it a real
  // exception instance that has add_note.
  PyErr_NormalizeException(&type, &value, &tb);
  if (value) {
    PyObject* r = PyObject_CallMethod(value, "add_note", "s", note.c_str());
    if (r) Py_DECREF(r);
    else PyErr_Clear();  // interpreters before 3.11 have no notes
  }
  PyErr_Restore(type, value, tb);
}

// Takes over the reference to value on success and failure alike. A null value returns -1 with its
// creator's error left pending, so the result of a creating call can be passed straight in. The
// name is also appended to the module's __all__, which is created on first use.
int module_add(PyObject* module, const char* name, PyObject* value) {
  Ref owned = Ref::steal(value);
  if (!owned) return -1;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (!all) {
    PyErr_Clear();
    all = PyList_New(0);
    if (!all) return -1;
    if (PyObject_SetAttrString(module, "__all__", all) < 0) {
      // Setting an attribute doesn't steal the reference, so ours is dropped here; on success it
      // passes to all_ref below.
      Py_DECREF(all);
      return -1;
    }
  }
  Ref all_ref = Ref::steal(all);
  Ref key = Ref::steal(PyUnicode_FromString(name));
  if (!key || PyList_Append(all, key.get()) < 0) return -1;
  return PyObject_SetAttrString(module, name, owned.get());
}

// The function object keeps a pointer to def, which must therefore outlive it; static storage is
// the usual choice.
int module_add_function(PyObject* module, PyMethodDef* def) {
  Ref modname = Ref::steal(PyModule_GetNameObject(module));
  if (!modname) return -1;
  Ref fn = Ref::steal(PyCFunction_NewEx(def, module, modname.get()));
  if (!fn) return -1;
  Ref name = Ref::steal(PyObject_GetAttrString(fn.get(), "__name__"));
  if (!name) return -1;
  auto v = utf8_view(name.get());
  if (!v) return -1;
  // release() gives up the reference that module_add takes over; without it the function would be
  // released twice.
  return module_add(module, std::string(*v).c_str(), fn.release());
}

// ---- Argument conversion rules ----------------------------------------

Failure not_instance(PyObject* obj, const char* expected) {
  if (obj == Py_None) return type_error(fmt::format("'None' is not an instance of '{}'", expected));
  return type_error(fmt::format("'{}' object is not an instance of '{}'", type_name(obj), expected));
}

// Subclasses of str pass too. The view borrows from obj, so the caller has to keep obj alive while
// using it.
Result<std::string_view> convert_text(PyObject* obj) {
  if (!PyUnicode_Check(obj)) return std::unexpected(not_instance(obj, "str"));
  auto v = utf8_view(obj);
  if (!v) return std::unexpected(Failure::pending());
  return *v;
}

Result<std::string_view> convert_bytes(PyObject* obj) {
  if (!PyBytes_Check(obj)) return std::unexpected(not_instance(obj, "bytes"));
  char* p = nullptr;
  Py_ssize_t n = 0;
  // With a length pointer given, zero bytes inside the data are accepted and counted.
  if (PyBytes_AsStringAndSize(obj, &p, &n) < 0) return std::unexpected(Failure::pending());
  return std::string_view(p, static_cast<std::size_t>(n));
}

Result<long long> convert_i64(PyObject* obj) {
  long long v = PyLong_AsLongLong(obj);
  // -1 is both a valid value and the error signal, so the error indicator decides. An int too
  // large for long long ends here as OverflowError.
  if (v == -1 && PyErr_Occurred()) return std::unexpected(Failure::pending());
  return v;
}

// Returns an int object rather than a C++ number, so its size is not limited. An int comes back as
// a new reference to itself, other objects through their __index__, and a bool is refused though
// it is a subclass of int.
Result<Ref> convert_strict_int(PyObject* obj, std::string_view name) {
  if (PyBool_Check(obj)) return std::unexpected(type_error(fmt::format("{} must be an int, not bool", name)));
  if (PyLong_Check(obj)) return Ref::borrow(obj);
  // PyNumber_Index would also pass a bool coming back from __index__; call
  // the method ourselves so that it is refused.
  Ref method = Ref::steal(PyObject_GetAttrString(obj, "__index__"));
  if (!method) {
    // Only a missing attribute means "not an int"; any other exception raised by the lookup is
    // passed on unchanged.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return std::unexpected(Failure::pending());
    PyErr_Clear();
    return std::unexpected(type_error(fmt::format("{} must be an int", name)));
  }
  Ref value = Ref::steal(PyObject_CallNoArgs(method.get()));
  if (!value) return std::unexpected(Failure::pending());
  if (!PyLong_Check(value.get()) || PyBool_Check(value.get()))
    return std::unexpected(type_error(fmt::format("{} must be an int", name)));
  return value;
}

Result<double> convert_f64(PyObject* obj) {
  double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) return std::unexpected(Failure::pending());
  return v;
}

namespace {
// Recognises the type by its module and name, so numpy need not be linked or imported. Both
// spellings of the scalar type's name are accepted.
bool is_numpy_bool(PyObject* obj) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
  Ref module = Ref::steal(PyObject_GetAttrString(type, "__module__"));
  if (!module) {
    PyErr_Clear();
    return false;
  }
  auto m = PyUnicode_Check(module.get()) ? utf8_view_or_clear(module.get()) : std::nullopt;
  if (!m || *m != "numpy") return false;
  std::string n = type_name(obj);
  return n == "bool_" || n == "bool";
}
}  // namespace

// True and False are single objects, so comparing pointers is enough. Other truthy values, such as
// 1, are refused rather than converted.
Result<bool> convert_flag(PyObject* obj) {
  if (obj == Py_True) return true;
  if (obj == Py_False) return false;
  if (is_numpy_bool(obj)) {
    int t = PyObject_IsTrue(obj);
    if (t < 0) return std::unexpected(Failure::pending());
    return t == 1;
  }
  return std::unexpected(not_instance(obj, "bool"));
}

// The returned pointer is borrowed from the caller, as it is in convert_dict.
Result<PyObject*> convert_list(PyObject* obj) {
  if (!PyList_Check(obj)) return std::unexpected(not_instance(obj, "list"));
  return obj;
}

Result<PyObject*> convert_dict(PyObject* obj) {
  if (!PyDict_Check(obj)) return std::unexpected(not_instance(obj, "dict"));
  return obj;
}

// Writes a float without an exponent, whatever its size. For 1.5e-07 the digits are "15" and point
// is 1 - 7 = -6, giving "0." with six zeros and then 15. For 1e+16 the digit is "1" and point is
// 17, so sixteen zeros follow it.
std::string plain_float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::string s = fmt::format("{}", v);  // shortest round-trip digits
  auto e = s.find('e');
  if (e == std::string::npos) return s;
  // Expand the exponent form into plain decimal.
  int exp = std::stoi(s.substr(e + 1));
  std::string mant = s.substr(0, e);
  bool neg = !mant.empty() && mant[0] == '-';
  if (neg) mant.erase(0, 1);
  std::string digits;
  int point = 0;  // digits before the decimal point in `mant`
  auto dot = mant.find('.');
  if (dot == std::string::npos) {
    digits = mant;
    point = static_cast<int>(mant.size());
  } else {
    digits = mant.substr(0, dot) + mant.substr(dot + 1);
    point = static_cast<int>(dot);
  }
  point += exp;
  std::string out = neg ? "-" : "";
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// Uses the same slot order as bind_arguments, so index i names the argument held in slots_[i].
const char* Args::name(std::size_t i) const {
  const std::size_t npos = sig_.positional.size();
  return i < npos ? sig_.positional[i] : sig_.keyword_only[i - npos].first;
}

Failure Args::noted(std::size_t i, Failure f) const {
  return std::move(f).with_note(fmt::format("while processing '{}'", name(i)));
}

// Each generated method runs one converter on slot i and, on failure, attaches a note naming the
// argument. The slot must hold an object, so an optional argument that may be absent has to be
// tested for first.
#define PY_ARGS_CONVERT(method, type, call)              \
  Result<type> Args::method(std::size_t i) const {        \
    auto r = call;                                       \
    if (!r) return std::unexpected(noted(i, std::move(r.error()))); \
    return r;                                            \
  }
PY_ARGS_CONVERT(text_slow, std::string_view, convert_text(slots_[i]))
PY_ARGS_CONVERT(bytes, std::string_view, convert_bytes(slots_[i]))
PY_ARGS_CONVERT(i64, long long, convert_i64(slots_[i]))
PY_ARGS_CONVERT(strict_int, Ref, convert_strict_int(slots_[i], name(i)))
PY_ARGS_CONVERT(f64, double, convert_f64(slots_[i]))
PY_ARGS_CONVERT(flag, bool, convert_flag(slots_[i]))
PY_ARGS_CONVERT(list, PyObject*, convert_list(slots_[i]))
PY_ARGS_CONVERT(dict, PyObject*, convert_dict(slots_[i]))
#undef PY_ARGS_CONVERT

}  // namespace platform::py
