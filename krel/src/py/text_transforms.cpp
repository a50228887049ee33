// String-to-string toolkit functions (normalisation forms, clean-up,
// finalize, truncation, HTML unescaping, URL quoting, code fences, dedent)
// and the Merkle tree functions.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "py/_borrow.h"
#include "py/transform.h"
#include "text/markdown/code_fences.h"
#include "text/html_unescape.h"
#include "text/bytes/merkle.h"
#include "text/unicode/normalize.h"
#include "text/quote.h"
#include "text/truncate.h"

namespace krel::bindings {
namespace {

// `text` must be a str (subclasses too); the note names the parameter.
std::optional<Failure> check_str(const Args& a, std::size_t i) {
  if (PyUnicode_Check(a[i])) return std::nullopt;
  return a.noted(i, py::not_instance(a[i], "str"));
}

// Expands to a return from the enclosing function, so it fits only where the result can be built
// from std::unexpected of a Failure. The caller supplies the closing semicolon.
#define KREL_TEXT_ARG(a, i) \
  if (auto bad = check_str(a, i)) return std::unexpected(std::move(*bad))

// The core is a template argument, so each instantiation is a distinct function with the plain
// Args signature that the method table needs, without any state to carry.
template <TextResult (*Core)(std::string_view)>
Answer plain_transform(const Args& a) {
  KREL_TEXT_ARG(a, 0);
  return detached_transform(a[0], [](std::string_view t) { return Core(t); });
}

// plain_transform takes a pointer to a function of exactly one string_view; this wrapper gives
// normalize_text_core that type.
TextResult normalize_default(std::string_view t) { return normalize_text_core(t); }

// Has two results, so it can't go through detached_transform and repeats its steps: borrow the
// view, work unlocked, hand back the argument itself if the text did not change.
Answer finalize_body(const Args& a) {
  KREL_TEXT_ARG(a, 0);
  auto view = py::utf8_view(a[0]);
  if (!view) return std::unexpected(Failure::pending());
  std::pair<TextResult, std::string> r;
  {
    // The view points into the argument, which the call keeps alive. No Python object may be
    // created or touched until this scope closes.
    py::GilRelease unlocked;
    r = finalize_text(*view);
  }
  // An empty first means unchanged. Both strings are made before the tuple, so a failure here
  // leaves no half-filled tuple behind.
  PY_TRY(first, r.first ? new_str(*r.first) : Answer(Ref::borrow(a[0])));
  PY_TRY(hex, new_str(r.second));
  PyObject* tuple = PyTuple_New(2);
  if (!tuple) return std::unexpected(Failure::pending());
  // PyTuple_SetItem takes over a reference, hence release() rather than get().
  PyTuple_SetItem(tuple, 0, first.release());
  PyTuple_SetItem(tuple, 1, hex.release());
  return Ref::steal(tuple);
}

// The interpreter's limit on digits for integer string conversion, read
// anew on every call: sys.get_int_max_str_digits(), through the sys module
// as imported. A positive value is the limit; zero, or an interpreter
// without the function, imposes none.
Result<std::optional<std::uint64_t>> int_max_str_digits() {
  Ref sys = Ref::steal(PyImport_ImportModule("sys"));
  if (!sys) return std::unexpected(Failure::pending());
  Ref fn = Ref::steal(PyObject_GetAttrString(sys.get(), "get_int_max_str_digits"));
  if (!fn) {
    // The failed lookup left an exception set; returning a value with it still pending would break
    // the interpreter's calling rules.
    PyErr_Clear();
    return std::optional<std::uint64_t>{};
  }
  Ref v = Ref::steal(PyObject_CallNoArgs(fn.get()));
  if (!v) return std::unexpected(Failure::pending());
  const long long n = PyLong_AsLongLong(v.get());
  // -1 is also what PyLong_AsLongLong returns on failure, so only a pending exception tells the
  // two apart.
  if (n == -1 && PyErr_Occurred()) return std::unexpected(Failure::pending());
  if (n <= 0) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(n));
}

// A decimal reference longer than the limit: builtins.int is given the digit
// run so that the interpreter raises its own ValueError. If it raises
// anything else, or converts after all (another thread lifted the limit
// meanwhile), the same refusal is worded here with the limit the decoder met.
Failure int_limit_refusal(const IntMaxStrDigits& over) {
  // Called with the interpreter lock held, after the decoder has stopped. Each way out gives a
  // Failure: the pending ValueError from int, the error from making the digit string, or the
  // message worded below.
  Answer digits = new_str(over.digit_run);
  if (!digits) return std::move(digits.error());
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  // If the import failed, int_type stays empty and control falls through to the worded message.
  Ref int_type = builtins ? Ref::steal(PyObject_GetAttrString(builtins.get(), "int")) : Ref();
  if (int_type) {
    Ref converted = Ref::steal(PyObject_CallFunctionObjArgs(int_type.get(), digits->get(), nullptr));
    if (!converted && PyErr_ExceptionMatches(PyExc_ValueError)) return Failure::pending();
  }
  // Drops whatever a failed import, lookup or conversion left set, so that it can't mix with the
  // ValueError made next. With a limit of 4300 and a run of 5000 digits, the message names 4300
  // and 5000.
  PyErr_Clear();
  return py::value_error(fmt::format(
      "Exceeds the limit ({} digits) for integer string conversion: value has {} digits; use "
      "sys.set_int_max_str_digits() to increase the limit",
      over.limit, over.digit_run.size()));
}

Answer html_unescape_body(const Args& a) {
  KREL_TEXT_ARG(a, 0);
  auto view = py::utf8_view(a[0]);
  if (!view) return std::unexpected(Failure::pending());
  // Read before the lock is released, because it runs Python calls. The decoder then works with
  // this one value even if another thread changes the limit.
  PY_TRY(limit, int_max_str_digits());
  std::expected<TextResult, IntMaxStrDigits> r;
  {
    py::GilRelease unlocked;
    r = html_unescape_core(*view, limit);
  }
  // Two layers are unpacked in turn: the outer expected tells whether a digit run was refused, the
  // inner optional whether the text changed at all.
  if (!r) return std::unexpected(int_limit_refusal(r.error()));
  if (!*r) return Ref::borrow(a[0]);
  return new_str(**r);
}

Answer truncate_ellipsis_body(const Args& a) {
  KREL_TEXT_ARG(a, 0);
  PY_TRY(max_chars, a.i64(1));
  // Must come before the cast: -1 as an unsigned 64-bit number would be a budget of
  // 18446744073709551615.
  if (max_chars < 0) return std::unexpected(py::value_error("max_chars must be >= 0"));
  const auto budget = static_cast<std::uint64_t>(max_chars);
  return detached_transform(a[0], [budget](std::string_view t) { return truncate_ellipsis_core(t, budget); });
}

Answer truncate_to_bounds_body(const Args& a) {
  KREL_TEXT_ARG(a, 0);
  PY_TRY(max_chars, a.i64(1));
  PY_TRY(boundary_text, a.text_or(2, "word"));
  // Both arguments are converted first, then the range is checked, then the boundary name. A call
  // with a negative max_chars and an unknown boundary therefore reports max_chars.
  if (max_chars < 0) return std::unexpected(py::value_error("max_chars must be >= 0"));
  auto boundary = parse_boundary_argument(boundary_text);
  if (!boundary) return std::unexpected(py::value_error(boundary.error()));
  const auto budget = static_cast<std::uint64_t>(max_chars);
  const ChunkBoundary kind = *boundary;
  return detached_transform(a[0],
                            [budget, kind](std::string_view t) { return truncate_to_bounds_core(t, budget, kind); });
}

// DefaultSafe is a pointer template argument, which can't be a string literal; the defaults are
// therefore named arrays with static storage.
template <TextResult (*Core)(std::string_view, std::string_view), const char* DefaultSafe>
Answer quote_body(const Args& a) {
  KREL_TEXT_ARG(a, 0);
  PY_TRY(safe, a.text_or(1, DefaultSafe));
  return detached_transform(a[0], [safe](std::string_view t) { return Core(t, safe); });
}
constexpr char kQuoteSafe[] = "/";
constexpr char kQuotePlusSafe[] = "";

Answer extract_code_blocks_body(const Args& a) {
  PY_TRY(text, a.text(0));
  std::optional<std::string_view> lang;
  // Without a language filter, lang stays empty and each block found is returned.
  if (a.given(1)) {
    PY_TRY(l, a.text(1));
    lang = l;
  }
  std::vector<FencedBlock> blocks;
  {
    py::GilRelease unlocked;
    blocks = scan_code_fences(text);
    if (lang) {
      // The filter is an exact comparison and also drops blocks with no language: a filter of "py"
      // keeps neither a "python" block nor an unlabelled one.
      std::erase_if(blocks, [&](const FencedBlock& b) { return !b.language || *b.language != *lang; });
    }
  }
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return std::unexpected(Failure::pending());
  for (const FencedBlock& b : blocks) {
    // A block without a language reports None in the first slot. The four values are owned by
    // their wrappers until the tuple exists, so an early return frees them.
    PY_TRY(language, b.language ? new_str(*b.language) : none());
    PY_TRY(code, new_str(b.code));
    PY_TRY(start, new_uint(b.start));
    PY_TRY(end, new_uint(b.end));
    Ref tuple = Ref::steal(PyTuple_New(4));
    if (!tuple) return std::unexpected(Failure::pending());
    PyTuple_SetItem(tuple.get(), 0, language.release());
    PyTuple_SetItem(tuple.get(), 1, code.release());
    PyTuple_SetItem(tuple.get(), 2, start.release());
    PyTuple_SetItem(tuple.get(), 3, end.release());
    // Unlike PyTuple_SetItem, PyList_Append takes a reference of its own, so tuple keeps its own
    // and drops it at the end of the iteration.
    if (PyList_Append(list.get(), tuple.get()) < 0) return std::unexpected(Failure::pending());
  }
  return list;
}

// A snapshot of a list of bytes: new references kept for the call, and
// the borrowed buffers in order.
struct ChunkSnapshot {
  // refs must live as long as views: another thread may change the list while the lock is
  // released, and these references are what then keeps the buffers in place.
  std::vector<Ref> refs;
  std::vector<std::string_view> views;
};

Result<ChunkSnapshot> snapshot_chunks(PyObject* list) {
  ChunkSnapshot s;
  const Py_ssize_t n = PyList_Size(list);
  if (n < 0) return std::unexpected(Failure::pending());
  s.refs.reserve(static_cast<std::size_t>(n));
  // PyList_GetItem returns a borrowed reference. All items are secured before the first one is
  // checked or converted, so the second loop no longer depends on the list.
  for (Py_ssize_t i = 0; i < n; ++i) s.refs.push_back(Ref::borrow(PyList_GetItem(list, i)));
  s.views.reserve(s.refs.size());
  for (const Ref& item : s.refs) {
    // One item of another type fails the whole call, wherever in the list it stands.
    if (!PyBytes_Check(item.get())) return std::unexpected(py::not_instance(item.get(), "bytes"));
    PY_TRY(view, py::convert_bytes(item.get()));
    s.views.push_back(view);
  }
  return s;
}

Answer merkle_root_body(const Args& a) {
  PY_TRY(list, a.list(0));
  PY_TRY(chunks, snapshot_chunks(list));
  // Stays empty when there are no chunks, which becomes a ValueError once the lock is held again.
  std::optional<std::string> root;
  {
    py::GilRelease unlocked;
    root = merkle_root_core(chunks.views);
  }
  if (!root) return std::unexpected(py::value_error("root of no chunks"));
  return new_str(*root);
}

Answer merkle_diff_body(const Args& a) {
  PY_TRY(list_a, a.list(0));
  PY_TRY(list_b, a.list(1));
  // Both lists are copied before the lock is released, so the comparison sees two fixed sequences
  // even if either list changes meanwhile.
  PY_TRY(chunks_a, snapshot_chunks(list_a));
  PY_TRY(chunks_b, snapshot_chunks(list_b));
  std::vector<std::uint64_t> indices;
  {
    py::GilRelease unlocked;
    indices = merkle_diff_core(chunks_a.views, chunks_b.views);
  }
  return new_uint_list(indices);
}

// Defines the constant k_<fn>, which KREL_FN later finds by the same pasted name; a table entry
// without its signature does not compile.
#define KREL_SIG1(fn, p0) const py::Signature k_##fn{#fn, nullptr, {p0}, 1};
KREL_SIG1(normalize, "text")
KREL_SIG1(finalize, "text")
KREL_SIG1(nfc, "text")
KREL_SIG1(nfd, "text")
KREL_SIG1(nfkc, "text")
KREL_SIG1(nfkd, "text")
KREL_SIG1(html_unescape, "text")
KREL_SIG1(strip_code_fences, "text")
KREL_SIG1(dedent, "text")
KREL_SIG1(strip_controls, "text")
KREL_SIG1(unquote, "text")
KREL_SIG1(unquote_plus, "text")
KREL_SIG1(merkle_root, "chunks")
#undef KREL_SIG1
const py::Signature k_extract_code_blocks{"extract_code_blocks", nullptr, {"text", "lang"}, 1};
// The trailing number counts the parameters without a default. Here boundary is left out of the 2,
// and the body reads it at index 2 with "word" as its fallback.
const py::Signature k_truncate_to_bounds{"truncate_to_bounds", nullptr, {"text", "max_chars", "boundary"}, 2};
const py::Signature k_truncate_ellipsis{"truncate_ellipsis", nullptr, {"text", "max_chars"}, 2};
const py::Signature k_quote{"quote", nullptr, {"text", "safe"}, 1};
const py::Signature k_quote_plus{"quote_plus", nullptr, {"text", "safe"}, 1};
const py::Signature k_merkle_diff{"merkle_diff", nullptr, {"chunks_a", "chunks_b"}, 2};

// The signature and body are template arguments of the entry point, so each method gets its own C
// function. The docstring starts with name and signature followed by "--" and a blank line, the
// form from which CPython fills __text_signature__.
#define KREL_FN(fn, body, sig, doc) \
  {#fn, py::as_method(&py::fastcall_entry<k_##fn, body>), METH_FASTCALL | METH_KEYWORDS, #fn sig "\n--\n\n" doc}

// The table has no null entry at its end; its length travels in the span that text_methods
// returns.
PyMethodDef kMethods[] = {
    KREL_FN(normalize, &plain_transform<normalize_default>, "(text)",
            "NFC, line breaks folded to line feeds, trailing blanks and extra blank lines removed, edges stripped."),
    KREL_FN(finalize, &finalize_body, "(text)",
            "(normalize(text), SHA-256 hex of its UTF-8) computed in one pass."),
    KREL_FN(nfc, &plain_transform<nfc_core>, "(text)", "Unicode Normalization Form C."),
    KREL_FN(nfd, &plain_transform<nfd_core>, "(text)", "Unicode Normalization Form D."),
    KREL_FN(nfkc, &plain_transform<nfkc_core>, "(text)", "Unicode Normalization Form KC."),
    KREL_FN(nfkd, &plain_transform<nfkd_core>, "(text)", "Unicode Normalization Form KD."),
    KREL_FN(html_unescape, &html_unescape_body, "(text)", "Decode HTML character references, as html.unescape."),
    KREL_FN(extract_code_blocks, &extract_code_blocks_body, "(text, lang=None)",
            "Fenced code blocks as (language, code, start, end) tuples."),
    KREL_FN(strip_code_fences, &plain_transform<strip_code_fences_core>, "(text)",
            "The code of a text that is exactly one fenced block; otherwise the text itself."),
    KREL_FN(dedent, &plain_transform<dedent_text>, "(text)", "Remove the common leading margin, as textwrap.dedent."),
    KREL_FN(truncate_to_bounds, &truncate_to_bounds_body, "(text, max_chars, boundary=\"word\")",
            "Cut at the last word or sentence boundary that fits, never inside a grapheme cluster."),
    KREL_FN(truncate_ellipsis, &truncate_ellipsis_body, "(text, max_chars)",
            "Cut to at most max_chars code points ending with U+2026, never inside a grapheme cluster."),
    KREL_FN(strip_controls, &plain_transform<strip_controls_core>, "(text)",
            "Replace each run of C0 controls and DEL with one space."),
    KREL_FN(merkle_root, &merkle_root_body, "(chunks)", "RFC 6962 Merkle root of a list of bytes, as hex."),
    KREL_FN(merkle_diff, &merkle_diff_body, "(chunks_a, chunks_b)",
            "Ascending indices at which two lists of bytes differ."),
    KREL_FN(quote, (&quote_body<percent_encode, kQuoteSafe>), "(text, safe=\"/\")", "As urllib.parse.quote."),
    KREL_FN(quote_plus, (&quote_body<quote_plus_core, kQuotePlusSafe>), "(text, safe=\"\")",
            "As urllib.parse.quote_plus."),
    KREL_FN(unquote, &plain_transform<percent_decode>, "(text)", "As urllib.parse.unquote."),
    KREL_FN(unquote_plus, &plain_transform<unquote_plus_core>, "(text)", "As urllib.parse.unquote_plus."),
};
#undef KREL_FN

}  // namespace

// The span views an array with static storage, so it stays valid after the return.
std::span<PyMethodDef> text_methods() { return kMethods; }

}  // namespace krel::bindings
