// UTF-8 / UTF-16 decoding, validity and byte lengths.
#include "platform/utf8.h"
#include "py/_borrow.h"
#include "text/unicode/normalize.h"
#include "text/bytes/utf16.h"
#include "text/bytes/utf8_check.h"

namespace krel::bindings {
namespace {

// Keyword-only names continue the positional numbering: the bodies read errors at index 1 and
// byteorder at index 2.
const py::Signature k_decode_utf8{"decode_utf8", nullptr, {"raw"}, 1, {{"errors", false}}};
const py::Signature k_finalize_utf8{"finalize_utf8", nullptr, {"raw"}, 1, {{"errors", false}}};
const py::Signature k_decode_utf16{"decode_utf16", nullptr, {"raw"}, 1, {{"errors", false}, {"byteorder", false}}};
const py::Signature k_utf8_is_valid{"utf8_is_valid", nullptr, {"raw"}, 1};
// There is no errors parameter here, so byteorder sits at index 1, not 2 as in decode_utf16.
const py::Signature k_utf16_is_valid{"utf16_is_valid", nullptr, {"raw"}, 1, {{"byteorder", false}}};
const py::Signature k_utf8_byte_len{"utf8_byte_len", nullptr, {"s"}, 1};
const py::Signature k_utf16_byte_len{"utf16_byte_len", nullptr, {"s"}, 1};

// "strict" -> false, "replace" -> true.
Result<bool> parse_errors(std::string_view v) {
  // Names match exactly, case included. Callers parse them before decoding, so a wrong name fails
  // even when the bytes are valid or empty.
  if (v == "strict") return false;
  if (v == "replace") return true;
  return std::unexpected(py::value_error("errors must be one of ('strict', 'replace'), not " + std::string(v)));
}

Result<Utf16ByteOrder> parse_byteorder(std::string_view v) {
  if (v == "native") return Utf16ByteOrder::native;
  if (v == "little") return Utf16ByteOrder::little;
  if (v == "big") return Utf16ByteOrder::big;
  return std::unexpected(
      py::value_error("byteorder must be one of ('native', 'little', 'big'), not " + std::string(v)));
}

// The decode of decode_utf8 and finalize_utf8: the text (the borrowed
// bytes when valid, else the lossy copy in `lossy`) or the decode error.
Result<std::string_view> decode_utf8_text(const Args& a, std::string& lossy) {
  // The returned view points either into the bytes argument or into lossy, so the caller must keep
  // both alive and unchanged while it uses the text.
  PY_TRY(raw, a.bytes(0));
  PY_TRY(errors, a.text_or(1, "strict"));
  PY_TRY(replace, parse_errors(errors));
  Utf8Verdict verdict{};
  {
    py::GilRelease unlocked;
    verdict = utf8_verdict(raw);
    // lossy is filled only for invalid input in replace mode; valid input is not copied.
    if (!verdict.valid && replace) lossy = platform::utf8::decode_lossy(raw);
  }
  if (verdict.valid) return raw;
  if (replace) return std::string_view(lossy);
  const std::size_t start = verdict.valid_up_to;
  // Input that stops inside a sequence is reported from the start of that sequence to the end of
  // the data.
  if (verdict.truncated)
    return std::unexpected(unicode_decode_error("utf-8", a[0], start, raw.size(), "unexpected end of data"));
  const auto lead = static_cast<unsigned char>(raw[start]);
  // Bytes C2 to F4 can begin a multi-byte sequence, so the fault lies in what follows them. For 61
  // FF the error starts at 1 with "invalid start byte"; for C3 28 it starts at 0 with "invalid
  // continuation byte".
  const char* reason = (lead >= 0xC2 && lead <= 0xF4) ? "invalid continuation byte" : "invalid start byte";
  return std::unexpected(unicode_decode_error("utf-8", a[0], start, start + verdict.error_len, reason));
}

Answer decode_utf8_body(const Args& a) {
  // Declared here because text may be a view of it until new_str has run.
  std::string lossy;
  PY_TRY(text, decode_utf8_text(a, lossy));
  return new_str(text);
}

Answer finalize_utf8_body(const Args& a) {
  std::string lossy;
  PY_TRY(text, decode_utf8_text(a, lossy));
  std::pair<TextResult, std::string> done;
  {
    py::GilRelease unlocked;
    done = finalize_text(text);
  }
  // The argument is bytes, so there is no str to hand back: even a text that finalize_text leaves
  // unchanged needs a new one.
  PY_TRY(str, new_str(result_text(done.first, text)));
  PY_TRY(hex, new_str(done.second));
  // PyTuple_Pack takes references of its own, so str and hex keep theirs and nothing is released
  // by hand.
  Ref t = Ref::steal(PyTuple_Pack(2, str.get(), hex.get()));
  if (!t) return std::unexpected(Failure::pending());
  return t;
}

Answer decode_utf16_body(const Args& a) {
  PY_TRY(raw, a.bytes(0));
  PY_TRY(errors, a.text_or(1, "strict"));
  PY_TRY(byteorder, a.text_or(2, "native"));
  // Both option names are resolved while the lock is held, since refusing one raises a Python
  // exception.
  PY_TRY(replace, parse_errors(errors));
  PY_TRY(order, parse_byteorder(byteorder));
  std::expected<std::string, Utf16DecodeError> out;
  {
    py::GilRelease unlocked;
    // Either mode stores into the same expected, so one error path serves both.
    if (replace) out = decode_utf16_replace(raw, order);
    else out = decode_utf16_core(raw, order);
  }
  if (!out) {
    // The encoding name and the range come from the decoder's error, and the exception carries the
    // original argument as its object.
    const Utf16DecodeError& e = out.error();
    return std::unexpected(unicode_decode_error(e.encoding, a[0], e.start, e.end, utf16_reason_text(e.reason)));
  }
  return new_str(*out);
}

Answer utf8_is_valid_body(const Args& a) {
  PY_TRY(raw, a.bytes(0));
  bool ok;
  {
    py::GilRelease unlocked;
    ok = utf8_is_valid(raw);
  }
  return new_bool(ok);
}

Answer utf16_is_valid_body(const Args& a) {
  PY_TRY(raw, a.bytes(0));
  PY_TRY(byteorder, a.text_or(1, "native"));
  PY_TRY(order, parse_byteorder(byteorder));
  bool ok;
  {
    // The view needs only the bytes object, which the caller holds, so the check can run unlocked.
    py::GilRelease unlocked;
    ok = validate_utf16(raw, order);
  }
  return new_bool(ok);
}

Answer utf8_byte_len_body(const Args& a) {
  // One length read: the lock is kept.
  PY_TRY(s, a.text(0));
  // The view is UTF-8, so its size is the answer: "é" gives 2, although it is one code point.
  return new_uint(s.size());
}

Answer utf16_byte_len_body(const Args& a) {
  PY_TRY(s, a.text(0));
  // Empty when the length does not fit, which is raised as OverflowError below. A text of "a", "é"
  // and U+1F600 takes 7 bytes in UTF-8 and 2 + 2 + 4 = 8 in UTF-16.
  std::optional<std::uint64_t> n;
  {
    py::GilRelease unlocked;
    n = utf16_len_of_utf8(s);
  }
  if (!n)
    return std::unexpected(
        py::overflow_error("utf16_byte_len overflow: input too large for usize on this target (32-bit)"));
  return new_uint(*n);
}

// No null entry closes the table; unicode_methods passes its length on in the span.
PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(decode_utf8, "decode_utf8(raw, *, errors=\"strict\")",
            "Decode UTF-8 bytes; errors is \"strict\" (UnicodeDecodeError) or \"replace\"."),
    KREL_FASTCALL_DEF(finalize_utf8, "finalize_utf8(raw, *, errors=\"strict\")",
                      "Decode UTF-8 bytes as decode_utf8 does, then (normalised text, SHA-256 hex of it)."),
    KREL_FASTCALL_DEF(utf8_is_valid, "utf8_is_valid(raw)", "Whether bytes are well-formed UTF-8."),
    KREL_FASTCALL_DEF(decode_utf16, "decode_utf16(raw, *, errors=\"strict\", byteorder=\"native\")",
            "Decode UTF-16 bytes; byteorder \"native\" honours a byte-order mark."),
    KREL_FASTCALL_DEF(utf16_is_valid, "utf16_is_valid(raw, *, byteorder=\"native\")",
            "Whether strict decode_utf16 with the same byte order would succeed."),
    KREL_FASTCALL_DEF(utf8_byte_len, "utf8_byte_len(s)", "Length of the UTF-8 encoding of a str, in bytes."),
    KREL_FASTCALL_DEF(utf16_byte_len, "utf16_byte_len(s)", "Length of the UTF-16 encoding of a str, in bytes."),
};

}  // namespace

std::span<PyMethodDef> unicode_methods() { return kMethods; }

}  // namespace krel::bindings
