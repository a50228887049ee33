// Token-budget chunking: by a caller's token counter (called back with the
// lock re-taken for each measurement) or by precomputed token spans.
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "py/spans.h"
#include "text/chunking/chunking.h"

namespace krel::bindings {
namespace {

// Splits text into chunks that hold at most max_tokens tokens and returns their spans. The counter
// form measures candidates with a Python callable, the offsets form takes the token positions from
// the caller, and both share the checks on max_tokens, overlap and text size. Packing runs with
// the interpreter lock released; in the counter form call_token_counter takes it back for each
// measurement. A failed measurement comes back from the packer as a BudgetFailure, and
// chunk_to_budget_body turns it into a Python exception once the lock is held again, using the
// ErrorSlot when the counter itself raised.
const py::Signature k_chunk_to_budget{
    "chunk_to_budget", nullptr, {"text", "token_counter"}, 2, {{"max_tokens", true}, {"overlap", false}}};
const py::Signature k_chunk_to_offsets{
    "chunk_to_offsets", nullptr, {"text", "token_offsets"}, 2, {{"max_tokens", true}, {"overlap", false}}};

// The largest size accepted: shared_checks refuses from 2^32 bytes up, and this value, one less,
// is quoted in its message.
constexpr std::uint64_t kMaxTextBytes = 4'294'967'295ull;
constexpr std::size_t kMaxTokenOffsets = 67'108'864;

// The checks both functions share: max_tokens, overlap, the text's size.
Result<std::uint64_t> shared_checks(const Args& a, std::string_view text, long long max_tokens) {
  if (max_tokens < 1) return std::unexpected(py::value_error(fmt::format("max_tokens must be >= 1, got {}", max_tokens)));
  std::uint64_t overlap = 0;
  if (a.given(3)) {
    PyObject* o = a[3];
    // The type of overlap decides its meaning: with max_tokens=10, the int 1 is one token, while
    // the float 1.0 is a ratio and out of range. A bool passes as an int, so True means 1.
    if (PyLong_Check(o)) {
      const long long v = PyLong_AsLongLong(o);
      // -1 is both a possible value and the error signal, so only PyErr_Occurred tells them apart;
      // a real -1 goes on to the range check, and an int too big for 64 bits keeps its
      // OverflowError.
      if (v == -1 && PyErr_Occurred()) return std::unexpected(Failure::pending());
      if (v < 0) return std::unexpected(py::value_error(fmt::format("overlap must be >= 0, got {}", v)));
      if (v >= max_tokens)
        return std::unexpected(py::value_error(fmt::format(
            "overlap must be < max_tokens (no forward progress otherwise), got overlap={}, max_tokens={}", v,
            max_tokens)));
      overlap = static_cast<std::uint64_t>(v);
    } else if (PyFloat_Check(o)) {
      const double r = PyFloat_AsDouble(o);
      if (r == -1.0 && PyErr_Occurred()) return std::unexpected(Failure::pending());
      // Written as a negated range so that NaN, for which both comparisons are false, is refused
      // too.
      if (!(r >= 0.0 && r < 1.0))
        return std::unexpected(py::value_error("overlap ratio must be in [0, 1), got " + py::plain_float_text(r)));
      // Rounds down: 0.25 of 10 tokens is 2.5 and gives an overlap of 2, while 0.05 of 10 gives 0.
      overlap = static_cast<std::uint64_t>(std::floor(r * static_cast<double>(max_tokens)));
    } else {
      return std::unexpected(
          py::type_error("overlap must be an int (a token count) or a float (a ratio of max_tokens)"));
    }
  }
  if (text.size() >= (std::uint64_t{1} << 32))
    return std::unexpected(py::value_error(
        fmt::format("text is {} bytes, beyond the {}-byte offset grid token-budget chunking resolves spans through; "
                    "split the text and pack the pieces",
                    text.size(), kMaxTextBytes)));
  return overlap;
}

// The counter's first exception, taken while the lock is held around each
// call and raised again once the packing has returned.
struct ErrorSlot {
  std::mutex mu;
  // These three are owned references once PyErr_Fetch has filled them. The struct has no
  // destructor, so chunk_to_budget_body releases them or hands them to PyErr_Restore.
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  bool set = false;
};

std::string result_type_name(PyObject* result) {
  Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(result)), "__name__"));
  if (name && PyUnicode_Check(name.get())) {
    if (auto v = py::utf8_view_or_clear(name.get())) return std::string(*v);
  }
  PyErr_Clear();
  return "<untyped>";
}

// One measurement: with the lock taken back, the counter is called with the
// candidate's text and its answer checked.
std::expected<std::uint64_t, BudgetFailure> call_token_counter(PyObject* counter, ErrorSlot& slot,
                                                                std::string_view candidate) {
  const PyGILState_STATE gil = PyGILState_Ensure();
  std::expected<std::uint64_t, BudgetFailure> out;
  Ref arg = Ref::steal(PyUnicode_FromStringAndSize(candidate.data(), static_cast<Py_ssize_t>(candidate.size())));
  Ref result;
  // If the candidate could not be made into a str, result stays null too, and the branch below
  // stores that exception as though the counter had raised it.
  if (arg) result = Ref::steal(PyObject_CallFunctionObjArgs(counter, arg.get(), nullptr));
  if (!result) {
    std::lock_guard<std::mutex> lock(slot.mu);
    if (!slot.set) {
      PyErr_Fetch(&slot.type, &slot.value, &slot.traceback);
      slot.set = true;
    } else {
      PyErr_Clear();
    }
    out = std::unexpected(BudgetFailure{BudgetFailure::Kind::CounterRaised, "counter raised"});
  } else if (PyLong_Check(result.get())) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(result.get(), &overflow);
    // Overflow is reported through the flag and not as an exception: a count of 2**63 returns -1
    // with overflow set to 1.
    if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      out = std::unexpected(BudgetFailure{BudgetFailure::Kind::Value,
                                          "token_counter returned an unreasonably large value (it must fit a "
                                          "64-bit integer)"});
    } else if (v < 0) {
      out = std::unexpected(
          BudgetFailure{BudgetFailure::Kind::Value, fmt::format("token_counter returned a negative count ({})", v)});
    } else {
      out = static_cast<std::uint64_t>(v);
    }
  } else {
    out = std::unexpected(BudgetFailure{BudgetFailure::Kind::Type,
                                        "token_counter must return an int, not " + result_type_name(result.get())});
  }
  // Both references must go while the lock is still held; left to their destructors, they would be
  // dropped after PyGILState_Release. An early return above would also skip that release.
  result = Ref();
  arg = Ref();
  PyGILState_Release(gil);
  return out;
}

Answer chunk_to_budget_body(const Args& a) {
  PY_TRY(text, a.text(0));
  PyObject* counter = a[1];
  PY_TRY(max_tokens, a.i64(2));
  PY_TRY(overlap, shared_checks(a, text, max_tokens));
  if (!PyCallable_Check(counter))
    return std::unexpected(
        py::type_error("token_counter must be callable (it is called with one candidate chunk's text at a time)"));
  Ref keep = Ref::borrow(counter);
  ErrorSlot slot;
  std::expected<SpanList, BudgetFailure> spans;
  {
    py::GilRelease unlocked;
    const TokenMeasure measure = [&](std::string_view s) { return call_token_counter(counter, slot, s); };
    spans = pack_token_budget(text, static_cast<std::uint64_t>(max_tokens), overlap, measure);
  }
  if (spans) {
    Py_XDECREF(slot.type);
    Py_XDECREF(slot.value);
    Py_XDECREF(slot.traceback);
    return spans_to_list(*spans);
  }
  switch (spans.error().kind) {
    case BudgetFailure::Kind::CounterRaised:
      if (slot.set && slot.type) {
        // PyErr_Restore takes over the three references, so they are not released here, and the
        // caller sees the counter's own exception with its traceback.
        PyErr_Restore(slot.type, slot.value, slot.traceback);
        return std::unexpected(Failure::pending());
      }
      return std::unexpected(py::value_error("token_counter raised (the original exception was lost)"));
    case BudgetFailure::Kind::Type:
      return std::unexpected(py::type_error(spans.error().message));
    default:
      return std::unexpected(py::value_error(spans.error().message));
  }
}

Answer chunk_to_offsets_body(const Args& a) {
  PY_TRY(text, a.text(0));
  PyObject* offsets = a[1];
  PY_TRY(max_tokens, a.i64(2));
  PY_TRY(overlap, shared_checks(a, text, max_tokens));
  // Offsets count code points, so the bound is the length of the str and not text.size(): "é" is 1
  // here but 2 bytes in text.
  const Py_ssize_t len_cp = PyUnicode_GetLength(a[0]);
  if (len_cp < 0) return std::unexpected(Failure::pending());
  const long long n = len_cp;
  static constexpr const char* kPairs = "token_offsets must be a sequence of (start, end) int pairs";
  Ref it = Ref::steal(PyObject_GetIter(offsets));
  if (!it) {
    PyErr_Clear();
    return std::unexpected(py::type_error(kPairs));
  }
  SpanList tokens;
  long long prev_start = 0, prev_end = 0;
  for (std::size_t index = 0;; ++index) {
    if (index >= kMaxTokenOffsets) {
      // Refused before the item is looked at.
      return std::unexpected(
          py::value_error(fmt::format("token_offsets has more than {} entries", kMaxTokenOffsets)));
    }
    Ref item = Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      if (PyErr_Occurred()) {
        PyErr_Clear();
        return std::unexpected(py::value_error(kPairs));
      }
      break;
    }
    long long s = 0, e = 0;
    // Pairs have to be tuples; a list such as [0, 3] is refused.
    bool ok = PyTuple_Check(item.get()) && PyTuple_Size(item.get()) == 2;
    if (ok) {
      PyObject* ps = PyTuple_GetItem(item.get(), 0);
      PyObject* pe = PyTuple_GetItem(item.get(), 1);
      ok = PyLong_Check(ps) && PyLong_Check(pe);
      if (ok) {
        s = PyLong_AsLongLong(ps);
        if (s == -1 && PyErr_Occurred()) ok = false;
      }
      if (ok) {
        e = PyLong_AsLongLong(pe);
        if (e == -1 && PyErr_Occurred()) ok = false;
      }
    }
    if (!ok) {
      PyErr_Clear();
      return std::unexpected(py::value_error(std::string(kPairs) + ", one per token"));
    }
    // Empty spans are refused as well: for a text of 5 code points (4, 5) is accepted and (5, 5)
    // is not.
    if (!(0 <= s && s < e && e <= n))
      return std::unexpected(py::value_error(fmt::format(
          "token_offsets entry ({}, {}) is out of bounds: each must satisfy 0 <= start < end <= {}", s, e, n)));
    // Gaps and touching spans are fine: after (0, 3), the entry (3, 5) is accepted and (2, 5) is
    // refused. Comparing with the previous entry alone is enough, since the entries accepted so
    // far are already in order.
    if (!tokens.empty() && s < prev_end)
      return std::unexpected(py::value_error(
          fmt::format("token_offsets must be sorted and non-overlapping: ({}, {}) is followed by ({}, {})",
                      prev_start, prev_end, s, e)));
    tokens.emplace_back(static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(e));
    prev_start = s;
    prev_end = e;
  }
  SpanList spans;
  {
    py::GilRelease unlocked;
    spans = pack_token_offsets(text, tokens, static_cast<std::uint64_t>(max_tokens), overlap);
  }
  return spans_to_list(spans);
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(chunk_to_budget, "chunk_to_budget(text, token_counter, *, max_tokens, overlap=0)",
                      "Chunks of whole sentences measuring at most max_tokens by token_counter."),
    KREL_FASTCALL_DEF(chunk_to_offsets, "chunk_to_offsets(text, token_offsets, *, max_tokens, overlap=0)",
                      "Chunks holding at most max_tokens of the given (start, end) token spans."),
};

}  // namespace

std::span<PyMethodDef> chunk_budget_methods() { return kMethods; }

}  // namespace krel::bindings
