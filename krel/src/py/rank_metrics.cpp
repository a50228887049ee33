// Ranking metrics of one ranking against a relevant set, and reciprocal
// rank fusion. Ids are any hashable objects under Python's own equality;
// a ranking is deduplicated first (each id's first occurrence counts).
#include <cmath>

#include <fmt/format.h>

#include "py/_borrow.h"
#include "rank/rank_fusion.h"

namespace krel::bindings {
namespace {

// Scores one ranking against a set of relevant ids, or fuses several rankings into one. Under the
// interpreter lock the bodies walk the Python lists and reduce the ids to flags, gains or small
// numbers; the arithmetic then runs on those C++ vectors with the lock released. The three metrics
// share walk_distinct, so position i in their vectors means the i-th distinct id. Hashing or
// comparing an id can run Python code that changes the list being read, so the list loops test the
// length again on each turn and hold their own reference to the current item.
const py::Signature k_mrr{"mrr", nullptr, {"ranked", "relevant"}, 2};
const py::Signature k_ndcg_at_k{"ndcg_at_k", nullptr, {"ranked", "relevant"}, 2, {{"k", false}, {"gains", false}}};
const py::Signature k_recall_at_k{"recall_at_k", nullptr, {"ranked", "relevant", "k"}, 3};
const py::Signature k_precision_at_k{"precision_at_k", nullptr, {"ranked", "relevant", "k"}, 3};
const py::Signature k_rank_fuse{"rank_fuse", nullptr, {"ranked_lists"}, 1, {{"k", false}, {"weights", false}}};

std::optional<Failure> check_relevant(PyObject* relevant) {
  // Subclasses of set and frozenset pass too. A list is refused: its length could count an id
  // twice, and the length serves as the number of relevant ids.
  if (PyAnySet_Check(relevant)) return std::nullopt;
  return py::type_error("relevant must be a set (or frozenset) of ids");
}

std::optional<Failure> check_k(long long k) {
  if (k < 1) return py::value_error(fmt::format("k must be >= 1, got {}", k));
  return std::nullopt;
}

// Calls f(id) for each first occurrence of the live list, in order; f
// returns false to stop with an error pending.
template <typename F>
std::optional<Failure> walk_distinct(PyObject* list, F&& f) {
  Ref seen = Ref::steal(PySet_New(nullptr));
  if (!seen) return Failure::pending();
  const Py_ssize_t n0 = PyList_Size(list);
  // n0 keeps a list that grows during the walk from prolonging it, and the second test keeps the
  // index valid if the list shrinks.
  for (Py_ssize_t i = 0; i < n0 && i < PyList_Size(list); ++i) {
    // PyList_GetItem lends its reference, and the list may drop the item while the set calls below
    // run the id's own code.
    Ref id = Ref::borrow(PyList_GetItem(list, i));
    const int known = PySet_Contains(seen.get(), id.get());
    if (known < 0) return Failure::pending();
    if (known) continue;
    if (PySet_Add(seen.get(), id.get()) < 0) return Failure::pending();
    if (auto bad = f(id.get())) return bad;
  }
  return std::nullopt;
}

// Yields one flag per distinct id. For ranked [a, b, a, c] and relevant {b, c} the flags are
// false, true, true.
Result<std::vector<bool>> membership_flags(PyObject* ranked, PyObject* relevant) {
  std::vector<bool> flags;
  auto bad = walk_distinct(ranked, [&](PyObject* id) -> std::optional<Failure> {
    const int in = PySequence_Contains(relevant, id);
    if (in < 0) return Failure::pending();
    flags.push_back(in != 0);
    return std::nullopt;
  });
  if (bad) return std::unexpected(std::move(*bad));
  return flags;
}

// A k beyond the end just counts all flags.
std::uint64_t hits_in_first(const std::vector<bool>& flags, std::uint64_t k) {
  std::uint64_t hits = 0;
  for (std::size_t i = 0; i < flags.size() && i < k; ++i) hits += flags[i];
  return hits;
}

// The first relevant id decides the result: at index 1 it gives 1/2. With no relevant id in the
// ranking r stays 0.
Answer mrr_body(const Args& args) {
  PY_TRY(ranked, args.list(0));
  if (auto bad = check_relevant(args[1])) return std::unexpected(std::move(*bad));
  PY_TRY(flags, membership_flags(ranked, args[1]));
  double r = 0.0;
  {
    py::GilRelease unlocked;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags[i]) {
        r = 1.0 / (static_cast<double>(i) + 1.0);
        break;
      }
    }
  }
  return owned(PyFloat_FromDouble(r));
}

// Recall divides by the size of the relevant set, precision by the positions looked at. With flags
// false, true, true, three relevant ids and k = 2 there is one hit, so recall is 1/3 and precision
// 1/2. With k = 10 both are 2/3, since precision then divides by the three ids present.
template <bool Recall>
Answer at_k_body(const Args& args) {
  PY_TRY(ranked, args.list(0));
  PY_TRY(k, args.i64(2));
  if (auto bad = check_relevant(args[1])) return std::unexpected(std::move(*bad));
  if (auto bad = check_k(k)) return std::unexpected(std::move(*bad));
  PY_TRY(flags, membership_flags(ranked, args[1]));
  Py_ssize_t relevant_count = 0;
  if (Recall) {
    // Read before the lock is released, because a set subclass may define its own length in
    // Python, which can also fail.
    relevant_count = PyObject_Size(args[1]);
    if (relevant_count < 0) return std::unexpected(Failure::pending());
  }
  double r = 0.0;
  {
    py::GilRelease unlocked;
    const auto uk = static_cast<std::uint64_t>(k);
    if (Recall) {
      // An empty relevant set leaves the result at 0 and avoids dividing by zero.
      if (relevant_count > 0)
        r = static_cast<double>(hits_in_first(flags, uk)) / static_cast<double>(relevant_count);
    } else if (!flags.empty()) {
      // m is at least 1, since check_k has refused smaller k and the flags are not empty here.
      const std::uint64_t m = std::min<std::uint64_t>(flags.size(), uk);
      r = static_cast<double>(hits_in_first(flags, m)) / static_cast<double>(m);
    }
  }
  return owned(PyFloat_FromDouble(r));
}

// A gains value: the float protocol, finite and not below zero.
Result<double> gain_value(PyObject* value, PyObject* id) {
  const double g = PyFloat_AsDouble(value);
  // -1.0 is also what a failed conversion returns, so the pending exception decides. A genuine
  // -1.0 goes on to be refused as negative.
  if (g == -1.0 && PyErr_Occurred()) return std::unexpected(Failure::pending());
  if (std::isfinite(g) && g >= 0.0) return g;
  // Prepared before str(id) is tried, because that call can raise or give text without a UTF-8
  // view; the message then falls back to the type name.
  std::string id_text = "<unprintable " + type_qualname(id) + ">";
  Ref s = Ref::steal(PyObject_Str(id));
  if (s) {
    if (auto v = py::utf8_view_or_clear(s.get())) id_text = std::string(*v);
  }
  // A failed str(id) leaves its exception set, and it must not remain beside the ValueError
  // returned next.
  PyErr_Clear();
  return std::unexpected(
      py::value_error(fmt::format("gains values must be finite and >= 0, got {} for {}", py::plain_float_text(g), id_text)));
}

Answer ndcg_at_k_body(const Args& args) {
  PY_TRY(ranked, args.list(0));
  // Stays empty when k is not given, which later means that the whole ranking counts.
  std::optional<long long> k;
  if (args.given(2)) {
    PY_TRY(kv, args.i64(2));
    k = kv;
  }
  PyObject* gains = nullptr;
  if (args.given(3)) {
    PY_TRY(g, args.dict(3));
    gains = g;
  }
  PyObject* relevant = args[1];
  if (auto bad = check_relevant(relevant)) return std::unexpected(std::move(*bad));
  if (k)
    if (auto bad = check_k(*k)) return std::unexpected(std::move(*bad));
  std::vector<double> gain_array;
  // An entry in gains takes precedence over the relevant set. With gains {a: 0.0} and relevant {a,
  // b}, a contributes 0 and b contributes 1.
  auto bad = walk_distinct(ranked, [&](PyObject* id) -> std::optional<Failure> {
    if (gains) {
      PyObject* v = PyDict_GetItemWithError(gains, id);
      if (v) {
        // The dict lends v, and converting it to a float may run Python code that removes the
        // entry, so a reference is held meanwhile.
        Ref hold = Ref::borrow(v);
        auto g = gain_value(hold.get(), id);
        if (!g) return std::move(g.error());
        gain_array.push_back(*g);
        return std::nullopt;
      }
      // A null result means either a missing key or a failed lookup; just the missing key may fall
      // through to the relevant set.
      if (PyErr_Occurred()) return Failure::pending();
    }
    const int in = PySequence_Contains(relevant, id);
    if (in < 0) return Failure::pending();
    gain_array.push_back(in ? 1.0 : 0.0);
    return std::nullopt;
  });
  if (bad) return std::unexpected(std::move(*bad));
  // Collects the gains available to a best possible ranking, including those of ids the given
  // ranking lacks. With gains {a: 3} and relevant {a, b} it holds 3 and 1.
  std::vector<double> pool;
  if (gains) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(gains, &pos, &key, &value)) {
      // This also checks gains of ids that are not in the ranking, so a negative or NaN value
      // raises wherever it stands.
      PY_TRY(g, gain_value(value, key));
      pool.push_back(g);
    }
    Ref it = Ref::steal(PyObject_GetIter(relevant));
    if (!it) return std::unexpected(Failure::pending());
    while (Ref member = Ref::steal(PyIter_Next(it.get()))) {
      const int has = PyDict_Contains(gains, member.get());
      if (has < 0) return std::unexpected(Failure::pending());
      // Ids with an entry were added by the loop above; adding them here would count them twice.
      if (!has) pool.push_back(1.0);
    }
    // PyIter_Next returns null both at the end and on error, so the loop's exit has to be told
    // apart here.
    if (PyErr_Occurred()) return std::unexpected(Failure::pending());
  } else {
    const Py_ssize_t n = PyObject_Size(relevant);
    if (n < 0) return std::unexpected(Failure::pending());
    // Without gains each relevant id is worth 1, so the size of the set is enough.
    pool.assign(static_cast<std::size_t>(n), 1.0);
  }
  // Limits the cut to the gains at hand: k = 10 with three distinct ids gives 3.
  const std::uint64_t cut = k ? std::min<std::uint64_t>(static_cast<std::uint64_t>(*k), gain_array.size())
                              : gain_array.size();
  double r;
  {
    py::GilRelease unlocked;
    r = ndcg_from_gains(gain_array, std::move(pool), cut);
  }
  return owned(PyFloat_FromDouble(r));
}

// An empty optional means no weights were passed. An empty sequence gives an empty vector instead,
// which the caller's count check refuses.
Result<std::optional<std::vector<double>>> read_weights(PyObject* obj) {
  if (obj == nullptr || obj == Py_None) return std::optional<std::vector<double>>{};
  // A str is itself a sequence, so it is refused by name before the general test.
  if (PyUnicode_Check(obj)) return std::unexpected(py::type_error("weights must be a sequence of floats, not str"));
  PY_TRY(seq, is_sequence_like(obj));
  if (!seq) return std::unexpected(py::type_error("weights must be a sequence of positive finite floats"));
  Ref it = Ref::steal(PyObject_GetIter(obj));
  if (!it) return std::unexpected(Failure::pending());
  std::vector<double> out;
  while (Ref item = Ref::steal(PyIter_Next(it.get()))) {
    // Checked before the item is converted, so an iterator without an end stops at the limit.
    if (out.size() >= kMaxBatchItems)
      return std::unexpected(
          py::value_error("rank_fuse() weights sequence yielded too many items: refusing an unbounded batch"));
    const double w = PyFloat_AsDouble(item.get());
    if (w == -1.0 && PyErr_Occurred()) return std::unexpected(Failure::pending());
    // Zero is refused here, whereas a gain may be zero.
    if (!(std::isfinite(w) && w > 0.0))
      return std::unexpected(py::value_error("weights values must be finite and > 0, got " + py::plain_float_text(w)));
    out.push_back(w);
  }
  if (PyErr_Occurred()) return std::unexpected(Failure::pending());
  return std::optional<std::vector<double>>(std::move(out));
}

Answer rank_fuse_body(const Args& args) {
  PY_TRY(lists, args.list(0));
  PY_TRY(k, args.i64_or(1, 60));
  if (auto bad = check_k(k)) return std::unexpected(std::move(*bad));
  const Py_ssize_t list_count = PyList_Size(lists);
  if (list_count == 0)
    return std::unexpected(py::value_error(
        "rank_fuse needs at least one ranked list; fusing zero lists has no defined answer (every call site so far "
        "meant an upstream bug)"));
  PY_TRY(weights, read_weights(args.present(2) ? args[2] : nullptr));
  // Weights pair with lists by position, so the counts must agree.
  if (weights && static_cast<Py_ssize_t>(weights->size()) != list_count)
    return std::unexpected(py::value_error(fmt::format("weights must have one weight per ranked list: got {} for {} lists",
                                                       weights->size(), list_count)));
  // Numbers the ids densely across all lists. table maps an id to its number, ids maps the number
  // back, and marker holds the last list in which that number occurred. For [[a, b, a], [b, c]]
  // the numbers are a = 0, b = 1, c = 2 and the rows become [0, 1] and [1, 2].
  Ref table = Ref::steal(PyDict_New());
  if (!table) return std::unexpected(Failure::pending());
  std::vector<Ref> ids;
  std::vector<std::size_t> marker;
  std::vector<std::vector<std::uint32_t>> dense;
  for (Py_ssize_t i = 0; i < list_count && i < PyList_Size(lists); ++i) {
    Ref entry = Ref::borrow(PyList_GetItem(lists, i));
    if (!PyList_Check(entry.get()))
      return std::unexpected(py::type_error(
          fmt::format("ranked_lists entry {} must be a list of ids, not {}", i, type_qualname(entry.get()))));
    std::vector<std::uint32_t> row;
    const Py_ssize_t n0 = PyList_Size(entry.get());
    for (Py_ssize_t j = 0; j < n0 && j < PyList_Size(entry.get()); ++j) {
      Ref id = Ref::borrow(PyList_GetItem(entry.get(), j));
      // Lookup follows Python equality, so 1 and 1.0 share a number, and the object met first is
      // the one returned to the caller.
      PyObject* found = PyDict_GetItemWithError(table.get(), id.get());
      if (!found) {
        if (PyErr_Occurred()) return std::unexpected(Failure::pending());
        // The next number is the current size of ids. ids and marker must grow together so that
        // the number stored in table indexes both.
        const std::size_t index = ids.size();
        PY_TRY(key, owned(PyLong_FromSize_t(index)));
        if (PyDict_SetItem(table.get(), id.get(), key.get()) < 0) return std::unexpected(Failure::pending());
        ids.push_back(id);
        marker.push_back(static_cast<std::size_t>(i));
        row.push_back(static_cast<std::uint32_t>(index));
        continue;
      }
      const std::size_t index = PyLong_AsSize_t(found);
      // The id already occurred in this list, so its earlier, better position stands. marker makes
      // this test without a separate set per list.
      if (marker[index] == static_cast<std::size_t>(i)) continue;
      marker[index] = static_cast<std::size_t>(i);
      row.push_back(static_cast<std::uint32_t>(index));
    }
    dense.push_back(std::move(row));
  }
  std::vector<std::pair<std::uint32_t, double>> fused;
  {
    py::GilRelease unlocked;
    std::optional<std::span<const double>> w;
    // The span merely views weights, which outlives the call.
    if (weights) w = std::span<const double>(*weights);
    fused = reciprocal_rank_fuse(dense, static_cast<std::uint64_t>(k), ids.size(), w);
  }
  Ref out = Ref::steal(PyList_New(static_cast<Py_ssize_t>(fused.size())));
  if (!out) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < fused.size(); ++i) {
    PY_TRY(score, owned(PyFloat_FromDouble(fused[i].second)));
    Ref t = Ref::steal(PyTuple_New(2));
    if (!t) return std::unexpected(Failure::pending());
    // fused carries the dense number, which ids turns back into the object. ids keeps its own
    // reference, so the tuple is given a new one.
    PyTuple_SetItem(t.get(), 0, Py_NewRef(ids[fused[i].first].get()));
    PyTuple_SetItem(t.get(), 1, score.release());
    PyList_SetItem(out.get(), static_cast<Py_ssize_t>(i), t.release());
  }
  return out;
}

// Give the two instances plain names of the same form as the other bodies, for use by the table
// below.
Answer recall_at_k_body(const Args& a) { return at_k_body<true>(a); }
Answer precision_at_k_body(const Args& a) { return at_k_body<false>(a); }

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(rank_fuse, "rank_fuse(ranked_lists, *, k=60, weights=None)",
            "Reciprocal rank fusion: (id, score) for every id, best first."),
    KREL_FASTCALL_DEF(ndcg_at_k, "ndcg_at_k(ranked, relevant, *, k=None, gains=None)",
            "Normalised discounted cumulative gain of the ranking."),
    KREL_FASTCALL_DEF(mrr, "mrr(ranked, relevant)", "Reciprocal rank of the first relevant id."),
    KREL_FASTCALL_DEF(recall_at_k, "recall_at_k(ranked, relevant, k)",
            "Relevant ids among the first k, over the number of relevant ids."),
    KREL_FASTCALL_DEF(precision_at_k, "precision_at_k(ranked, relevant, k)",
            "Relevant ids among the first k, over min(k, distinct ranking length)."),
};

}  // namespace

// Callers take the length from the span; no null entry ends the table.
std::span<PyMethodDef> rank_metric_methods() { return kMethods; }

}  // namespace krel::bindings
