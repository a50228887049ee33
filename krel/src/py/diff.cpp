// Diffs: opcodes over code points or lines, and the similarity ratio.
#include "py/_borrow.h"
#include "rank/diff.h"

namespace krel::bindings {
namespace {

// Exposes character diffs, line diffs and a similarity ratio to Python. Arguments go through
// two_texts, which yields two views and a checked deadline; the core then runs with the
// interpreter lock released, and its result becomes Python objects once the lock is held again. A
// core that stops early returns an error, which timeout_failure turns into the Python failure;
// this constant is the scope it is given, for the ratio as well.
constexpr const char* kDiffScope = "diff_opcodes";

const py::Signature k_diff_opcodes{"diff_opcodes", nullptr, {"a", "b"}, 2, {{"deadline_ms", false}}};
const py::Signature k_diff_opcodes_lines{"diff_opcodes_lines", nullptr, {"a", "b"}, 2, {{"deadline_ms", false}}};
const py::Signature k_similarity_ratio{"similarity_ratio", nullptr, {"a", "b"}, 2, {{"deadline_ms", false}}};

// The views own nothing, so whatever backs the call's arguments has to outlive a TwoTexts.
struct TwoTexts {
  std::string_view a, b;
  std::optional<double> deadline_ms;
};

Result<TwoTexts> two_texts(const Args& args) {
  PY_TRY(a, args.text(0));
  PY_TRY(b, args.text(1));
  // Slot 2 is deadline_ms: the keyword-only option is numbered on after the two positional
  // arguments.
  PY_TRY(deadline, convert_deadline(args, 2));
  if (auto bad = check_deadline(deadline)) return std::unexpected(std::move(*bad));
  return TwoTexts{a, b, deadline};
}

Answer opcodes_to_list(const std::vector<DiffOpcode>& ops) {
  // Indexed by the numeric value of op.tag, so this order has to match the enumerators: value 2
  // gives "delete".
  static constexpr const char* kTags[] = {"equal", "replace", "delete", "insert"};
  Ref tags[4];
  for (int i = 0; i < 4; ++i) {
    // Made once per call and shared, so a thousand opcodes still need four tag strings.
    tags[i] = Ref::steal(PyUnicode_InternFromString(kTags[i]));
    if (!tags[i]) return std::unexpected(Failure::pending());
  }
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(ops.size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const DiffOpcode& op = ops[k];
    Ref t = Ref::steal(PyTuple_New(5));
    if (!t) return std::unexpected(Failure::pending());
    // PyTuple_SetItem takes over the reference it is given, so each tuple needs a new one to the
    // shared tag. With tag value 2 and bounds 2, 5, 2, 2 the tuple is ("delete", 2, 5, 2, 2).
    PyTuple_SetItem(t.get(), 0, Py_NewRef(tags[static_cast<int>(op.tag)].get()));
    const std::uint64_t v[4] = {op.i1, op.i2, op.j1, op.j2};
    for (int i = 0; i < 4; ++i) {
      PyObject* n = PyLong_FromUnsignedLongLong(v[i]);
      // On this return the Refs drop the half-filled tuple and list; slots that are still null are
      // allowed when either is destroyed.
      if (!n) return std::unexpected(Failure::pending());
      PyTuple_SetItem(t.get(), i + 1, n);
    }
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(k), t.release());
  }
  return list;
}

template <DiffResult (*Core)(std::string_view, std::string_view, std::optional<double>)>
Answer diff_body(const Args& args) {
  PY_TRY(in, two_texts(args));
  DiffResult r;
  {
    // This block must close before opcodes_to_list runs, because making Python objects needs the
    // lock.
    py::GilRelease unlocked;
    r = Core(in.a, in.b, in.deadline_ms);
  }
  if (!r) return std::unexpected(timeout_failure(kDiffScope, r.error()));
  return opcodes_to_list(*r);
}

Answer similarity_ratio_body(const Args& args) {
  PY_TRY(in, two_texts(args));
  std::expected<double, Expiry> r;
  {
    py::GilRelease unlocked;
    r = similarity_ratio_core(in.a, in.b, in.deadline_ms);
  }
  if (!r) return std::unexpected(timeout_failure(kDiffScope, r.error()));
  Ref v = Ref::steal(PyFloat_FromDouble(*r));
  if (!v) return std::unexpected(Failure::pending());
  return v;
}

Answer diff_opcodes_body(const Args& a) { return diff_body<diff_chars_with_deadline>(a); }
Answer diff_opcodes_lines_body(const Args& a) { return diff_body<diff_lines_with_deadline>(a); }

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(diff_opcodes, "diff_opcodes(a, b, *, deadline_ms=None)",
                      "Opcodes (tag, i1, i2, j1, j2) turning a into b, over code points (Myers diff). Time can grow with "
                      "the product of the lengths: pass deadline_ms for untrusted operands."),
    KREL_FASTCALL_DEF(diff_opcodes_lines, "diff_opcodes_lines(a, b, *, deadline_ms=None)",
                      "Opcodes (tag, i1, i2, j1, j2) turning a into b, over lines ending in LF. Pass deadline_ms for "
                      "untrusted operands."),
    KREL_FASTCALL_DEF(similarity_ratio, "similarity_ratio(a, b, *, deadline_ms=None)",
                      "2 * M / T: code points matched by the diff over the total length of both texts. Pass deadline_ms "
                      "for untrusted operands."),
};

}  // namespace

std::span<PyMethodDef> diff_methods() { return kMethods; }

}  // namespace krel::bindings
