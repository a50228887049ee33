// CompiledPatterns: a pattern list compiled once into a leftmost-longest
// automaton, answering like the module's multi-pattern functions.
#include <fmt/format.h>

#include "py/classes.h"
#include "py/patterns.h"

namespace krel::bindings {
namespace {

using PatternsObject = HandleObject<CompiledPatternSet>;

// Exposes a compiled pattern list to Python as an object that can be searched, counted and used
// for replacement many times. The constructor compiles once and stores the result behind a shared
// handle; the methods then only read it, converting their arguments under the interpreter lock and
// running the automaton without it. Errors found during unlocked work come back as strings and are
// raised after the lock is retaken.
const py::Signature k_new{"__new__", "CompiledPatterns", {"patterns"}, 1};
const py::Signature k_find{"find", "CompiledPatterns", {"text"}, 1};
const py::Signature k_count{"count", "CompiledPatterns", {"text"}, 1};
const py::Signature k_find_iter{"find_iter", "CompiledPatterns", {"text"}, 1};
const py::Signature k_replace_many{"replace_many", "CompiledPatterns", {"text", "replacements"}, 2};
const py::Signature k_replace_many_masked{
    "replace_many_masked", "CompiledPatterns", {"text", "replacements", "mask"}, 2};

IterClass kCompiledFindIter{"_krel.CompiledFindIter",
                            "Streaming twin of CompiledPatterns.find(): yields the same (start, end, "
                            "pattern_index) triples one at a time."};

Answer new_body(PyTypeObject* type, const Args& a) {
  PY_TRY(list, a.list(0));
  PY_TRY(patterns, borrow_patterns(list, false));
  std::expected<SharedPatternSet, std::string> set;
  {
    py::GilRelease unlocked;
    set = compile_pattern_set(patterns.views);
  }
  if (!set) return std::unexpected(py::value_error(set.error()));
  // Passing type on, and not a fixed class, lets a subclass get instances of its own type.
  return PatternsObject::create(type, std::move(*set));
}

Answer find_body(PyObject* self, const Args& a) {
  PY_TRY(text, a.text(0));
  const SharedPatternSet set = PatternsObject::handle(self);
  std::vector<PatternMatch> found;
  {
    py::GilRelease unlocked;
    found = find_pattern_matches(set->automaton, text);
  }
  return matches_to_list(found);
}

Answer count_body(PyObject* self, const Args& a) {
  PY_TRY(text, a.text(0));
  const SharedPatternSet set = PatternsObject::handle(self);
  std::size_t n;
  {
    py::GilRelease unlocked;
    n = set->automaton.count(text);
  }
  return new_uint(n);
}

Answer find_iter_body(PyObject* self, const Args& a) {
  if (auto bad = require_str(a, 0)) return std::unexpected(std::move(*bad));
  PY_TRY(text, view_of(a[0]));
  const SharedPatternSet set = PatternsObject::handle(self);
  std::vector<PatternMatch> found;
  {
    py::GilRelease unlocked;
    found = find_pattern_matches(set->automaton, text);
  }
  return matches_to_iter(kCompiledFindIter, found, a[0]);
}

Answer replace_many_body(PyObject* self, const Args& a) {
  // The type of text is checked on its own, before its contents are viewed, so that a replacements
  // argument of the wrong type is reported ahead of a text that cannot be viewed.
  if (auto bad = require_str(a, 0)) return std::unexpected(std::move(*bad));
  PY_TRY(dict, a.dict(1));
  PY_TRY(text, view_of(a[0]));
  PY_TRY(pairs, borrow_replacements(dict));
  const SharedPatternSet set = PatternsObject::handle(self);
  // Empty means success, so an error from pair_replacements has to carry some text; with an empty
  // one, r would still say unchanged and the original text would be returned.
  std::string failure;
  ReplaceOutcome r{ReplaceOutcome::unchanged, {}, 0};
  {
    py::GilRelease unlocked;
    auto values = pair_replacements(*set, pairs.pairs);
    if (!values) failure = std::move(values.error());
    else r = replace_many_core(set->automaton, *values, text);
  }
  if (!failure.empty()) return std::unexpected(py::value_error(std::move(failure)));
  switch (r.kind) {
    // Nothing was replaced, so the caller gets the same str object back under a new reference and
    // no copy is made.
    case ReplaceOutcome::unchanged: return Ref::borrow(a[0]);
    case ReplaceOutcome::replaced: return new_str(r.text);
    default: return std::unexpected(py::value_error(replace_refusal_message(r)));
  }
}

Answer replace_many_masked_body(PyObject* self, const Args& a) {
  if (auto bad = require_str(a, 0)) return std::unexpected(std::move(*bad));
  PY_TRY(dict, a.dict(1));
  PY_TRY(mask, mask_argument(a, 2));
  PY_TRY(text, view_of(a[0]));
  PY_TRY(mask_cp, mask_code_point(mask));
  PY_TRY(pairs, borrow_replacements(dict));
  const SharedPatternSet set = PatternsObject::handle(self);
  std::string failure;
  TextResult r;
  {
    py::GilRelease unlocked;
    auto values = pair_replacements(*set, pairs.pairs);
    if (!values) failure = std::move(values.error());
    else r = replace_masked_core(set->automaton, *values, mask_cp, text);
  }
  if (!failure.empty()) return std::unexpected(py::value_error(std::move(failure)));
  // Unlike replace_many_body there is no refusal case: a result without a value means the text is
  // unchanged.
  if (!r) return Ref::borrow(a[0]);
  return new_str(*r);
}

// Python also uses the length for truth tests, so an object with zero patterns would count as
// false.
Py_ssize_t length(PyObject* self) { return static_cast<Py_ssize_t>(PatternsObject::of(self)->data->patterns.size()); }

PyObject* repr(PyObject* self) {
  // Formatting allocates and may throw, and a C++ exception must not cross into the interpreter's
  // C code, hence the guard.
  return py::guard([&]() -> PyObject* {
    const std::string text = fmt::format("CompiledPatterns({} patterns)", PatternsObject::of(self)->data->patterns.size());
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  });
}

// Builds an entry from one name: find gives the string "find", the signature k_find and the body
// find_body, so the three must be named alike. The "--" line ends the part that CPython reads as
// the text signature.
#define KREL_METHOD_DEF(fn, sig, doc)                                                                   \
  {#fn, ::platform::py::as_method(&method_entry<k_##fn, &fn##_body>), METH_FASTCALL | METH_KEYWORDS, \
   sig "\n--\n\n" doc}

// This table ends with a null entry because Py_tp_methods takes a bare pointer with no length.
PyMethodDef kMethods[] = {
    KREL_METHOD_DEF(find, "find($self, text)", "Like find_patterns() over the compiled patterns."),
    KREL_METHOD_DEF(count, "count($self, text)", "Like count_matches() over the compiled patterns."),
    KREL_METHOD_DEF(find_iter, "find_iter($self, text)", "Like find_patterns_iter() over the compiled patterns."),
    KREL_METHOD_DEF(replace_many, "replace_many($self, text, replacements)",
                    "Like replace_many(); the keys must be exactly the compiled patterns."),
    KREL_METHOD_DEF(replace_many_masked, "replace_many_masked($self, text, replacements, mask=\"*\")",
                    "Like replace_many_masked(); the keys must be exactly the compiled patterns."),
    {nullptr, nullptr, 0, nullptr},
};
#undef KREL_METHOD_DEF

// The type is built on the first call, and the static keeps its own reference for the life of the
// process; the caller gets a further one to own.
PyObject* new_type_reference() {
  static PyObject* type = [] {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&constructor_entry<k_new, &new_body>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&PatternsObject::dealloc)},
        {Py_tp_methods, kMethods},
        {Py_sq_length, reinterpret_cast<void*>(&length)},
        {Py_tp_repr, reinterpret_cast<void*>(&repr)},
        {Py_tp_doc, const_cast<char*>("CompiledPatterns(patterns)\n--\n\n"
                                      "A list of literal patterns compiled once into a leftmost-longest automaton; "
                                      "immutable and safe to share between threads.")},
        {0, nullptr},
    };
    return make_handle_type("_krel.CompiledPatterns", sizeof(PatternsObject), slots);
  }();
  return Py_XNewRef(type);
}

// Holds the function and not the type, because a type can only be made once the interpreter is
// running, while this table is set up when the library loads.
const ClassEntry kClasses[] = {{"CompiledPatterns", &new_type_reference}};

}  // namespace

std::span<const ClassEntry> compiled_pattern_classes() { return kClasses; }

}  // namespace krel::bindings
