// Grounding: claim containment (exact or fuzzy), coverage, sentence
// grounding and highlight snippets.
#include "py/_borrow.h"
#include "rank/claim_grounding.h"
#include "rank/grounding.h"

namespace krel::bindings {
namespace {

// Gives Python four checks of text against text: claim containment, token coverage, sentence
// scoring and highlighted snippets. Every body validates its options first, runs its core with the
// interpreter lock released, and then converts the answer. Sentence scoring and highlighting share
// grounding_dict, so their results have one shape and differ in the key of the list. Only the
// fuzzy containment check takes a deadline and can fail by running out of time.
const py::Signature k_is_grounded{"is_grounded",
                                  nullptr,
                                  {"claim", "source"},
                                  2,
                                  {{"fuzzy", false}, {"threshold", false}, {"deadline_ms", false}}};
// The source comes first here but second in is_grounded; both are plain texts, so swapping them
// raises no error and just changes the answer.
const py::Signature k_grounding_coverage{"grounding_coverage", nullptr, {"source", "text"}, 2};
const py::Signature k_ground_sentences{"ground_sentences", nullptr, {"text", "query"}, 2, {{"max_chars", false}}};
const py::Signature k_highlight{
    "highlight", nullptr, {"query", "text"}, 2, {{"max_snippets", false}, {"max_chars", false}}};

// The interpreter's unsigned 64-bit conversion (int, bool, __index__).
Result<std::uint64_t> unsigned_arg(const Args& args, std::size_t i) {
  // PyNumber_Index turns True into 1 and refuses a float such as 2.0 instead of truncating it.
  Ref index = Ref::steal(PyNumber_Index(args[i]));
  if (!index) return std::unexpected(args.noted(i, Failure::pending()));
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  // All ones is both the error marker and the valid value 18446744073709551615, so only a pending
  // exception tells them apart. Negative numbers end up here with an OverflowError.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred())
    return std::unexpected(args.noted(i, Failure::pending()));
  return v;
}

Answer is_grounded_body(const Args& args) {
  PY_TRY(claim, args.text(0));
  PY_TRY(source, args.text(1));
  PY_TRY(fuzzy, args.flag_or(2, false));
  PY_TRY(threshold, args.f64_or(3, 0.85));
  PY_TRY(deadline, convert_deadline(args, 4));
  // Checked before the branch, so a bad threshold is refused even when fuzzy is off and it would
  // go unused.
  if (auto bad = check_unit_interval("threshold", threshold, false)) return std::unexpected(std::move(*bad));
  if (!fuzzy) {
    // The exact search takes no deadline, so one is refused here instead of being silently
    // ignored.
    if (deadline) return std::unexpected(py::value_error("deadline_ms is only meaningful when fuzzy=True"));
    bool found;
    {
      py::GilRelease unlocked;
      found = source_contains_claim(claim, source);
    }
    return new_bool(found);
  }
  if (auto bad = check_deadline(deadline)) return std::unexpected(std::move(*bad));
  std::expected<bool, Expiry> r;
  {
    py::GilRelease unlocked;
    r = is_grounded_core(claim, source, threshold, deadline);
  }
  if (!r) return std::unexpected(timeout_failure("is_grounded fuzzy scan", r.error()));
  return new_bool(*r);
}

Answer grounding_coverage_body(const Args& args) {
  PY_TRY(source, args.text(0));
  PY_TRY(text, args.text(1));
  double r;
  {
    py::GilRelease unlocked;
    r = grounding_coverage_core(source, text);
  }
  return owned(PyFloat_FromDouble(r));
}

// Builds {list_key: [{"text", "start", "end", "score"}, ...], "score": overall}, keeping the order
// of g.spans. No spans gives an empty list, and the overall score is still present.
Answer grounding_dict(const GroundingAnswer& g, const char* list_key) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(g.spans.size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < g.spans.size(); ++i) {
    const GroundedSpan& s = g.spans[i];
    PY_TRY(text, new_str(s.text));
    PY_TRY(start, new_uint(s.start));
    PY_TRY(end, new_uint(s.end));
    PY_TRY(score, owned(PyFloat_FromDouble(s.score)));
    Ref d = Ref::steal(PyDict_New());
    // The null test comes first so that no call gets a null dict. PyDict_SetItemString adds its
    // own reference, so the Refs go on to release theirs; PyList_SetItem below takes over the one
    // it gets, hence release().
    if (!d || PyDict_SetItemString(d.get(), "text", text.get()) < 0 ||
        PyDict_SetItemString(d.get(), "start", start.get()) < 0 ||
        PyDict_SetItemString(d.get(), "end", end.get()) < 0 || PyDict_SetItemString(d.get(), "score", score.get()) < 0)
      return std::unexpected(Failure::pending());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), d.release());
  }
  PY_TRY(score, owned(PyFloat_FromDouble(g.score)));
  Ref out = Ref::steal(PyDict_New());
  if (!out || PyDict_SetItemString(out.get(), list_key, list.get()) < 0 ||
      PyDict_SetItemString(out.get(), "score", score.get()) < 0)
    return std::unexpected(Failure::pending());
  return out;
}

Answer ground_sentences_body(const Args& args) {
  PY_TRY(text, args.text(0));
  PY_TRY(query, args.text(1));
  // Stays empty when the option is not given, so the core can tell no limit from a number; an
  // explicit 0 is refused.
  std::optional<std::uint64_t> max_chars;
  if (args.given(2)) {
    PY_TRY(m, unsigned_arg(args, 2));
    if (m == 0) return std::unexpected(py::value_error("max_chars must be positive"));
    max_chars = m;
  }
  GroundingAnswer g;
  {
    py::GilRelease unlocked;
    g = ground_sentences_core(text, query, max_chars);
  }
  return grounding_dict(g, "sentences");
}

Answer highlight_body(const Args& args) {
  PY_TRY(query, args.text(0));
  // Tests just the type, so that a text that is not a str is reported ahead of a bad option. The
  // conversion itself waits until the options have passed.
  if (!PyUnicode_Check(args[1])) return std::unexpected(args.noted(1, py::not_instance(args[1], "str")));
  std::uint64_t max_snippets = 3, max_chars = 400;
  if (args.present(2)) {
    PY_TRY(v, unsigned_arg(args, 2));
    max_snippets = v;
  }
  if (args.present(3)) {
    PY_TRY(v, unsigned_arg(args, 3));
    max_chars = v;
  }
  // Only max_chars has a lower bound here; a max_snippets of 0 goes to the core unchanged.
  if (max_chars == 0) return std::unexpected(py::value_error("max_chars must be positive"));
  PY_TRY(text, args.text(1));
  GroundingAnswer g;
  {
    py::GilRelease unlocked;
    g = highlight_core(query, text, max_snippets, max_chars);
  }
  return grounding_dict(g, "snippets");
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(is_grounded, "is_grounded(claim, source, *, fuzzy=False, threshold=0.85, deadline_ms=None)",
            "Whether the source contains the claim exactly, or (fuzzy) a window close enough."),
    KREL_FASTCALL_DEF(highlight, "highlight(query, text, *, max_snippets=3, max_chars=400)",
            "The best non-overlapping snippets of text for the query, in text order."),
    KREL_FASTCALL_DEF(ground_sentences, "ground_sentences(text, query, *, max_chars=None)",
            "Every sentence of text scored against the query, with the best score."),
    KREL_FASTCALL_DEF(grounding_coverage, "grounding_coverage(source, text)",
            "The fraction of the source's tokens the text covers (ROUGE-W recall)."),
};

}  // namespace

std::span<PyMethodDef> grounding_methods() { return kMethods; }

}  // namespace krel::bindings
