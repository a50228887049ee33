// json_is_valid and the escaped-substring search.
#include "json_repair/validity.h"
#include "py/_borrow.h"
#include "scan/escaped.h"

namespace krel::bindings {
namespace {

const py::Signature k_json_is_valid{"json_is_valid", nullptr, {"data"}, 1};
const py::Signature k_find_unescaped{"find_unescaped", nullptr, {"haystack", "needle"}, 2};
const py::Signature k_contains_unescaped{"contains_unescaped", nullptr, {"haystack", "needle"}, 2};

Answer json_is_valid_body(const Args& a) {
  std::string_view data;
  // b ends with its block, but data keeps the same pointer and length. They stay good because the
  // argument owns the buffer throughout the call.
  if (PyBytes_Check(a[0])) {
    PY_TRY(b, py::convert_bytes(a[0]));
    data = b;
  } else if (PyUnicode_Check(a[0])) {
    // A str without a UTF-8 view (lone surrogates) is simply not JSON.
    auto v = py::utf8_view_or_clear(a[0]);
    // Returns False with no exception pending, as the helper has already cleared it.
    if (!v) return new_bool(false);
    data = *v;
  } else {
    // Any other type is an error, not False, so that a wrong call is not mistaken for invalid
    // JSON.
    return std::unexpected(
        py::type_error("json_is_valid argument must be bytes or str, not " + py::type_name(a[0])));
  }
  bool ok;
  {
    py::GilRelease unlocked;
    ok = json_is_valid_core(data);
  }
  return new_bool(ok);
}

// Shared by both searches below, so they agree on what counts as a match and raise the same
// errors. An empty result means no match.
Result<std::optional<std::size_t>> escaped_search(const Args& a) {
  PY_TRY(haystack, a.bytes(0));
  PY_TRY(needle, a.bytes(1));
  // An empty needle is refused before the search, so the core isn't asked for one.
  if (needle.empty()) return std::unexpected(py::value_error("empty needle"));
  std::optional<std::size_t> at;
  {
    py::GilRelease unlocked;
    at = find_unescaped_offset(haystack, needle);
  }
  return at;
}

Answer find_unescaped_body(const Args& a) {
  PY_TRY(at, escaped_search(a));
  // Tests whether an offset is present, not its value, so a match at 0 returns 0. Searching \"a"
  // for a double quote skips offset 1, which follows one backslash, and returns 3.
  return at ? new_uint(*at) : new_int(-1);
}

Answer contains_unescaped_body(const Args& a) {
  PY_TRY(at, escaped_search(a));
  // has_value() makes a match at offset 0 count as True.
  return new_bool(at.has_value());
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(json_is_valid, "json_is_valid(data)",
                      "Whether bytes or a str hold exactly one complete, strictly valid JSON document."),
    KREL_FASTCALL_DEF(contains_unescaped, "contains_unescaped(haystack, needle)",
                      "Whether needle occurs in haystack without an odd run of backslashes before it."),
    KREL_FASTCALL_DEF(find_unescaped, "find_unescaped(haystack, needle)",
                      "Byte offset of the first occurrence of needle not escaped by a backslash, or -1."),
};

}  // namespace

// Views the static table, so the span outlives the call.
std::span<PyMethodDef> validity_methods() { return kMethods; }

}  // namespace krel::bindings
