/*
 * Converts Python arguments to C++ values and C++ results to Python objects for the toolkit's
 * bindings. Failures travel as the error side of a Result: either an exception built here, or
 * Failure::pending() when the interpreter already has one set. An error that gets replaced by
 * another or by a fallback text is therefore cleared first. Borrowed views stay valid only while
 * something owns the Python objects behind them, so the pattern and replacement walks return the
 * references together with the views, and the name lists copy their text.
 */
#include "py/_borrow.h"

#include <cmath>
#include <type_traits>

#include <fmt/format.h>

namespace krel::bindings {

// The result is a string_view and owns nothing, so the caller keeps `obj` alive while using it.
Result<std::string_view> text_or_bytes(PyObject* obj, const char* name) {
  if (PyUnicode_Check(obj)) {
    auto v = py::utf8_view(obj);
    if (!v) return std::unexpected(Failure::pending());
    return *v;
  }
  if (PyBytes_Check(obj)) return py::convert_bytes(obj);
  // The type object's str(): "<class 'bytearray'>".
  std::string type_text = "<unknown type>";
  // Building the message may itself fail, for instance in a metaclass's `__str__`. That error is
  // discarded and the placeholder kept, so the caller still gets the TypeError about the argument.
  Ref s = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(obj))));
  if (s) {
    if (auto v = py::utf8_view_or_clear(s.get())) type_text = std::string(*v);
  } else {
    PyErr_Clear();
  }
  return std::unexpected(py::type_error(fmt::format("{} must be str or bytes, not {}", name, type_text)));
}

std::string bare_type_name(PyObject* obj) {
  std::string n = py::type_name(obj);
  return n == "<unknown type>" ? "an unknown type" : n;
}

// An int is used directly, and that includes bool, a subclass of int: True gives 1. Negative seeds
// wrap to their two's complement, so -1 gives 2**64 - 1.
Result<std::optional<std::uint64_t>> convert_seed(PyObject* obj) {
  if (obj == nullptr || obj == Py_None) return std::optional<std::uint64_t>{};
  auto refuse = [&] {
    return std::unexpected(
        py::type_error("seed must be int-like (__index__) or None, not " + bare_type_name(obj)));
  };
  Ref value;
  if (PyLong_Check(obj)) {
    value = Ref::borrow(obj);
  } else {
    Ref method = Ref::steal(PyObject_GetAttrString(obj, "__index__"));
    if (method) value = Ref::steal(PyObject_CallNoArgs(method.get()));
    if (!value) {
      // Only a missing attribute becomes the seed message; any other exception raised on the way,
      // such as a ValueError from `__index__`, reaches the caller as it is.
      if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        return refuse();
      }
      return std::unexpected(Failure::pending());
    }
    // `__index__` is called by hand here, so nothing has yet checked that it returned an int.
    if (!PyLong_Check(value.get())) return refuse();
  }
  long long v = PyLong_AsLongLong(value.get());
  // -1 is both a legal value and the API's error mark; only a pending exception tells them apart.
  // An int outside the signed range overflows and goes on to the mask below: 2**63 keeps its
  // value, 2**64 + 5 gives 5.
  if (!(v == -1 && PyErr_Occurred())) return std::optional<std::uint64_t>(static_cast<std::uint64_t>(v));
  if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return std::unexpected(Failure::pending());
  PyErr_Clear();
  // Wider than 64 bits: the int's own `&` with 2**64 - 1.
  unsigned long long low = PyLong_AsUnsignedLongLongMask(value.get());
  if (low == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::unexpected(Failure::pending());
  return std::optional<std::uint64_t>(low);
}

// Absence is a success holding an empty optional; the error side is kept for a failed conversion.
Result<std::optional<std::string_view>> optional_text(const Args& args, std::size_t i) {
  if (!args.given(i)) return std::optional<std::string_view>{};
  PY_TRY(t, args.text(i));
  return std::optional<std::string_view>(t);
}

Result<std::optional<double>> convert_deadline(const Args& args, std::size_t i) {
  if (!args.given(i)) return std::optional<double>{};
  PY_TRY(v, args.f64(i));
  return std::optional<double>(v);
}

// An empty result means the deadline is acceptable. NaN, infinity, zero and negative values are
// refused, while an absent deadline passes.
std::optional<Failure> check_deadline(std::optional<double> deadline_ms) {
  if (deadline_ms && !(std::isfinite(*deadline_ms) && *deadline_ms > 0.0))
    return py::value_error("deadline_ms must be a positive finite number of milliseconds");
  return std::nullopt;
}

Failure timeout_failure(std::string_view scope, const Expiry& expiry) {
  return py::timeout_error(format_timeout(scope, expiry));
}

std::optional<Failure> check_unit_interval(std::string_view name, double value, bool show_value) {
  // Written as the accepting test so that NaN, for which both comparisons are false, falls through
  // to the error.
  if (value >= 0.0 && value <= 1.0) return std::nullopt;
  std::string m = fmt::format("{} must be in [0.0, 1.0]", name);
  if (show_value) m += ": " + py::plain_float_text(value);
  return py::value_error(std::move(m));
}

Result<bool> is_abc_sequence(PyObject* obj) {
  Ref abc = Ref::steal(PyImport_ImportModule("collections.abc"));
  if (!abc) return std::unexpected(Failure::pending());
  Ref seq = Ref::steal(PyObject_GetAttrString(abc.get(), "Sequence"));
  if (!seq) return std::unexpected(Failure::pending());
  // The instance check can run Python code and raise, hence three outcomes: negative for an error,
  // 0 for no, 1 for yes.
  const int r = PyObject_IsInstance(obj, seq.get());
  if (r < 0) return std::unexpected(Failure::pending());
  return r == 1;
}

// `list` must already be known to be a list.
Result<BorrowedStrings> borrow_patterns(PyObject* list, bool accept_empty) {
  BorrowedStrings out;
  // The slice is a new list with its own references, so later changes to the caller's list can
  // neither free a string nor shift an index. PyList_GetItem lends its result, and this snapshot
  // is what keeps it alive.
  out.refs = Ref::steal(PyList_GetSlice(list, 0, PyList_Size(list)));
  if (!out.refs) return std::unexpected(Failure::pending());
  const Py_ssize_t n = PyList_Size(out.refs.get());
  out.views.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PY_TRY(view, py::convert_text(PyList_GetItem(out.refs.get(), i)));
    if (view.empty() && !accept_empty) return std::unexpected(py::value_error("empty pattern"));
    out.views.push_back(view);
  }
  return out;
}

Result<BorrowedPairs> borrow_replacements(PyObject* dict) {
  BorrowedPairs out;
  const Py_ssize_t n = PyDict_Size(dict);
  out.refs.reserve(static_cast<std::size_t>(n) * 2);
  out.pairs.reserve(static_cast<std::size_t>(n));
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  // References are taken in a first pass, with no conversion in between, because the dict must not
  // change while PyDict_Next walks it. They lie in pairs: {"a": "b", "c": "d"} gives a, b, c, d,
  // with keys at even indexes.
  while (PyDict_Next(dict, &pos, &key, &value)) {
    out.refs.push_back(Ref::borrow(key));
    out.refs.push_back(Ref::borrow(value));
  }
  for (std::size_t i = 0; i < out.refs.size(); i += 2) {
    PY_TRY(k, py::convert_text(out.refs[i].get()));
    // Checked before the value is converted, so an empty key is reported even when its value is
    // also of a wrong type.
    if (k.empty()) return std::unexpected(py::value_error("empty pattern"));
    PY_TRY(v, py::convert_text(out.refs[i + 1].get()));
    out.pairs.emplace_back(k, v);
  }
  return out;
}

namespace {

// AcceptNone selects the element type as well as the treatment of None; without it, None goes
// through the text conversion like any other item.
template <bool AcceptNone>
Result<std::vector<std::conditional_t<AcceptNone, std::optional<std::string>, std::string>>> walk_names(
    std::string_view function, std::string_view argument, PyObject* obj) {
  using Item = std::conditional_t<AcceptNone, std::optional<std::string>, std::string>;
  // A str is itself a Sequence and would otherwise be split into names of one character.
  if (PyUnicode_Check(obj)) return std::unexpected(py::type_error("Can't extract `str` to `Vec`"));
  if (!PyList_Check(obj) && !PyTuple_Check(obj)) {
    PY_TRY(is_seq, is_abc_sequence(obj));
    if (!is_seq) return std::unexpected(py::not_instance(obj, "Sequence"));
  }
  Ref it = Ref::steal(PyObject_GetIter(obj));
  if (!it) return std::unexpected(Failure::pending());
  std::vector<Item> out;
  while (true) {
    Ref item = Ref::steal(PyIter_Next(it.get()));
    // A null item means either the end or an exception; without the check, a failing iterator
    // would pass for a short list.
    if (!item) {
      if (PyErr_Occurred()) return std::unexpected(Failure::pending());
      break;
    }
    if (AcceptNone && item.get() == Py_None) {
      out.emplace_back();
    } else {
      PY_TRY(view, py::convert_text(item.get()));
      // Copied because the item's reference ends with this round, and an iterator may have created
      // the string just for it.
      out.emplace_back(std::string(view));
    }
    // Checked after each item, not against a length reported up front, so an endless iterator
    // stops too: 100,000 items pass, and the next one is refused.
    if (out.size() > kMaxBatchItems)
      return std::unexpected(py::value_error(fmt::format(
          "{}() {} sequence yielded too many items: refusing an unbounded batch", function, argument)));
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> extract_name_list(std::string_view function, std::string_view argument,
                                                   PyObject* obj) {
  return walk_names<false>(function, argument, obj);
}

Result<std::vector<std::optional<std::string>>> extract_optional_name_list(std::string_view function,
                                                                           std::string_view argument, PyObject* obj) {
  return walk_names<true>(function, argument, obj);
}

// `p` must be a new reference, since it is taken over without a further count; a borrowed one
// would be released once too often. Null must come with an exception set.
Answer owned(PyObject* p) {
  if (!p) return std::unexpected(Failure::pending());
  return Ref::steal(p);
}

Result<bool> is_sequence_like(PyObject* obj) {
  // Lists and tuples are registered as Sequences, so this shortcut gives the same answer without
  // the import and the attribute lookup.
  if (PyList_Check(obj) || PyTuple_Check(obj)) return true;
  return is_abc_sequence(obj);
}

std::string type_qualname(PyObject* obj) {
  Ref q = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__qualname__"));
  if (q && PyUnicode_Check(q.get())) {
    if (auto v = py::utf8_view_or_clear(q.get())) return std::string(*v);
  }
  // Reached when the lookup failed or the name is no readable str; the fallback must not leave an
  // exception pending.
  PyErr_Clear();
  return "object";
}

Answer new_str(std::string_view utf8) {
  return owned(PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size())));
}
Answer new_bytes(std::string_view bytes) {
  return owned(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}
Answer new_int(long long v) { return owned(PyLong_FromLongLong(v)); }
Answer new_uint(unsigned long long v) { return owned(PyLong_FromUnsignedLongLong(v)); }
// True and False are shared objects, so a reference is added with borrow; steal would take one
// that nobody handed over.
Answer new_bool(bool v) { return Ref::borrow(v ? Py_True : Py_False); }

Answer new_uint_list(const std::vector<std::uint64_t>& values) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < values.size(); ++i) {
    PY_TRY(v, new_uint(values[i]));
    // PyList_SetItem takes over the reference, hence release(). If a later int fails, dropping
    // `list` frees those already stored; its unfilled slots are null, which the list's
    // deallocation allows.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), v.release());
  }
  return list;
}
Answer none() { return Ref::borrow(Py_None); }

Failure unicode_decode_error(const char* encoding, PyObject* object, std::size_t start, std::size_t end,
                             const char* reason) {
  // `n` reads a Py_ssize_t from the variable arguments, which are not converted by themselves,
  // hence the casts. If the constructor fails, its own exception is the pending one, so the return
  // below holds in both cases.
  Ref exc = Ref::steal(PyObject_CallFunction(PyExc_UnicodeDecodeError, "sOnns", encoding, object,
                                             static_cast<Py_ssize_t>(start), static_cast<Py_ssize_t>(end), reason));
  if (exc) PyErr_SetObject(PyExc_UnicodeDecodeError, exc.get());
  return Failure::pending();
}

}  // namespace krel::bindings
