// b64_encode_bytes and b64_decode (strict by default), with binascii.Error
// for decoding failures.
#include "py/_borrow.h"
#include "text/bytes/base64.h"

namespace krel::bindings {
namespace {

// Turns bytes into Base64 text and back for Python callers. Each body checks its argument with the
// interpreter lock held, encodes or decodes with it released, then takes it again to build the
// result object. Decoding reports two kinds of failure: text that is not ASCII is a ValueError,
// while ASCII text the decoder refuses is a binascii.Error.
const py::Signature k_b64_encode_bytes{"b64_encode_bytes", nullptr, {"raw"}, 1};
const py::Signature k_b64_decode{"b64_decode", nullptr, {"s"}, 1, {{"validate", false}}};

Answer b64_encode_bytes_body(const Args& a) {
  PY_TRY(raw, a.bytes(0));
  std::string out;
  {
    py::GilRelease unlocked;
    out = b64_encode(raw);
  }
  return new_str(out);
}

Failure ascii_only() { return py::value_error("string argument should contain only ASCII characters"); }

// The interpreter's own binascii.Error, looked up on every failing call.
Failure binascii_error(const std::string& message) {
  Ref module = Ref::steal(PyImport_ImportModule("binascii"));
  // If the import, the lookup or the construction fails, the exception it set is the one the
  // caller sees, in place of binascii.Error.
  if (!module) return Failure::pending();
  Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), "Error"));
  if (!cls) return Failure::pending();
  Ref exc = Ref::steal(PyObject_CallFunction(cls.get(), "s", message.c_str()));
  if (!exc) return Failure::pending();
  PyErr_SetObject(cls.get(), exc.get());
  return Failure::pending();
}

Answer b64_decode_body(const Args& a) {
  if (!PyUnicode_Check(a[0])) return std::unexpected(a.noted(0, py::not_instance(a[0], "str")));
  PY_TRY(validate, a.flag_or(1, true));
  auto view = py::utf8_view(a[0]);
  // A str holding a lone surrogate has no UTF-8 form and fails here with UnicodeEncodeError. It is
  // not ASCII either, so it gets the same ValueError as "é"; other errors, such as running out of
  // memory, pass through unchanged.
  if (!view) {
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return std::unexpected(Failure::pending());
    PyErr_Clear();
    return std::unexpected(ascii_only());
  }
  if (has_non_ascii(*view)) return std::unexpected(ascii_only());
  std::expected<std::string, B64Failure> out;
  {
    py::GilRelease unlocked;
    out = b64_decode_core(*view, validate);
  }
  if (!out) return std::unexpected(binascii_error(b64_error_message(out.error())));
  return new_bytes(*out);
}

PyMethodDef kMethods[] = {
    {"b64_encode_bytes", py::as_method(&py::fastcall_entry<k_b64_encode_bytes, &b64_encode_bytes_body>),
     METH_FASTCALL | METH_KEYWORDS,
     "b64_encode_bytes(raw)\n--\n\nStandard padded Base64 text of a bytes object."},
    {"b64_decode", py::as_method(&py::fastcall_entry<k_b64_decode, &b64_decode_body>), METH_FASTCALL | METH_KEYWORDS,
     "b64_decode(s, *, validate=True)\n--\n\n"
     "Decode standard Base64 text; strict by default, lenient with validate=False. Raises binascii.Error."},
};

}  // namespace

std::span<PyMethodDef> base64_methods() { return kMethods; }

}  // namespace krel::bindings
