// find_patterns, find_patterns_iter, count_matches, replace_many and
// replace_many_masked: leftmost-longest multi-pattern search and
// replacement, the automaton built per call.
#include "py/patterns.h"

#include "platform/utf8.h"

namespace krel::bindings {

// Searches text for many patterns at once, or replaces what matches, and hands the result to
// Python as a list, an iterator, a count or a string. The bodies check and borrow their Python
// arguments under the interpreter lock, run a core without it, and raise ValueError from the
// message a core returns. An empty pattern list or dict is answered without a core, but after the
// other arguments have been checked. Replacements that change nothing return the caller's own
// object. The helpers before the unnamed namespace are shared through the header.
Answer matches_to_list(const std::vector<PatternMatch>& matches) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(matches.size())));
  if (!list) return std::unexpected(Failure::pending());
  // Pattern indices repeat: one int object per index seen.
  std::vector<Ref> index_objects;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const PatternMatch& m = matches[i];
    // The cache grows to the highest index met so far: a first match with index 4 makes five slots
    // and fills just the last. Resizing may move the elements, so the reference below is taken
    // afterwards.
    if (m.index >= index_objects.size()) index_objects.resize(m.index + 1);
    Ref& index = index_objects[m.index];
    if (!index) {
      index = Ref::steal(PyLong_FromUnsignedLongLong(m.index));
      if (!index) return std::unexpected(Failure::pending());
    }
    PyObject* t = PyTuple_New(3);
    if (!t) return std::unexpected(Failure::pending());
    // The list owns the tuple from here on, so the later error returns free it along with the
    // list.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), t);
    PyObject* start = PyLong_FromUnsignedLongLong(m.start);
    // The second int is made just when the first succeeded, so one null test covers both. start
    // may be null in that branch, which Py_XDECREF accepts.
    PyObject* end = start ? PyLong_FromUnsignedLongLong(m.end) : nullptr;
    if (!end) {
      Py_XDECREF(start);
      return std::unexpected(Failure::pending());
    }
    PyTuple_SetItem(t, 0, start);
    PyTuple_SetItem(t, 1, end);
    // PyTuple_SetItem consumes a reference, so the cached int needs a new one for each tuple.
    PyTuple_SetItem(t, 2, Py_NewRef(index.get()));
  }
  return list;
}

// The search is already complete at this point; the matches are copied as plain numbers, and no
// tuple is built here.
Answer matches_to_iter(IterClass& cls, const std::vector<PatternMatch>& matches, PyObject* source) {
  std::vector<IterItem<3>> items;
  items.reserve(matches.size());
  for (const PatternMatch& m : matches) items.push_back({m.start, m.end, m.index});
  return EagerIter<3>::create(cls, std::move(items), source);
}

std::optional<Failure> require_str(const Args& a, std::size_t i) {
  // PyUnicode_Check also accepts subclasses of str.
  if (PyUnicode_Check(a[i])) return std::nullopt;
  return a.noted(i, py::not_instance(a[i], "str"));
}

Result<std::string_view> view_of(PyObject* str) {
  auto v = py::utf8_view(str);
  if (!v) return std::unexpected(Failure::pending());
  return *v;
}

Result<std::string_view> mask_argument(const Args& a, std::size_t i) {
  if (!a.present(i)) return std::string_view("*");
  return a.text(i);
}

// The first UTF-8 sequence must span the whole string. A two-byte letter such as "é" passes with
// length 2 of 2, "ab" fails with 1 of 2, and an empty mask is refused before any byte is read.
Result<char32_t> mask_code_point(std::string_view mask) {
  if (!mask.empty()) {
    const auto seq = platform::utf8::sequence_at(reinterpret_cast<const unsigned char*>(mask.data()), mask.size());
    if (seq.length == mask.size()) {
      std::size_t pos = 0;
      return platform::utf8::next_code_point(mask, pos);
    }
  }
  return std::unexpected(py::value_error("mask must be exactly one character (the length arithmetic requires it)"));
}

namespace {

// Slot order differs between the groups: the search functions take patterns at 0 and text at 1,
// the replacing ones take text at 0 and the dict at 1.
const py::Signature k_find_patterns{"find_patterns", nullptr, {"patterns", "text"}, 2};
const py::Signature k_find_patterns_iter{"find_patterns_iter", nullptr, {"patterns", "text"}, 2};
const py::Signature k_count_matches{"count_matches", nullptr, {"patterns", "text"}, 2};
const py::Signature k_replace_many{"replace_many", nullptr, {"text", "replacements"}, 2};
const py::Signature k_replace_many_masked{"replace_many_masked", nullptr, {"text", "replacements", "mask"}, 2};

IterClass kFindPatternsIter{"_krel.FindPatternsIter",
                            "Streaming twin of find_patterns(): yields the same (start, end, pattern_index) "
                            "triples one at a time."};

// A null cls asks for a list, otherwise the matches go to an iterator of that class. The two forms
// differ in how the text argument is read and reported, and share the search itself.
Answer find_common(const Args& a, IterClass* cls) {
  PY_TRY(list, a.list(0));
  std::string_view text;
  if (cls) {
    if (auto bad = require_str(a, 1)) return std::unexpected(std::move(*bad));
    PY_TRY(view, view_of(a[1]));
    text = view;
  } else {
    PY_TRY(view, a.text(1));
    text = view;
  }
  // Comes after the text has been read, so a wrong text argument raises even when there are no
  // patterns.
  if (PyList_Size(list) == 0) return cls ? matches_to_iter(*cls, {}, a[1]) : matches_to_list({});
  PY_TRY(patterns, borrow_patterns(list, false));
  // A core reports failure as a plain string, so no Python exception has to be created while the
  // lock is released.
  std::expected<std::vector<PatternMatch>, std::string> found;
  {
    py::GilRelease unlocked;
    found = find_patterns_core(patterns.views, text);
  }
  if (!found) return std::unexpected(py::value_error(found.error()));
  return cls ? matches_to_iter(*cls, *found, a[1]) : matches_to_list(*found);
}

Answer find_patterns_body(const Args& a) { return find_common(a, nullptr); }
Answer find_patterns_iter_body(const Args& a) { return find_common(a, &kFindPatternsIter); }

// Follows find_common's steps with a core that returns just a number, so no match tuples are made.
Answer count_matches_body(const Args& a) {
  PY_TRY(list, a.list(0));
  PY_TRY(text, a.text(1));
  if (PyList_Size(list) == 0) return new_uint(0);
  PY_TRY(patterns, borrow_patterns(list, false));
  std::expected<std::size_t, std::string> n;
  {
    py::GilRelease unlocked;
    n = count_matches_core(patterns.views, text);
  }
  if (!n) return std::unexpected(py::value_error(n.error()));
  return new_uint(*n);
}

// Both argument types are checked before the UTF-8 view is taken, so a dict of the wrong type is
// reported ahead of text that cannot be encoded.
Answer replace_many_body(const Args& a) {
  if (auto bad = require_str(a, 0)) return std::unexpected(std::move(*bad));
  PY_TRY(dict, a.dict(1));
  PY_TRY(text, view_of(a[0]));
  if (PyDict_Size(dict) == 0) return Ref::borrow(a[0]);
  PY_TRY(pairs, borrow_replacements(dict));
  std::expected<ReplaceOutcome, std::string> r;
  {
    py::GilRelease unlocked;
    r = replace_many_oneshot(pairs.pairs, text);
  }
  if (!r) return std::unexpected(py::value_error(r.error()));
  // Kinds other than the two named are refusals, and replace_refusal_message turns them into the
  // error text.
  switch (r->kind) {
    case ReplaceOutcome::unchanged: return Ref::borrow(a[0]);
    case ReplaceOutcome::replaced: return new_str(r->text);
    default: return std::unexpected(py::value_error(replace_refusal_message(*r)));
  }
}

Answer replace_many_masked_body(const Args& a) {
  if (auto bad = require_str(a, 0)) return std::unexpected(std::move(*bad));
  PY_TRY(dict, a.dict(1));
  PY_TRY(mask, mask_argument(a, 2));
  PY_TRY(text, view_of(a[0]));
  // The mask is checked ahead of the empty-dict shortcut, so mask="ab" raises even with no
  // replacements.
  PY_TRY(mask_cp, mask_code_point(mask));
  if (PyDict_Size(dict) == 0) return Ref::borrow(a[0]);
  PY_TRY(pairs, borrow_replacements(dict));
  std::expected<TextResult, std::string> r;
  {
    py::GilRelease unlocked;
    r = replace_masked_oneshot(pairs.pairs, mask_cp, text);
  }
  // There are two layers: the outer one holds a core error, and an empty inner value means the
  // input object is returned as it is.
  if (!r) return std::unexpected(py::value_error(r.error()));
  if (!*r) return Ref::borrow(a[0]);
  return new_str(**r);
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(find_patterns, "find_patterns(patterns, text)",
                      "Leftmost-longest, non-overlapping matches of the patterns as (start, end, pattern_index) "
                      "triples in code points."),
    KREL_FASTCALL_DEF(find_patterns_iter, "find_patterns_iter(patterns, text)",
                      "The matches of find_patterns() from an iterator."),
    KREL_FASTCALL_DEF(count_matches, "count_matches(patterns, text)", "The number of matches of find_patterns()."),
    KREL_FASTCALL_DEF(replace_many, "replace_many(text, replacements)",
                      "Every match of a key of the dict replaced by its value, in one pass; replaced text is not "
                      "scanned again."),
    KREL_FASTCALL_DEF(replace_many_masked, "replace_many_masked(text, replacements, mask=\"*\")",
                      "Every match replaced by its value cut or padded with the mask to the match's length in "
                      "characters."),
};

}  // namespace

// The table has no null end entry; its length travels in the span.
std::span<PyMethodDef> pattern_methods() { return kMethods; }

}  // namespace krel::bindings
