#pragma once
// The toolkit bindings' shared pieces: argument rules specific to the
// toolkit (text-or-bytes, seeds, deadlines, unit intervals), result
// builders, and the family registration interface of the _krel module.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/py/glue.h"
#include "text/deadline.h"

namespace krel::bindings {

namespace py = platform::py;
using py::Args;
using py::Failure;
using py::Ref;
using py::Result;
using Answer = Result<Ref>;

// ---- registration -------------------------------------------------------
// A family file exposes `std::span<PyMethodDef> <family>_methods()`; the
// module registers each of its names at that name's place in the fixed
// order (see module.cpp).
using MethodFamily = std::span<PyMethodDef> (*)();

// A module-level class: its attribute name and a function returning a new
// reference to its type object (created on first use).
struct ClassEntry {
  const char* name;
  PyObject* (*type_object)();
};
using ClassFamily = std::span<const ClassEntry> (*)();

// A PyMethodDef of a fast-call function whose body is `<fn>_body` and
// whose signature object is `k_<fn>`; `sig` is the text signature.
#define KREL_FASTCALL_DEF(fn, sig, doc)                                                          \
  {#fn, ::platform::py::as_method(&::platform::py::fastcall_entry<k_##fn, &fn##_body>),          \
   METH_FASTCALL | METH_KEYWORDS, sig "\n--\n\n" doc}
// The same for a function without arguments (body `<fn>_body()`).
#define KREL_NOARGS_DEF(fn, doc) \
  {#fn, ::platform::py::as_method(&::platform::py::noargs_entry<&fn##_body>), METH_NOARGS, #fn "()\n--\n\n" doc}

// ---- argument rules -----------------------------------------------------

// `str` (its UTF-8 view) or `bytes`; else TypeError "<name> must be str or
// bytes, not <class 'T'>".
Result<std::string_view> text_or_bytes(PyObject* obj, const char* name);

// The seed of the random functions: None -> nothing; else __index__ reduced
// to its low 64 bits.
Result<std::optional<std::uint64_t>> convert_seed(PyObject* obj);

// A parameter whose default is None: nothing, or the text rule (noted).
Result<std::optional<std::string_view>> optional_text(const Args& args, std::size_t i);

// `deadline_ms`: absent or None -> nothing; else the float rule (noted).
Result<std::optional<double>> convert_deadline(const Args& args, std::size_t i);
// ValueError unless positive and finite; run after every other check.
std::optional<Failure> check_deadline(std::optional<double> deadline_ms);
// TimeoutError for an expired deadline.
Failure timeout_failure(std::string_view scope, const Expiry& expiry);

// ValueError "<name> must be in [0.0, 1.0]" (": <value>" when show_value)
// unless 0 <= value <= 1.
std::optional<Failure> check_unit_interval(std::string_view name, double value, bool show_value);

// ---- shared walks -------------------------------------------------------

// Most items a name-list argument may yield.
inline constexpr std::size_t kMaxBatchItems = 100'000;

// Whether `obj` is an instance of collections.abc.Sequence.
Result<bool> is_abc_sequence(PyObject* obj);
// A list, a tuple, or a collections.abc.Sequence.
Result<bool> is_sequence_like(PyObject* obj);

// A list's entries as UTF-8 views, in list order. The views borrow the
// strings' cached UTF-8 forms; `refs` (a snapshot of the list) keeps them
// alive while the interpreter lock is released.
struct BorrowedStrings {
  Ref refs;
  std::vector<std::string_view> views;
};
// A non-str entry raises the type error for str (no note); an empty one,
// unless `accept_empty`, ValueError "empty pattern".
Result<BorrowedStrings> borrow_patterns(PyObject* list, bool accept_empty);

// A dict's items as (key, value) views in iteration order; keys must be
// non-empty str, values str.
struct BorrowedPairs {
  std::vector<Ref> refs;
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
};
Result<BorrowedPairs> borrow_replacements(PyObject* dict);

// A sequence of short names (list, tuple or any Sequence; a bare str is
// refused) copied into owned strings, at most kMaxBatchItems of them;
// `function` and `argument` name the ceiling's message. The optional
// variant keeps None items as absent values.
Result<std::vector<std::string>> extract_name_list(std::string_view function, std::string_view argument,
                                                   PyObject* obj);
Result<std::vector<std::optional<std::string>>> extract_optional_name_list(std::string_view function,
                                                                           std::string_view argument, PyObject* obj);

// ---- results --------------------------------------------------------------
// A new reference from an API call, or its pending error.
Answer owned(PyObject* p);
Answer new_str(std::string_view utf8);  // valid UTF-8
Answer new_bytes(std::string_view bytes);
Answer new_int(long long v);
Answer new_uint(unsigned long long v);
Answer new_bool(bool v);
// A new list of ints.
Answer new_uint_list(const std::vector<std::uint64_t>& values);
Answer none();
// Sets the interpreter's own UnicodeDecodeError and returns it as pending.
Failure unicode_decode_error(const char* encoding, PyObject* object, std::size_t start, std::size_t end,
                             const char* reason);
// `__name__` of the type, or "an unknown type".
std::string bare_type_name(PyObject* obj);
// `__qualname__` of the type, or "object".
std::string type_qualname(PyObject* obj);

}  // namespace krel::bindings
