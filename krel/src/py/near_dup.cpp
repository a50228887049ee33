// SimHash fingerprints and distances, shingle similarities, and greedy
// near-duplicate removal.
#include <fmt/format.h>

#include "platform/debug_text.h"
#include "py/_borrow.h"
#include "rank/minhash.h"
#include "rank/near_dup.h"

namespace krel::bindings {
namespace {

// Turns Python arguments into calls of the ranking cores and their results back into Python
// objects. Each body reads its slots through Args while it holds the interpreter lock, and a bad
// argument becomes a Python exception before any core runs. The cores then work inside an inner
// block with the lock released, and the result objects are built once that block has ended.
// simhash_distance needs no core and keeps the lock throughout. Keyword options take the slots
// after the positional ones, so width is slot 2, while threshold and method are slots 1 and 2.
const py::Signature k_simhash64{"simhash64", nullptr, {"text"}, 1};
const py::Signature k_simhash128{"simhash128", nullptr, {"text"}, 1};
const py::Signature k_simhash_distance{"simhash_distance", nullptr, {"a", "b"}, 2};
const py::Signature k_shingle_jaccard{"shingle_jaccard", nullptr, {"a", "b"}, 2, {{"width", false}}};
const py::Signature k_shingle_dice{"shingle_dice", nullptr, {"a", "b"}, 2, {{"width", false}}};
const py::Signature k_dedup_near_dup{"dedup_near_dup", nullptr, {"texts"}, 1, {{"threshold", false}, {"method", false}}};

// Builds the int from two 64-bit halves with Python's own shift and or. For v = 2^64 + 5 the
// halves are hi = 1 and lo = 5, and (1 << 64) | 5 gives 18446744073709551621.
Answer u128_to_int(unsigned __int128 v) {
  PY_TRY(hi, owned(PyLong_FromUnsignedLongLong(static_cast<std::uint64_t>(v >> 64))));
  PY_TRY(lo, owned(PyLong_FromUnsignedLongLong(static_cast<std::uint64_t>(v))));
  PY_TRY(shift, owned(PyLong_FromLong(64)));
  PY_TRY(high, owned(PyNumber_Lshift(hi.get(), shift.get())));
  return owned(PyNumber_Or(high.get(), lo.get()));
}

Answer simhash64_body(const Args& args) {
  PY_TRY(text, args.text(0));
  std::uint64_t h;
  {
    // The inner block ends the release before new_uint, because creating a Python object needs the
    // lock.
    py::GilRelease unlocked;
    h = simhash64_core(text);
  }
  return new_uint(h);
}

Answer simhash128_body(const Args& args) {
  PY_TRY(text, args.text(0));
  unsigned __int128 h;
  {
    py::GilRelease unlocked;
    h = simhash128_core(text);
  }
  return u128_to_int(h);
}

// A fingerprint argument: a strict int in [0, 2^128).
Result<unsigned __int128> simhash_value(const Args& args, std::size_t i) {
  PY_TRY(v, args.strict_int(i));
  PY_TRY(zero, owned(PyLong_FromLong(0)));
  // The comparison answers -1 on error, 0 or 1, so the error test has to come before the truth
  // test.
  const int negative = PyObject_RichCompareBool(v.get(), zero.get(), Py_LT);
  if (negative < 0) return std::unexpected(Failure::pending());
  if (negative)
    return std::unexpected(
        py::value_error(fmt::format("{} must be a non-negative int: simhash fingerprints are unsigned", args.name(i))));
  PY_TRY(s64, owned(PyLong_FromLong(64)));
  PY_TRY(s128, owned(PyLong_FromLong(128)));
  // Shifting by 128 leaves something just when v is at least 2^128: 2^128 gives 1 and is refused,
  // 2^128 - 1 gives 0 and passes. The sign test must come first, since -1 >> 128 is still -1 and
  // would be reported as too big.
  PY_TRY(over, owned(PyNumber_Rshift(v.get(), s128.get())));
  if (PyObject_IsTrue(over.get())) return std::unexpected(py::overflow_error("int too big to convert"));
  PY_TRY(high, owned(PyNumber_Rshift(v.get(), s64.get())));
  // The mask conversion keeps the low 64 bits and raises no overflow, so v needs no trimming. Its
  // error value is also a valid half, which is why the pending exception is tested separately.
  const std::uint64_t lo = PyLong_AsUnsignedLongLongMask(v.get());
  const std::uint64_t hi = PyLong_AsUnsignedLongLongMask(high.get());
  if (PyErr_Occurred()) return std::unexpected(Failure::pending());
  return (static_cast<unsigned __int128>(hi) << 64) | lo;
}

Answer simhash_distance_body(const Args& args) {
  PY_TRY(a, simhash_value(args, 0));
  PY_TRY(b, simhash_value(args, 1));
  // Width is judged by value alone: a nonzero upper half counts as 128 bits, anything below 2^64
  // as 64 bits.
  if ((a >> 64 != 0) != (b >> 64 != 0))
    return std::unexpected(py::value_error(
        "a and b must be simhash values of the same width: one argument is a 128-bit simhash (>= 2**64) and the "
        "other fits in 64 bits \xE2\x80\x94 compare values from the same spelling (both simhash64 or both "
        "simhash128)"));
  const unsigned __int128 x = a ^ b;
  // The builtin counts 64 bits at a time, so the halves are counted apart and added. For 5 and 6
  // the xor is 3, giving a distance of 2.
  return new_uint(static_cast<unsigned long long>(__builtin_popcountll(static_cast<std::uint64_t>(x)) +
                                                  __builtin_popcountll(static_cast<std::uint64_t>(x >> 64))));
}

// The core is a template argument, so both similarities share one set of checks and differ just in
// the function called at the end.
template <double (*Core)(std::string_view, std::string_view, std::uint64_t)>
Answer shingle_body(const Args& args) {
  PY_TRY(a, args.text(0));
  PY_TRY(b, args.text(1));
  long long width = 3;
  if (args.present(2)) {
    PY_TRY(w, args.strict_int(2));
    const long long v = PyLong_AsLongLong(w.get());
    // -1 is both a legal conversion result and the error mark. A real width of -1 passes here and
    // is refused by the range check below.
    if (v == -1 && PyErr_Occurred()) return std::unexpected(args.noted(2, Failure::pending()));
    width = v;
  }
  // This has to precede the cast to unsigned, which would turn -1 into 2^64 - 1.
  if (width < 1) return std::unexpected(py::value_error(fmt::format("width must be at least 1, not {}", width)));
  const auto w = static_cast<std::uint64_t>(width);
  // Both texts are checked against the budget before the lock is released, since a refusal raises
  // a Python exception.
  for (std::string_view t : {a, b})
    if (auto refusal = check_shingle_sweep_budget(t, w, "width")) return std::unexpected(py::value_error(*refusal));
  double r;
  {
    py::GilRelease unlocked;
    r = Core(a, b, w);
  }
  return owned(PyFloat_FromDouble(r));
}

Answer dedup_near_dup_body(const Args& args) {
  auto texts = extract_name_list("dedup_near_dup", "texts", args[0]);
  if (!texts) return std::unexpected(args.noted(0, std::move(texts.error())));
  PY_TRY(threshold, args.f64_or(1, 0.9));
  PY_TRY(method_name, args.text_or(2, "simhash"));
  if (auto bad = check_unit_interval("threshold", threshold, true)) return std::unexpected(std::move(*bad));
  // Left unset here; each branch below either assigns it or returns. Names are compared exactly,
  // so "SimHash" is refused.
  DedupMethod method;
  if (method_name == "simhash") method = DedupMethod::SimHash;
  else if (method_name == "shingle") method = DedupMethod::Shingle;
  else if (method_name == "minhash") method = DedupMethod::MinHash;
  else
    return std::unexpected(py::value_error("unrecognized method " + platform::debug_quoted(method_name) +
                                           "; valid choices are: simhash, shingle, minhash"));
  DedupResult r;
  {
    py::GilRelease unlocked;
    r = dedup_near_dup_core(*texts, threshold, method);
  }
  PY_TRY(kept, new_uint_list(r.kept));
  PY_TRY(dropped, new_uint_list(r.dropped));
  // The slots start out null and are filled in order. If a group fails to convert, dropping the
  // list frees those already stored.
  Ref groups = Ref::steal(PyList_New(static_cast<Py_ssize_t>(r.groups.size())));
  if (!groups) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < r.groups.size(); ++i) {
    PY_TRY(g, new_uint_list(r.groups[i]));
    // PyList_SetItem takes over the reference, hence release().
    PyList_SetItem(groups.get(), static_cast<Py_ssize_t>(i), g.release());
  }
  Ref dict = Ref::steal(PyDict_New());
  // The null test comes first, so a failed PyDict_New stops the chain. Unlike the list call,
  // PyDict_SetItemString takes its own reference, and the local Refs still drop theirs.
  if (!dict || PyDict_SetItemString(dict.get(), "kept", kept.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "dropped", dropped.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "groups", groups.get()) < 0)
    return std::unexpected(Failure::pending());
  return dict;
}

Answer shingle_jaccard_body(const Args& a) { return shingle_body<shingle_jaccard_core>(a); }
Answer shingle_dice_body(const Args& a) { return shingle_body<shingle_dice_core>(a); }

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(simhash64, "simhash64(text)",
                      "64-bit SimHash of the word segments (FNV-1a votes)."),
    KREL_FASTCALL_DEF(simhash128, "simhash128(text)",
                      "128-bit SimHash of the word segments (FNV-1a votes)."),
    KREL_FASTCALL_DEF(simhash_distance, "simhash_distance(a, b)",
                      "Number of differing bits of two fingerprints of the same width."),
    KREL_FASTCALL_DEF(shingle_jaccard, "shingle_jaccard(a, b, *, width=3)",
                      "Jaccard index of the two texts' sets of width-token shingles."),
    KREL_FASTCALL_DEF(shingle_dice, "shingle_dice(a, b, *, width=3)",
                      "Dice coefficient of the two texts' sets of width-token shingles."),
    KREL_FASTCALL_DEF(dedup_near_dup, "dedup_near_dup(texts, *, threshold=0.9, method=\"simhash\")",
                      "Greedy near-duplicate removal: {\"kept\", \"dropped\", \"groups\"} of indices."),
};

}  // namespace

// The span carries the table's length, and the table has no null entry at its end. Code that needs
// a terminated array has to add one.
std::span<PyMethodDef> near_dup_methods() { return kMethods; }

}  // namespace krel::bindings
