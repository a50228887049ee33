#pragma once
// The binding layer shared by both Python modules: owned references,
// lazily built exceptions, the panic guard, releasing the interpreter lock,
// argument binding for fast calls, and text helpers for messages.
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <optional>
#include <stdexcept>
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
  // Sets the interpreter's error indicator (lock held), attaching the note
  // when there is one. Always returns nullptr.
  PyObject* raise() const;
  // The same failure carrying a note for the exception's __notes__.
  Failure with_note(std::string note) && {
    note_ = std::move(note);
    return std::move(*this);
  }
  const std::string& note() const { return note_; }

 private:
  Failure() = default;
  PyObject* type_ = nullptr;  // a class that lives as long as the process
  std::string message_;
  std::string note_;
};

template <typename T>
using Result = std::expected<T, Failure>;

inline Failure type_error(std::string m) { return Failure(PyExc_TypeError, std::move(m)); }
inline Failure value_error(std::string m) { return Failure(PyExc_ValueError, std::move(m)); }
inline Failure overflow_error(std::string m) { return Failure(PyExc_OverflowError, std::move(m)); }
inline Failure runtime_error(std::string m) { return Failure(PyExc_RuntimeError, std::move(m)); }
inline Failure memory_error(std::string m) { return Failure(PyExc_MemoryError, std::move(m)); }
inline Failure timeout_error(std::string m) { return Failure(PyExc_TimeoutError, std::move(m)); }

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
  bool keyword_only_optional() const {
    for (const auto& k : keyword_only)
      if (k.second) return false;
    return true;
  }
};

// Binds fast-call arguments to `slots` (borrowed; nullptr where absent).
// On failure sets a TypeError with the interpreter's own wording and
// returns false.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots);

// ---- Argument conversion rules ----------------------------------------
// Each returns the converted value or a Failure without a note; `Args`
// below attaches the "while processing '<name>'" note.

// TypeError "'<type>' object is not an instance of '<expected>'" (for None:
// "'None' is not an instance of '<expected>'").
Failure not_instance(PyObject* obj, const char* expected);

// str (and subclasses) through the cached UTF-8 view; a lone surrogate
// leaves the interpreter's UnicodeEncodeError pending.
Result<std::string_view> convert_text(PyObject* obj);
// bytes (and subclasses), borrowed.
Result<std::string_view> convert_bytes(PyObject* obj);
// The interpreter's own signed 64-bit conversion (int, bool, __index__).
Result<long long> convert_i64(PyObject* obj);
// An int that is not a bool, or whose __index__ gives one: the int object.
Result<Ref> convert_strict_int(PyObject* obj, std::string_view name);
// The interpreter's own double conversion.
Result<double> convert_f64(PyObject* obj);
// Exactly True/False, or numpy's bool scalar.
Result<bool> convert_flag(PyObject* obj);
// list / dict (and subclasses), borrowed.
Result<PyObject*> convert_list(PyObject* obj);
Result<PyObject*> convert_dict(PyObject* obj);

// A double in plain decimal with the fewest digits that read back: "2",
// "1.5", "0.0001", "100000000000000000000", "inf", "-inf", "NaN".
std::string plain_float_text(double v);

// The bound argument slots of one call, with conversions that attach the
// parameter's note on failure.
class Args {
 public:
  Args(const Signature& sig, PyObject* const* slots) : sig_(sig), slots_(slots) {}
  PyObject* operator[](std::size_t i) const { return slots_[i]; }
  bool present(std::size_t i) const { return slots_[i] != nullptr; }
  // Present and not None (the reading of a parameter whose default is None).
  bool given(std::size_t i) const { return slots_[i] != nullptr && slots_[i] != Py_None; }
  const char* name(std::size_t i) const;
  Failure noted(std::size_t i, Failure f) const;

  Result<std::string_view> text(std::size_t i) const {
    // Fast path for the common case; failures take the noted route.
    if (PyUnicode_Check(slots_[i])) {
      Py_ssize_t n = 0;
      if (const char* p = PyUnicode_AsUTF8AndSize(slots_[i], &n)) return std::string_view(p, static_cast<std::size_t>(n));
      return std::unexpected(noted(i, Failure::pending()));  // lone surrogate: UnicodeEncodeError
    }
    return text_slow(i);
  }
  Result<std::string_view> bytes(std::size_t i) const;
  Result<long long> i64(std::size_t i) const;
  Result<Ref> strict_int(std::size_t i) const;
  Result<double> f64(std::size_t i) const;
  Result<bool> flag(std::size_t i) const;
  Result<PyObject*> list(std::size_t i) const;
  Result<PyObject*> dict(std::size_t i) const;
  Result<std::string_view> text_slow(std::size_t i) const;

  // Defaults for absent slots (an explicit None still converts and fails).
  Result<std::string_view> text_or(std::size_t i, std::string_view dflt) const {
    return present(i) ? text(i) : Result<std::string_view>(dflt);
  }
  Result<long long> i64_or(std::size_t i, long long dflt) const { return present(i) ? i64(i) : Result<long long>(dflt); }
  Result<bool> flag_or(std::size_t i, bool dflt) const { return present(i) ? flag(i) : Result<bool>(dflt); }
  Result<double> f64_or(std::size_t i, double dflt) const { return present(i) ? f64(i) : Result<double>(dflt); }

 private:
  const Signature& sig_;
  PyObject* const* slots_;
};

inline constexpr std::size_t kMaxArgumentSlots = 16;

// The fast-call trampoline: binds the arguments by `Sig`, runs `Body` under
// the panic guard and raises its failure. `Sig` has static storage.
template <const Signature& Sig, Result<Ref> (*Body)(const Args&)>
PyObject* fastcall_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    PyObject* slots[kMaxArgumentSlots];
    if (Sig.slot_count() > kMaxArgumentSlots) throw std::logic_error("too many parameters for the binder");
    if (kwnames == nullptr && static_cast<std::size_t>(nargs) == Sig.positional.size() &&
        Sig.keyword_only_optional()) {
      // Every positional parameter given, no keyword, none required: nothing to check.
      for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
      for (std::size_t i = Sig.positional.size(); i < Sig.slot_count(); ++i) slots[i] = nullptr;
    } else if (!bind_arguments(Sig, args, nargs, kwnames, slots)) {
      return nullptr;
    }
    Result<Ref> r = Body(Args(Sig, slots));
    if (!r) return r.error().raise();
    return r->release();
  });
}

// The no-argument trampoline (METH_NOARGS).
template <Result<Ref> (*Body)()>
PyObject* noargs_entry(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    Result<Ref> r = Body();
    if (!r) return r.error().raise();
    return r->release();
  });
}

// Casts a fast-call or no-argument entry for a PyMethodDef.
template <typename F>
PyCFunction as_method(F* f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f));
}

// Early return of a failed Result inside a function returning Result<...>.
#define PY_TRY(var, expr)                                           \
  auto var##_result_ = (expr);                                      \
  if (!var##_result_) return std::unexpected(std::move(var##_result_.error())); \
  auto var = std::move(*var##_result_)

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
