#include "py/_borrow.h"

#include <cmath>

#include <fmt/format.h>

namespace krel::bindings {

Result<std::string_view> text_or_bytes(PyObject* obj, const char* name) {
  if (PyUnicode_Check(obj)) {
    auto v = py::utf8_view(obj);
    if (!v) return std::unexpected(Failure::pending());
    return *v;
  }
  if (PyBytes_Check(obj)) return py::convert_bytes(obj);
  // The type object's str(): "<class 'bytearray'>".
  std::string type_text = "<unknown type>";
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
      if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        return refuse();
      }
      return std::unexpected(Failure::pending());
    }
    if (!PyLong_Check(value.get())) return refuse();
  }
  long long v = PyLong_AsLongLong(value.get());
  if (!(v == -1 && PyErr_Occurred())) return std::optional<std::uint64_t>(static_cast<std::uint64_t>(v));
  if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return std::unexpected(Failure::pending());
  PyErr_Clear();
  // Wider than 64 bits: the int's own `&` with 2**64 - 1.
  unsigned long long low = PyLong_AsUnsignedLongLongMask(value.get());
  if (low == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::unexpected(Failure::pending());
  return std::optional<std::uint64_t>(low);
}

Result<std::optional<double>> convert_deadline(const Args& args, std::size_t i) {
  if (!args.given(i)) return std::optional<double>{};
  PY_TRY(v, args.f64(i));
  return std::optional<double>(v);
}

std::optional<Failure> check_deadline(std::optional<double> deadline_ms) {
  if (deadline_ms && !(std::isfinite(*deadline_ms) && *deadline_ms > 0.0))
    return py::value_error("deadline_ms must be a positive finite number of milliseconds");
  return std::nullopt;
}

Failure timeout_failure(std::string_view scope, const Expiry& expiry) {
  return py::timeout_error(format_timeout(scope, expiry));
}

std::optional<Failure> check_unit_interval(std::string_view name, double value, bool show_value) {
  if (value >= 0.0 && value <= 1.0) return std::nullopt;
  std::string m = fmt::format("{} must be in [0.0, 1.0]", name);
  if (show_value) m += ": " + py::plain_float_text(value);
  return py::value_error(std::move(m));
}

namespace {
Answer owned(PyObject* p) {
  if (!p) return std::unexpected(Failure::pending());
  return Ref::steal(p);
}
}  // namespace

Answer new_str(std::string_view utf8) {
  return owned(PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size())));
}
Answer new_bytes(std::string_view bytes) {
  return owned(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}
Answer new_int(long long v) { return owned(PyLong_FromLongLong(v)); }
Answer new_uint(unsigned long long v) { return owned(PyLong_FromUnsignedLongLong(v)); }
Answer new_bool(bool v) { return Ref::borrow(v ? Py_True : Py_False); }
Answer none() { return Ref::borrow(Py_None); }

Failure unicode_decode_error(const char* encoding, PyObject* object, std::size_t start, std::size_t end,
                             const char* reason) {
  Ref exc = Ref::steal(PyObject_CallFunction(PyExc_UnicodeDecodeError, "sOnns", encoding, object,
                                             static_cast<Py_ssize_t>(start), static_cast<Py_ssize_t>(end), reason));
  if (exc) PyErr_SetObject(PyExc_UnicodeDecodeError, exc.get());
  return Failure::pending();
}

}  // namespace krel::bindings
