// Fuzzy matching: edit distance, Jaro, Jaro-Winkler and close matches,
// each under an optional deadline.
#include "py/_borrow.h"
#include "rank/fuzzy.h"

namespace krel::bindings {
namespace {

// Offers Python the edit distance, two Jaro metrics and a close-match search. The pairwise metrics
// convert two texts and a deadline, then score them through run_unlocked_unless_small, which keeps
// the interpreter lock for short input. The close-match search always releases the lock and works
// on a snapshot of the list, getting back positions that are mapped to the original objects. An
// expired deadline comes back as an error value and becomes a Python failure under the lock.
constexpr const char* kFuzzyScope = "fuzzy metric";

const py::Signature k_levenshtein{"levenshtein", nullptr, {"a", "b"}, 2, {{"deadline_ms", false}}};
const py::Signature k_jaro{"jaro", nullptr, {"a", "b"}, 2, {{"deadline_ms", false}}};
const py::Signature k_jaro_winkler{"jaro_winkler", nullptr, {"a", "b"}, 2, {{"deadline_ms", false}}};
const py::Signature k_get_close_matches{
    "get_close_matches", nullptr, {"word", "possibilities", "n", "cutoff"}, 2, {{"deadline_ms", false}}};

// Operands this small cost less to score than to hand the interpreter lock
// to another thread and back.
constexpr std::size_t kHoldLockBytes = 256;

template <typename F>
auto run_unlocked_unless_small(std::size_t bytes, F&& f) {
  // The limit is inclusive and counts bytes of both operands together: 128 + 128 is scored under
  // the lock, 128 + 129 releases it. f runs either way, so it must not use the Python API.
  if (bytes <= kHoldLockBytes) return f();
  py::GilRelease unlocked;
  return f();
}

Answer float_answer(double v) {
  Ref r = Ref::steal(PyFloat_FromDouble(v));
  if (!r) return std::unexpected(Failure::pending());
  return r;
}

Answer levenshtein_body(const Args& args) {
  PY_TRY(a, args.text(0));
  PY_TRY(b, args.text(1));
  PY_TRY(deadline, convert_deadline(args, 2));
  if (auto bad = check_deadline(deadline)) return std::unexpected(std::move(*bad));
  // Capturing by reference is fine because the lambda is run before this statement ends.
  const auto r = run_unlocked_unless_small(a.size() + b.size(), [&] { return levenshtein_with_deadline(a, b, deadline); });
  if (!r) return std::unexpected(timeout_failure(kFuzzyScope, r.error()));
  return new_uint(*r);
}

template <bool Winkler>
Answer jaro_family_body(const Args& args) {
  PY_TRY(a, args.text(0));
  PY_TRY(b, args.text(1));
  PY_TRY(deadline, convert_deadline(args, 2));
  if (auto bad = check_deadline(deadline)) return std::unexpected(std::move(*bad));
  const auto r = run_unlocked_unless_small(a.size() + b.size(), [&] {
    const Deadline dl(deadline);
    // Winkler is a template constant, so each instantiation calls just one of the two metrics.
    return Winkler ? jaro_winkler_with_deadline(a, b, dl) : jaro_with_deadline(a, b, dl);
  });
  if (!r) return std::unexpected(timeout_failure(kFuzzyScope, r.error()));
  return float_answer(*r);
}

Answer get_close_matches_body(const Args& args) {
  PY_TRY(word, args.text(0));
  PY_TRY(list, args.list(1));
  PY_TRY(n, args.i64_or(2, 3));
  // These defaults, 3 and 0.6, are repeated in the signature text of the method table and have to
  // change together with it.
  PY_TRY(cutoff, args.f64_or(3, 0.6));
  PY_TRY(deadline, convert_deadline(args, 4));
  // Must come before the cast to an unsigned type below, where -1 would turn into
  // 18446744073709551615 wanted matches.
  if (n < 1) return std::unexpected(py::value_error("n must be > 0: " + std::to_string(n)));
  if (auto bad = check_unit_interval("cutoff", cutoff, true)) return std::unexpected(std::move(*bad));
  if (auto bad = check_deadline(deadline)) return std::unexpected(std::move(*bad));
  // A snapshot of the list: its items stay alive and are what we return.
  PY_TRY(items, borrow_patterns(list, true));
  std::expected<std::vector<std::size_t>, Expiry> r;
  {
    py::GilRelease unlocked;
    r = close_matches_core(word, items.views, static_cast<std::uint64_t>(n), cutoff, deadline);
  }
  if (!r) return std::unexpected(timeout_failure("diff_opcodes", r.error()));
  Ref out = Ref::steal(PyList_New(static_cast<Py_ssize_t>(r->size())));
  if (!out) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < r->size(); ++i) {
    // The core returns positions in items.views, read here from items.refs at the same index, not
    // from the caller's list, which another thread may have changed meanwhile. Positions {4, 0}
    // give [item 4, item 0]. PyList_GetItem only lends its reference while PyList_SetItem takes
    // one over, hence Py_NewRef.
    PyObject* item = PyList_GetItem(items.refs.get(), static_cast<Py_ssize_t>((*r)[i]));
    PyList_SetItem(out.get(), static_cast<Py_ssize_t>(i), Py_NewRef(item));
  }
  return out;
}

Answer jaro_body(const Args& a) { return jaro_family_body<false>(a); }
Answer jaro_winkler_body(const Args& a) { return jaro_family_body<true>(a); }

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(levenshtein, "levenshtein(a, b, *, deadline_ms=None)",
                      "Unit-cost edit distance in code points. Time grows with the product of the lengths: pass "
                      "deadline_ms for untrusted operands."),
    KREL_FASTCALL_DEF(jaro, "jaro(a, b, *, deadline_ms=None)",
                      "Jaro similarity in [0.0, 1.0]. Pass deadline_ms for untrusted operands."),
    KREL_FASTCALL_DEF(jaro_winkler, "jaro_winkler(a, b, *, deadline_ms=None)",
                      "Jaro similarity with the Winkler common-prefix bonus. Pass deadline_ms for untrusted operands."),
    KREL_FASTCALL_DEF(get_close_matches, "get_close_matches(word, possibilities, n=3, cutoff=0.6, *, deadline_ms=None)",
                      "The candidates (the list's own objects) whose similarity_ratio with word reaches cutoff, best first."),
};

}  // namespace

std::span<PyMethodDef> fuzzy_methods() { return kMethods; }

}  // namespace krel::bindings
