// detect_encoding: the legacy encoding of bytes that failed UTF-8.
#include "py/_borrow.h"
#include "text/encoding_detect.h"

namespace krel::bindings {
namespace {

// Lets Python ask for the likely legacy encoding of some bytes, with an optional tld passed on to
// the detector, which runs with the interpreter lock released.
const py::Signature k_detect_encoding{"detect_encoding", nullptr, {"raw"}, 1, {{"tld", false}}};

Answer detect_encoding_body(const Args& args) {
  PY_TRY(raw, args.bytes(0));
  PY_TRY(tld, optional_text(args, 1));
  const char* name;
  {
    // Only a C string pointer leaves this block; the str is made from it after the lock is
    // retaken.
    py::GilRelease unlocked;
    name = detect_encoding_core(raw, tld);
  }
  return new_str(name);
}

PyMethodDef kMethods[] = {
    {"detect_encoding", py::as_method(&py::fastcall_entry<k_detect_encoding, &detect_encoding_body>),
     METH_FASTCALL | METH_KEYWORDS,
     "detect_encoding(raw, *, tld=None)\n--\n\nThe likely legacy encoding of bytes (a WHATWG name, never UTF-8)."},
};

}  // namespace

std::span<PyMethodDef> encoding_methods() { return kMethods; }

}  // namespace krel::bindings
