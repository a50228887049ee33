// MinHash signatures and LSH banding.
#include <cmath>

#include <fmt/format.h>

#include "py/_borrow.h"
#include "rank/limits.h"
#include "rank/lsh.h"
#include "rank/minhash.h"

namespace krel::bindings {
namespace {

// Computes MinHash signatures and the banding figures built on them, with strict integer checks in
// front. Integers pass through strict_i64, and the three banding functions share band_shape, which
// reads bands and rows from two neighbouring slots. lsh_candidates_body copies all signatures into
// C++ vectors through read_signatures and signature_element before it releases the interpreter
// lock, since the core must not touch Python objects. Range checks come before the casts to
// unsigned types.
const py::Signature k_minhash_signature{
    "minhash_signature", nullptr, {"text"}, 1, {{"num_perm", false}, {"shingle_size", false}, {"seed", false}}};
const py::Signature k_lsh_candidates{"lsh_candidates", nullptr, {"signatures"}, 1, {{"bands", true}, {"rows", true}}};
const py::Signature k_lsh_probability{"lsh_probability", nullptr, {"s"}, 1, {{"bands", true}, {"rows", true}}};
const py::Signature k_lsh_threshold{"lsh_threshold", nullptr, {}, 0, {{"bands", true}, {"rows", true}}};

// A strict int read as signed 64-bit (the interpreter's OverflowError past it).
Result<long long> strict_i64(const Args& args, std::size_t i, long long dflt) {
  if (!args.present(i)) return dflt;
  PY_TRY(v, args.strict_int(i));
  const long long n = PyLong_AsLongLong(v.get());
  // -1 is both a legal value and the error return, so only a pending exception tells them apart.
  if (n == -1 && PyErr_Occurred()) return std::unexpected(args.noted(i, Failure::pending()));
  return n;
}

Answer minhash_signature_body(const Args& args) {
  PY_TRY(text, args.text(0));
  PY_TRY(num_perm, strict_i64(args, 1, 128));
  PY_TRY(shingle_size, strict_i64(args, 2, 3));
  std::uint64_t seed = 0;
  if (args.present(3)) {
    PY_TRY(v, args.strict_int(3));
    // The seed wraps modulo 2**64 instead of overflowing: -1 becomes 2**64 - 1, and 2**64 becomes
    // 0. Any return value is therefore legal, and the error indicator alone shows a failure.
    seed = PyLong_AsUnsignedLongLongMask(v.get());
    if (PyErr_Occurred()) return std::unexpected(Failure::pending());
  }
  if (num_perm < 1 || num_perm > 1024)
    return std::unexpected(py::value_error(fmt::format("num_perm must be between 1 and 1024, not {}", num_perm)));
  // Must precede the unsigned cast below, which would turn -1 into 2**64 - 1.
  if (shingle_size < 1)
    return std::unexpected(py::value_error(fmt::format("shingle_size must be at least 1, not {}", shingle_size)));
  const auto k = static_cast<std::uint64_t>(shingle_size);
  // The work limit is tested while the lock is still held and before any hashing, so an oversized
  // request ends at once with a ValueError.
  if (auto refusal = check_shingle_sweep_budget(text, k, "shingle_size"))
    return std::unexpected(py::value_error(*refusal));
  std::vector<std::uint64_t> sig;
  {
    py::GilRelease unlocked;
    sig = compute_minhash_signature(text, static_cast<std::uint64_t>(num_perm), k, seed);
  }
  return new_uint_list(sig);
}

// Values that came out of band_shape, hence both at least 1; the callers cast them to unsigned and
// divide by them on that ground.
struct Shape {
  long long bands, rows;
};

// bands, then rows: strict ints, each at least 1.
Result<Shape> band_shape(const Args& args, std::size_t bands_slot) {
  // The fallback 0 is no usable default: the checks below refuse it. Slot bands_slot + 1 must hold
  // rows, so the two keywords have to stay next to each other in each signature.
  PY_TRY(bands, strict_i64(args, bands_slot, 0));
  PY_TRY(rows, strict_i64(args, bands_slot + 1, 0));
  if (bands < 1) return std::unexpected(py::value_error(fmt::format("bands must be at least 1, not {}", bands)));
  if (rows < 1) return std::unexpected(py::value_error(fmt::format("rows must be at least 1, not {}", rows)));
  return Shape{bands, rows};
}

// One element of signatures[i] as an unsigned 64-bit MinHash value.
Result<std::uint64_t> signature_element(PyObject* item, std::size_t i) {
  // bool is a subclass of int, so this test has to come before PyLong_Check or True would be read
  // as 1.
  if (PyBool_Check(item))
    return std::unexpected(py::type_error(fmt::format("signatures[{}] elements must be ints, not bool", i)));
  Ref v;
  if (PyLong_Check(item)) {
    v = Ref::borrow(item);
  } else {
    // Accepts integer-like objects through __index__. A float has none, so it is refused rather
    // than truncated. The interpreter's own error is replaced by one that names the signature.
    v = Ref::steal(PyNumber_Index(item));
    if (!v) {
      PyErr_Clear();
      return std::unexpected(
          py::type_error(fmt::format("signatures[{}] elements must be ints, not {}", i, type_qualname(item))));
    }
  }
  const unsigned long long x = PyLong_AsUnsignedLongLong(v.get());
  // All bits set is a valid element, 2**64 - 1, as well as the error return; it is refused only
  // when an exception is pending.
  if (!(x == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return x;
  // The conversion raises the same OverflowError for negative and for too large values. It is
  // cleared so that the comparison with zero can run and pick the message: -5 gives the ValueError
  // below, 2**64 the OverflowError at the end.
  PyErr_Clear();
  PY_TRY(zero, owned(PyLong_FromLong(0)));
  const int negative = PyObject_RichCompareBool(v.get(), zero.get(), Py_LT);
  if (negative < 0) return std::unexpected(Failure::pending());
  if (negative)
    return std::unexpected(py::value_error(
        fmt::format("signatures[{}] elements must be non-negative ints: MinHash values are unsigned", i)));
  // The text serves only the message. Converting a very long int to decimal can itself fail, in
  // which case the message shows "?" and the new failure is cleared.
  Ref text = Ref::steal(PyObject_Str(v.get()));
  std::string digits = "?";
  if (text) {
    if (auto s = py::utf8_view_or_clear(text.get())) digits = std::string(*s);
  }
  PyErr_Clear();
  return std::unexpected(py::overflow_error(fmt::format(
      "signatures[{}] element {} is too large for a u64 MinHash value (max 2**64 - 1)", i, digits)));
}

Result<std::vector<std::vector<std::uint64_t>>> read_signatures(PyObject* obj) {
  // A str is itself a sequence, so it gets its own refusal before the general test. The same is
  // done for each item below.
  if (PyUnicode_Check(obj))
    return std::unexpected(py::type_error("signatures must be a sequence of int sequences, not str"));
  PY_TRY(seq, is_sequence_like(obj));
  if (!seq)
    return std::unexpected(
        py::type_error("signatures must be a sequence of int sequences, not " + type_qualname(obj)));
  Ref it = Ref::steal(PyObject_GetIter(obj));
  if (!it) return std::unexpected(Failure::pending());
  std::vector<std::vector<std::uint64_t>> out;
  for (std::size_t i = 0;; ++i) {
    Ref item = Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      // PyIter_Next returns null both at the end and on failure; without this test an exception
      // raised by the iterator would pass for a shorter list.
      if (PyErr_Occurred()) return std::unexpected(Failure::pending());
      break;
    }
    if (PyUnicode_Check(item.get()))
      return std::unexpected(py::type_error(fmt::format("signatures[{}] must be a sequence of ints, not str", i)));
    PY_TRY(item_seq, is_sequence_like(item.get()));
    if (!item_seq)
      return std::unexpected(py::type_error(
          fmt::format("signatures[{}] must be a sequence of ints, not {}", i, type_qualname(item.get()))));
    Ref elems = Ref::steal(PyObject_GetIter(item.get()));
    if (!elems) return std::unexpected(Failure::pending());
    std::vector<std::uint64_t> sig;
    for (;;) {
      Ref e = Ref::steal(PyIter_Next(elems.get()));
      if (!e) {
        if (PyErr_Occurred()) return std::unexpected(Failure::pending());
        break;
      }
      PY_TRY(x, signature_element(e.get(), i));
      sig.push_back(x);
    }
    out.push_back(std::move(sig));
  }
  return out;
}

Answer lsh_candidates_body(const Args& args) {
  PY_TRY(shape, band_shape(args, 1));
  // Two factors below 2**63 give a product below 2**126, so the 128-bit product is exact. 65536 *
  // 65535 = 4294901760 is accepted, while 65536 * 65536 = 2**32 is refused.
  const unsigned __int128 product = static_cast<unsigned __int128>(shape.bands) * static_cast<unsigned __int128>(shape.rows);
  if (product >= (static_cast<unsigned __int128>(1) << 32))
    return std::unexpected(py::value_error(
        fmt::format("bands * rows = {} * {} overflows the signature length contract; use a shape whose product "
                    "fits a signature",
                    shape.bands, shape.rows)));
  const auto length = static_cast<std::uint64_t>(product);
  PY_TRY(signatures, read_signatures(args[0]));
  // With bands=20 and rows=5, each signature needs exactly 100 elements. The first one that
  // differs is named in the error. An empty signatures list passes.
  for (std::size_t i = 0; i < signatures.size(); ++i)
    if (signatures[i].size() != length)
      return std::unexpected(py::value_error(
          fmt::format("signatures[{}] has {} rows, expected bands * rows = {}: every signature must have exactly "
                      "bands * rows elements",
                      i, signatures[i].size(), length)));
  std::expected<std::vector<std::pair<std::uint64_t, std::uint64_t>>, std::string> pairs;
  {
    py::GilRelease unlocked;
    pairs = lsh_band_candidates(signatures, static_cast<std::uint64_t>(shape.bands),
                                static_cast<std::uint64_t>(shape.rows));
  }
  // The core reports a refusal as text, because no Python exception could be raised while the lock
  // was released. It becomes a ValueError here.
  if (!pairs) return std::unexpected(py::value_error(pairs.error()));
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(pairs->size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t k = 0; k < pairs->size(); ++k) {
    PyObject* t = Py_BuildValue("(KK)", static_cast<unsigned long long>((*pairs)[k].first),
                                static_cast<unsigned long long>((*pairs)[k].second));
    if (!t) return std::unexpected(Failure::pending());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(k), t);
  }
  Ref dict = Ref::steal(PyDict_New());
  if (!dict || PyDict_SetItemString(dict.get(), "pairs", list.get()) < 0) return std::unexpected(Failure::pending());
  return dict;
}

Answer lsh_probability_body(const Args& args) {
  PY_TRY(s, args.f64(0));
  // s is checked before the band shape, so a call with both wrong reports s.
  if (auto bad = check_unit_interval("s", s, false)) return std::unexpected(std::move(*bad));
  PY_TRY(shape, band_shape(args, 1));
  return owned(PyFloat_FromDouble(lsh_collision_probability(s, static_cast<std::uint64_t>(shape.bands),
                                                            static_cast<std::uint64_t>(shape.rows))));
}

Answer lsh_threshold_body(const Args& args) {
  PY_TRY(shape, band_shape(args, 0));
  // For bands=20 and rows=5 this is 0.05 to the power 0.2, about 0.549. With bands=1 the result is
  // 1.0 for any rows. band_shape has ruled out a division by zero.
  return owned(PyFloat_FromDouble(
      std::pow(1.0 / static_cast<double>(shape.bands), 1.0 / static_cast<double>(shape.rows))));
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(minhash_signature, "minhash_signature(text, *, num_perm=128, shingle_size=3, seed=0)",
                      "MinHash signature of the text's word shingles (XXH64, SplitMix64 permutations)."),
    KREL_FASTCALL_DEF(lsh_candidates, "lsh_candidates(signatures, *, bands, rows)",
                      "{\"pairs\": [(i, j), ...]}: signatures sharing a band bucket."),
    KREL_FASTCALL_DEF(lsh_probability, "lsh_probability(s, *, bands, rows)",
                      "Probability that signatures of Jaccard similarity s become candidates: 1 - (1 - s^rows)^bands."),
    KREL_FASTCALL_DEF(lsh_threshold, "lsh_threshold(*, bands, rows)",
                      "(1 / bands) ^ (1 / rows): about where the banding curve steps."),
};

}  // namespace

std::span<PyMethodDef> minhash_methods() { return kMethods; }

}  // namespace krel::bindings
