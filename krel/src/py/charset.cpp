// first_invalid_charset / first_invalid_offender: a batch of strings checked
// against a first-position set and a rest set.
#include <vector>

#include "py/_borrow.h"
#include "text/unicode/charset.h"

namespace krel::bindings {
namespace {

// Finds the first string in a batch that breaks a character rule, and reports it either as an
// index or as a tuple naming the character. Both entry points go through scan, which converts the
// arguments, gathers the items and runs the check with the interpreter lock released. The batch is
// collected in full first, because walking a Python iterator needs the lock.
constexpr std::size_t kMaxCharsetItems = 1'000'000;

const py::Signature k_first_invalid_charset{
    "first_invalid_charset", nullptr, {"items"}, 1, {{"first", false}, {"rest", true}}};
const py::Signature k_first_invalid_offender{
    "first_invalid_offender", nullptr, {"items"}, 1, {{"first", false}, {"rest", true}}};

// Every element of a sequence of str, borrowed (the references keep the
// views alive), walked in full before any check.
struct StrSequence {
  std::vector<Ref> refs;
  std::vector<std::string_view> views;
};

Result<StrSequence> borrow_str_sequence(PyObject* items) {
  // A str is itself a sequence of one-character strings, so "abc" would otherwise pass as the
  // batch "a", "b", "c".
  if (PyUnicode_Check(items))
    return std::unexpected(
        py::type_error("items must be a sequence of str, not a bare str (pass [s] to validate one string)"));
  if (!PyList_Check(items) && !PyTuple_Check(items)) {
    PY_TRY(is_seq, is_abc_sequence(items));
    if (!is_seq) return std::unexpected(py::not_instance(items, "Sequence"));
  }
  StrSequence out;
  Ref it = Ref::steal(PyObject_GetIter(items));
  if (!it) return std::unexpected(Failure::pending());
  while (true) {
    Ref item = Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      if (PyErr_Occurred()) return std::unexpected(Failure::pending());
      break;
    }
    // The test runs before the push, so 1,000,000 items are accepted and the next one is refused;
    // this also ends an iterator that never stops.
    if (out.refs.size() == kMaxCharsetItems)
      return std::unexpected(py::value_error(
          "first_invalid_charset() items sequence yielded too many items: refusing an unbounded batch"));
    out.refs.push_back(std::move(item));
  }
  out.views.reserve(out.refs.size());
  // Text conversion waits until the walk is over, so an exception from the iterator wins over an
  // element of the wrong type.
  for (const Ref& r : out.refs) {
    PY_TRY(v, py::convert_text(r.get()));
    out.views.push_back(v);
  }
  return out;
}

Result<std::optional<CharsetOffender>> scan(const Args& a) {
  std::optional<std::string_view> first;
  if (a.given(1)) {
    PY_TRY(f, a.text(1));
    first = f;
  }
  PY_TRY(rest, a.text(2));
  PY_TRY(items, borrow_str_sequence(a[0]));
  std::optional<CharsetOffender> offender;
  {
    py::GilRelease unlocked;
    offender = first_invalid_offender_core(items.views, first, rest);
  }
  return offender;
}

Answer first_invalid_charset_body(const Args& a) {
  PY_TRY(offender, scan(a));
  return new_int(offender ? static_cast<long long>(offender->item) : -1);
}

Answer first_invalid_offender_body(const Args& a) {
  PY_TRY(offender, scan(a));
  if (!offender) return none();
  // The n and # units read Py_ssize_t from the variable arguments, where nothing converts types,
  // hence the casts; s# takes the character as UTF-8 bytes with a length.
  Ref t = Ref::steal(Py_BuildValue("(nns#)", static_cast<Py_ssize_t>(offender->item),
                                   static_cast<Py_ssize_t>(offender->position), offender->character.data(),
                                   static_cast<Py_ssize_t>(offender->character.size())));
  if (!t) return std::unexpected(Failure::pending());
  return t;
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(first_invalid_charset, "first_invalid_charset(items, *, first=None, rest)",
                      "Index of the first item not built from the permitted characters, or -1."),
    KREL_FASTCALL_DEF(first_invalid_offender, "first_invalid_offender(items, *, first=None, rest)",
                      "(item index, code point position, character) of the first offending item, or None."),
};

}  // namespace

std::span<PyMethodDef> charset_methods() { return kMethods; }

}  // namespace krel::bindings
