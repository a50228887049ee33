#pragma once
// The binding layer shared by both Python modules: owned references,
// lazily built exceptions, the panic guard, releasing the interpreter lock,
// argument binding for fast calls, and text helpers for messages.
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/py/python.h"

namespace platform::py {

// An owned (strong) reference.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* p) { return Ref(p); }
  static Ref borrow(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }
  Ref(const Ref& o) : p_(o.p_) { Py_XINCREF(p_); }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }
  PyObject* get() const { return p_; }
  PyObject* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

// One Python exception, built only when raised: a class and its message,
// or "already set" when the interpreter's error indicator holds it.
class Failure {
 public:
  Failure(PyObject* type, std::string message) : type_(type), message_(std::move(message)) {}
  // The exception is already set in the interpreter (a failed API call).
  static Failure pending() { return Failure(); }
  bool is_pending() const { return type_ == nullptr; }
  PyObject* type() const { return type_; }
  const std::string& message() const { return message_; }
  // Sets the interpreter's error indicator (lock held). Always returns nullptr.
  PyObject* raise() const;

 private:
  Failure() = default;
  PyObject* type_ = nullptr;  // a class that lives as long as the process
  std::string message_;
};

template <typename T>
using Result = std::expected<T, Failure>;

inline Failure type_error(std::string m) { return Failure(PyExc_TypeError, std::move(m)); }
inline Failure value_error(std::string m) { return Failure(PyExc_ValueError, std::move(m)); }

// The binding layer's panic exception: a BaseException subclass, created
// once per process, raised for internal faults instead of ending the process.
PyObject* panic_exception_type();

// Raises the exception in flight inside a catch block: MemoryError for a
// failed allocation, the panic exception for anything else.
void raise_current_exception() noexcept;

// Runs `body` (returning a new reference or nullptr with an error set) so
// that no C++ exception crosses into the interpreter.
template <typename F>
PyObject* guard(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    raise_current_exception();
    return nullptr;
  }
}

// Releases the interpreter lock for its lifetime; nothing in that scope may
// touch a Python object.
class GilRelease {
 public:
  GilRelease() : state_(PyEval_SaveThread()) {}
  ~GilRelease() { PyEval_RestoreThread(state_); }
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;

 private:
  PyThreadState* state_;
};

// `__name__` of the object's type, or "<unknown type>".
std::string type_name(PyObject* obj);
// repr() as UTF-8, or "<unrepresentable value>". Leaves no error set.
std::string repr_text(PyObject* obj);
// The cached UTF-8 view of a str; nullopt with the interpreter's error set
// when the string holds lone surrogates.
std::optional<std::string_view> utf8_view(PyObject* str);
// Same, but clears the error instead of leaving it set.
std::optional<std::string_view> utf8_view_or_clear(PyObject* str);

// A function's parameters for the fast-call binder.
struct Signature {
  const char* name;                     // function or method name
  const char* class_name = nullptr;     // set for methods and constructors
  std::vector<const char*> positional;  // positional-or-keyword, in order
  std::size_t required_positional = 0;  // the first N positional are required
  std::vector<std::pair<const char*, bool>> keyword_only = {};  // (name, required)
  std::size_t slot_count() const { return positional.size() + keyword_only.size(); }
};

// Binds fast-call arguments to `slots` (borrowed; nullptr where absent).
// On failure sets a TypeError with the interpreter's own wording and
// returns false.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots);

// Attaches a note to the exception that is set (no-op where notes are not
// supported by the interpreter).
void add_note_to_pending(const std::string& note);

// Appends `name` to the module's __all__ (creating it) and sets the attribute.
// Steals `value`. Returns -1 with an error set on failure.
int module_add(PyObject* module, const char* name, PyObject* value);
// Creates a builtin function from a static definition bound to `module`
// and adds it under its __name__.
int module_add_function(PyObject* module, PyMethodDef* def);

}  // namespace platform::py
