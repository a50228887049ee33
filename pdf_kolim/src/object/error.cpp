/*
 * Turns errors into text and numeric codes. A PdfError holds one payload out of a variant; display
 * gives a sentence for people, debug gives the kind's name with its fields, and c_code folds the
 * kinds into a few integers. Utf8DecodeError works out where and how a byte string stops being
 * valid UTF-8, and both text forms of PdfError draw on its result.
 */
#include "pdf_kolim/error.h"

#include <fmt/format.h>

#include "platform/debug_text.h"
#include "platform/overloaded.h"
#include "platform/utf8.h"

namespace pdf_kolim {

// Finds the valid prefix, then measures the faulty sequence after it. error_len stays empty when
// the input merely ends too early, so a caller reading in pieces can tell "needs more bytes" from
// "broken".
Utf8DecodeError Utf8DecodeError::of(std::string_view bytes) {
  Utf8DecodeError e;
  e.valid_up_to = platform::utf8::valid_up_to(bytes);
  std::string_view rest = bytes.substr(e.valid_up_to);
  if (rest.empty()) return e;
  // The length of the maximal invalid subpart; none when the input ends
  // inside a sequence that could still be completed.
  unsigned char lead = static_cast<unsigned char>(rest[0]);
  // The sequence length the lead byte announces: 0xE2 announces three bytes. ASCII and stray
  // continuation bytes (0x80 to 0xBF) count as one, so a stray one is reported with length 1.
  std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t len = 1;
  if (need > 1) {
    // Count continuation bytes that fit the lead byte's sequence.
    std::size_t i = 1;
    while (i < need && i < rest.size()) {
      unsigned char c = static_cast<unsigned char>(rest[i]);
      // Continuation bytes have the bit form 10xxxxxx, that is 0x80 to 0xBF.
      bool ok = (c & 0xC0) == 0x80;
      if (i == 1) {
        // The second byte has a narrower range after some leads: E0 and F0 rule out overlong
        // forms, ED rules out surrogates, F4 rules out code points above U+10FFFF. Leads C0, C1
        // and F5 upwards start no valid sequence, so nothing after them is counted and the length
        // stays 1.
        if (lead == 0xE0) ok = c >= 0xA0 && c <= 0xBF;
        else if (lead == 0xED) ok = c >= 0x80 && c <= 0x9F;
        else if (lead == 0xF0) ok = c >= 0x90 && c <= 0xBF;
        else if (lead == 0xF4) ok = c >= 0x80 && c <= 0x8F;
        else if (lead < 0xC2 || lead > 0xF4) ok = false;
      }
      if (!ok) break;
      ++i;
    }
    // The input ran out while each byte so far fitted: E2 82 at the end returns here with no
    // error_len. The lead check matters for a final C0, which no further byte could complete and
    // which is therefore reported as one invalid byte.
    if (i < need && i == rest.size() && lead >= 0xC2 && lead <= 0xF4) return e;  // cut short
    // The count stops before the first byte that does not fit: E2 82 41 gives 2, leaving 41 to be
    // read as a character of its own.
    len = i;
  }
  e.error_len = static_cast<std::uint8_t>(len);
  return e;
}

std::string Utf8DecodeError::message() const {
  // With two bad bytes after five good ones this reads "invalid utf-8 sequence of 2 bytes from
  // index 5".
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::string OcrUnavailableReason::debug() const {
  switch (kind) {
    case Kind::DylibMissing: return "DylibMissing";
    case Kind::FeatureDisabled: return "FeatureDisabled";
    case Kind::EngineNotProvided: return "EngineNotProvided";
    // Only this kind and InitPanicked print the detail; for the others it is ignored even if set.
    case Kind::ModelLoadFailed: return "ModelLoadFailed { detail: " + platform::debug_quoted(detail) + " }";
    case Kind::InitPanicked: return "InitPanicked { detail: " + platform::debug_quoted(detail) + " }";
  }
  return "DylibMissing";
}

std::string_view PdfError::kind_name(Kind k) {
  // Indexed by the numeric value of Kind, so the names must stand in that order. A kind added in
  // the middle needs its name at the same place, or the later ones shift; a name left out at the
  // end would read as an empty string.
  static constexpr std::string_view names[kVariantCount] = {
      "InvalidHeader", "UnsupportedVersion", "ParseError",        "ParseWarning",
      "InvalidXref",   "ObjectNotFound",     "InvalidObjectType", "UnexpectedEof",
      "Io",            "Utf8Error",          "Unsupported",       "InvalidPdf",
      "Decode",        "Encode",             "UnsupportedFilter", "Font",
      "Image",         "CircularReference",  "RecursionLimitExceeded", "InvalidOperation",
      "LayoutAnalysis", "Barcode",           "EncryptedPdf",      "OcrUnavailable",
      "Type4Runtime",
  };
  auto i = static_cast<std::size_t>(k);
  // A value past the table yields a fixed name instead of reading beyond the array.
  return i < kVariantCount ? names[i] : "InvalidPdf";
}

using platform::overloaded;

std::string PdfError::display() const {
  // There is no catch-all lambda, so a new payload type has to get its own text here and in
  // debug() before the code compiles.
  return std::visit(
      overloaded{
          [](const InvalidHeader& p) { return fmt::format("Invalid PDF header: expected '%PDF-', found '{}'", p.found); },
          [](const UnsupportedVersion& p) { return fmt::format("Unsupported PDF version: {}", p.version); },
          [](const ParseError& p) { return fmt::format("Failed to parse object at byte {}: {}", p.offset, p.reason); },
          [](const ParseWarning& p) { return fmt::format("Parse warning at byte {}: {}", p.offset, p.message); },
          [](const InvalidXref&) { return std::string("Invalid cross-reference table"); },
          [](const ObjectNotFound& p) { return fmt::format("Object not found: {} {} R", p.id, p.gen); },
          [](const InvalidObjectType& p) {
            return fmt::format("Invalid object type: expected {}, found {}", p.expected, p.found);
          },
          [](const UnexpectedEof&) { return std::string("End of file reached unexpectedly"); },
          [](const Io& p) { return fmt::format("IO error: {}", p.error.text); },
          [](const Utf8Error& p) { return fmt::format("UTF-8 decoding error: {}", p.error.message()); },
          [](const Unsupported& p) { return fmt::format("Unsupported feature: {}", p.text); },
          [](const InvalidPdf& p) { return fmt::format("Invalid PDF: {}", p.text); },
          [](const Decode& p) { return fmt::format("Stream decoding error: {}", p.text); },
          [](const Encode& p) { return fmt::format("Encoding error: {}", p.text); },
          [](const UnsupportedFilter& p) { return fmt::format("Unsupported filter: {}", p.filter); },
          [](const Font& p) { return fmt::format("Font error: {}", p.text); },
          [](const Image& p) { return fmt::format("Image error: {}", p.text); },
          [](const CircularReference& p) {
            // An object number, a generation and R, the way PDF itself writes an indirect
            // reference.
            return fmt::format("Circular reference detected: object {} {} R", p.ref.id, p.ref.gen);
          },
          [](const RecursionLimitExceeded& p) { return fmt::format("Recursion depth limit exceeded (max: {})", p.limit); },
          [](const InvalidOperation& p) { return fmt::format("Invalid operation: {}", p.text); },
          [](const LayoutAnalysis& p) { return fmt::format("Layout analysis error: {}", p.text); },
          [](const Barcode& p) { return fmt::format("Barcode error: {}", p.text); },
          [](const EncryptedPdf&) {
            return std::string(
                "PDF is encrypted and requires a password. Call authenticate(password) before extracting content.");
          },
          [](const OcrUnavailable& p) { return fmt::format("OCR unavailable: {}", p.reason.debug()); },
          [](const Type4Runtime& p) { return fmt::format("Type 4 runtime error: {}", p.text); },
      },
      payload_);
}

// Writes one of three shapes: the bare name for kinds without data, Name(value) through `tuple`,
// or Name { field: value } for several named fields. Strings go through debug_quoted, so their
// ends stay visible in the output.
std::string PdfError::debug() const {
  using platform::debug_quoted;
  std::string name(kind_name());
  auto tuple = [&](const std::string& inner) { return name + "(" + inner + ")"; };
  return std::visit(
      overloaded{
          [&](const InvalidHeader& p) { return tuple(debug_quoted(p.found)); },
          [&](const UnsupportedVersion& p) { return tuple(debug_quoted(p.version)); },
          [&](const ParseError& p) {
            // Doubled braces are fmt's escape for literal ones. The kind's name is spelled out in
            // these format strings, so renaming a kind means changing it here as well as in the
            // table of kind_name.
            return fmt::format("ParseError {{ offset: {}, reason: {} }}", p.offset, debug_quoted(p.reason));
          },
          [&](const ParseWarning& p) {
            return fmt::format("ParseWarning {{ offset: {}, message: {} }}", p.offset, debug_quoted(p.message));
          },
          [&](const InvalidXref&) { return name; },
          [&](const ObjectNotFound& p) { return tuple(fmt::format("{}, {}", p.id, p.gen)); },
          [&](const InvalidObjectType& p) {
            return fmt::format("InvalidObjectType {{ expected: {}, found: {} }}", debug_quoted(p.expected),
                               debug_quoted(p.found));
          },
          [&](const UnexpectedEof&) { return name; },
          [&](const Io& p) {
            return tuple(p.error.debug());
          },
          [&](const Utf8Error& p) {
            // The optional length is printed as Some(n) or None: Utf8Error(Utf8Error {
            // valid_up_to: 5, error_len: Some(2) }).
            return tuple(fmt::format("Utf8Error {{ valid_up_to: {}, error_len: {} }}", p.error.valid_up_to,
                                     p.error.error_len ? fmt::format("Some({})", *p.error.error_len) : "None"));
          },
          [&](const Unsupported& p) { return tuple(debug_quoted(p.text)); },
          [&](const InvalidPdf& p) { return tuple(debug_quoted(p.text)); },
          [&](const Decode& p) { return tuple(debug_quoted(p.text)); },
          [&](const Encode& p) { return tuple(debug_quoted(p.text)); },
          [&](const UnsupportedFilter& p) { return tuple(debug_quoted(p.filter)); },
          [&](const Font& p) { return tuple(debug_quoted(p.text)); },
          [&](const Image& p) { return tuple(debug_quoted(p.text)); },
          [&](const CircularReference& p) { return tuple(p.ref.debug()); },
          [&](const RecursionLimitExceeded& p) { return tuple(fmt::format("{}", p.limit)); },
          [&](const InvalidOperation& p) { return tuple(debug_quoted(p.text)); },
          [&](const LayoutAnalysis& p) { return tuple(debug_quoted(p.text)); },
          [&](const Barcode& p) { return tuple(debug_quoted(p.text)); },
          [&](const EncryptedPdf&) { return name; },
          [&](const OcrUnavailable& p) { return fmt::format("OcrUnavailable {{ reason: {} }}", p.reason.debug()); },
          [&](const Type4Runtime& p) { return tuple(debug_quoted(p.text)); },
      },
      payload_);
}

// Many kinds share a code, so the code alone does not identify the kind. No kind maps to 0.
int PdfError::c_code() const {
  switch (kind()) {
    case Kind::InvalidHeader:
    case Kind::UnsupportedVersion:
    case Kind::ParseError:
    case Kind::ParseWarning:
    case Kind::InvalidXref:
    case Kind::ObjectNotFound:
    case Kind::InvalidObjectType:
    case Kind::UnexpectedEof:
    case Kind::InvalidPdf:
    // Decode counts with the malformed-input kinds, while Encode falls to the default.
    case Kind::Decode: return 3;
    case Kind::Io: return 2;
    case Kind::Unsupported:
    case Kind::UnsupportedFilter:
    case Kind::Barcode: return 8;
    case Kind::InvalidOperation: return 1;
    case Kind::LayoutAnalysis: return 4;
    // Takes the remaining kinds, among them Utf8Error, Font, Image, EncryptedPdf and
    // OcrUnavailable. Because of this default the compiler does not point out a new kind without a
    // case; it silently becomes 5.
    default: return 5;
  }
}

}  // namespace pdf_kolim
