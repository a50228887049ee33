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

// Builds Python objects for the strict scanner. Elements of the open lists
// gather on one stack (new references), so each list is made once at its
// final length; dicts take their members as they are read, which keeps
// the first position and the last value of a repeated key, as the tree's
// object builder does.
class PyObjectBuilder {
 public:
  using Value = Ref;

  PyObjectBuilder() = default;
  PyObjectBuilder(const PyObjectBuilder&) = delete;
  PyObjectBuilder& operator=(const PyObjectBuilder&) = delete;
  ~PyObjectBuilder() {
    for (PyObject* o : stack_) Py_DECREF(o);
  }

  std::optional<Ref> null() { return Ref::borrow(Py_None); }
  std::optional<Ref> boolean(bool b) { return Ref::borrow(b ? Py_True : Py_False); }
  std::optional<Ref> integer(std::int64_t i) { return made(PyLong_FromLongLong(i)); }
  std::optional<Ref> floating(double d) { return made(PyFloat_FromDouble(d)); }
  std::optional<Ref> big_integer(std::string_view digits) { return made(big_int_to_py(digits)); }
  std::optional<Ref> string(std::string_view s) { return made(strings_.get(s)); }
  std::optional<Ref> empty_array() { return made(PyList_New(0)); }
  std::optional<Ref> empty_object() { return made(PyDict_New()); }

  struct Array {
    std::size_t base;
  };
  Array begin_array() { return Array{stack_.size()}; }
  bool element(Array&, Ref&& v) {
    stack_.push_back(v.get());
    v.release();
    return progressed();
  }
  std::optional<Ref> end_array(Array& a) {
    const std::size_t n = stack_.size() - a.base;
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
    if (list == nullptr) return made(nullptr);  // the stack's items go with the builder
    for (std::size_t i = 0; i < n; ++i)
      PyList_SetItem(list, static_cast<Py_ssize_t>(i), stack_[a.base + i]);  // steals
    stack_.resize(a.base);
    return Ref::steal(list);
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
  bool member(Object& o, Ref&& v) {
    if (PyDict_SetItem(o.dict.get(), o.key.get(), v.get()) < 0) return failed();
    return progressed();
  }
  std::optional<Ref> end_object(Object& o) { return std::move(o.dict); }

  bool raised() const { return raised_; }

 private:
  // Values between two chances for other threads to take the lock.
  static constexpr std::uint32_t kValuesPerTurn = 1u << 16;

  std::optional<Ref> made(PyObject* p) {
    if (p == nullptr) {
      raised_ = true;
      return std::nullopt;
    }
    return Ref::steal(p);
  }
  bool failed() {
    raised_ = true;
    return false;
  }
  // Every so many values the lock is let go for a moment; the objects
  // being built are this call's alone, so nothing else can see them.
  bool progressed() {
    if (++values_ % kValuesPerTurn != 0) return true;
    gc_.resume();
    { py::GilRelease turn; }
    gc_.pause_again();
    return true;
  }

  GcPause gc_;
  KeyCache keys_;
  // String values, apart from the keys so neither evicts the other; only
  // short ones, which repeat most.
  KeyCache strings_{16};
  std::vector<PyObject*> stack_;
  std::uint32_t values_ = 0;
  bool raised_ = false;
};

}  // namespace

StrictPyRead strict_json_to_py(std::string_view text) {
  platform::json::StrictJsonReader reader{text, platform::json::skip_json_whitespace(text, 0), 0};
  std::optional<Ref> value;
  bool raised = false;
  {
    PyObjectBuilder builder;
    value = platform::json::StrictScanner<PyObjectBuilder>(reader, builder).value();
    raised = builder.raised();
  }
  if (raised) {
    PyErr_Clear();
    return {StrictPyRead::Outcome::Failed, Ref()};
  }
  if (!value || platform::json::skip_json_whitespace(text, reader.position) != text.size())
    return {StrictPyRead::Outcome::NotStrictJson, Ref()};
  return {StrictPyRead::Outcome::Built, std::move(*value)};
}

}  // namespace krel::bindings
