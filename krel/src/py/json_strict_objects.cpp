#include "py/json_strict_objects.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/json/strict_scanner.h"
#include "py/json_objects.h"

namespace krel::bindings {
namespace {

// Builds Python objects for the strict scanner. Values are bare new
// references (no wrapper to move and test at each level of the read);
// element() and member() own theirs whatever they answer. Elements of the
// open lists gather on one stack, so each list is made once at its final
// length; dicts take their members as they are read, which keeps the first
// position and the last value of a repeated key, as the tree's object
// builder does.
class PyObjectBuilder {
 public:
  using Value = PyObject*;

  PyObjectBuilder() = default;
  PyObjectBuilder(const PyObjectBuilder&) = delete;
  PyObjectBuilder& operator=(const PyObjectBuilder&) = delete;
  ~PyObjectBuilder() {
    for (PyObject* o : stack_) Py_DECREF(o);
  }

  std::optional<PyObject*> null() { return shared(Py_None); }
  std::optional<PyObject*> boolean(bool b) { return shared(b ? Py_True : Py_False); }
  std::optional<PyObject*> integer(std::int64_t i) { return made(PyLong_FromLongLong(i)); }
  std::optional<PyObject*> floating(double d) { return made(PyFloat_FromDouble(d)); }
  std::optional<PyObject*> big_integer(std::string_view digits) { return made(big_int_to_py(digits)); }
  std::optional<PyObject*> string(std::string_view s) { return made(strings_.get(s)); }
  std::optional<PyObject*> empty_array() { return made(PyList_New(0)); }
  std::optional<PyObject*> empty_object() { return made(PyDict_New()); }

  struct Array {
    std::size_t base;
  };
  Array begin_array() { return Array{stack_.size()}; }
  bool element(Array&, PyObject*&& v) {
    try {
      stack_.push_back(v);
    } catch (...) {
      Py_DECREF(v);
      throw;
    }
    return progressed();
  }
  std::optional<PyObject*> end_array(Array& a) {
    const std::size_t n = stack_.size() - a.base;
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
    if (list == nullptr) return made(nullptr);  // the stack's items go with the builder
    for (std::size_t i = 0; i < n; ++i)
      PyList_SetItem(list, static_cast<Py_ssize_t>(i), stack_[a.base + i]);  // steals
    stack_.resize(a.base);
    return list;
  }

  struct Object {
    Ref dict;
    Ref key;
  };
  Object begin_object() { return Object{Ref::steal(PyDict_New()), Ref()}; }
  bool key(Object& o, std::string_view key, bool /*transient: the cache copies*/) {
    if (!o.dict) return failed();
    o.key = Ref::steal(keys_.get(key));
    return o.key ? true : failed();
  }
  bool member(Object& o, PyObject*&& v) {
    const int set = PyDict_SetItem(o.dict.get(), o.key.get(), v);
    Py_DECREF(v);  // the dict holds its own reference
    if (set < 0) return failed();
    return progressed();
  }
  std::optional<PyObject*> end_object(Object& o) { return o.dict.release(); }

  bool raised() const { return raised_; }

 private:
  std::optional<PyObject*> made(PyObject* p) {
    if (p == nullptr) {
      raised_ = true;
      return std::nullopt;
    }
    return p;
  }
  static std::optional<PyObject*> shared(PyObject* singleton) {
    Py_INCREF(singleton);
    return singleton;
  }
  bool failed() {
    raised_ = true;
    return false;
  }
  bool progressed() {
    build_.value_made();
    return true;
  }

  PausedBuild build_;
  KeyCache keys_;
  // String values, apart from the keys so neither evicts the other; only
  // short ones, which repeat most.
  KeyCache strings_{16};
  std::vector<PyObject*> stack_;
  bool raised_ = false;
};

}  // namespace

StrictPyRead strict_json_to_py(std::string_view text) {
  platform::json::StrictJsonReader reader{text, platform::json::skip_json_whitespace(text, 0), 0};
  Ref value;
  bool read = false, raised = false;
  {
    PyObjectBuilder builder;
    if (auto v = platform::json::StrictScanner<PyObjectBuilder>(reader, builder).value()) {
      value = Ref::steal(*v);
      read = true;
    }
    raised = builder.raised();
  }
  if (raised) {
    PyErr_Clear();
    return {StrictPyRead::Outcome::Failed, Ref()};
  }
  if (!read || platform::json::skip_json_whitespace(text, reader.position) != text.size())
    return {StrictPyRead::Outcome::NotStrictJson, Ref()};
  return {StrictPyRead::Outcome::Built, std::move(value)};
}

}  // namespace krel::bindings
