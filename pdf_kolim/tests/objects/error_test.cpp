/*
 * Builds PdfError values by hand and compares their text, code and kind with fixed expectations,
 * without opening a document. Two tables drive most of it: one covers every variant's user-facing
 * text and numeric code, the other the diagnostic form that shows fields and escapes quotes. The
 * rest checks that a wrapped I/O error can be reached and that UTF-8 errors report the right
 * position. The order of the first table matters, because a row's index is compared with its kind.
 */
#include <gtest/gtest.h>

#include "pdf_kolim/error.h"

namespace pdf_kolim {
namespace {

using E = PdfError;

TEST(PdfErrorTest, EveryVariantDisplaysItsTextAndMapsToItsCode) {
  struct Case {
    PdfError error;
    const char* display;
    int code;
  };
  const Case cases[] = {
      {E::InvalidHeader{"GIF89"}, "Invalid PDF header: expected '%PDF-', found 'GIF89'", 3},
      {E::UnsupportedVersion{"3.0"}, "Unsupported PDF version: 3.0", 3},
      {E::ParseError{17, "bad token"}, "Failed to parse object at byte 17: bad token", 3},
      {E::ParseWarning{5, "odd"}, "Parse warning at byte 5: odd", 3},
      {E::InvalidXref{}, "Invalid cross-reference table", 3},
      {E::ObjectNotFound{12, 0}, "Object not found: 12 0 R", 3},
      {E::InvalidObjectType{"Dictionary", "Integer"}, "Invalid object type: expected Dictionary, found Integer", 3},
      {E::UnexpectedEof{}, "End of file reached unexpectedly", 3},
      {E::Io{platform::IoError::from_errno(2)}, "IO error: No such file or directory (os error 2)", 2},
      {E::Utf8Error{Utf8DecodeError::of("ab\xff")}, "UTF-8 decoding error: invalid utf-8 sequence of 1 bytes from index 2", 5},
      {E::Unsupported{"XFA"}, "Unsupported feature: XFA", 8},
      {E::InvalidPdf{"no pages"}, "Invalid PDF: no pages", 3},
      {E::Decode{"bad zlib"}, "Stream decoding error: bad zlib", 3},
      {E::Encode{"x"}, "Encoding error: x", 5},
      {E::UnsupportedFilter{"JPXDecode"}, "Unsupported filter: JPXDecode", 8},
      {E::Font{"f"}, "Font error: f", 5},
      {E::Image{"i"}, "Image error: i", 5},
      {E::CircularReference{ObjectRef(7, 0)}, "Circular reference detected: object 7 0 R", 5},
      {E::RecursionLimitExceeded{100}, "Recursion depth limit exceeded (max: 100)", 5},
      {E::InvalidOperation{"closed"}, "Invalid operation: closed", 1},
      {E::LayoutAnalysis{"l"}, "Layout analysis error: l", 4},
      {E::Barcode{"b"}, "Barcode error: b", 8},
      {E::EncryptedPdf{},
       "PDF is encrypted and requires a password. Call authenticate(password) before extracting content.", 5},
      {E::OcrUnavailable{{OcrUnavailableReason::Kind::FeatureDisabled, ""}}, "OCR unavailable: FeatureDisabled", 5},
      {E::Type4Runtime{"stack underflow"}, "Type 4 runtime error: stack underflow", 5},
  };
  // A variant added without a row stops the test here, before the loop compares indexes that no
  // longer line up.
  ASSERT_EQ(std::size(cases), PdfError::kVariantCount);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Rows must follow the order of the Kind enumerators: InvalidHeader is 0, UnsupportedVersion
    // is 1, and so on. A new row belongs at its enumerator's position, not simply at the end.
    EXPECT_EQ(static_cast<std::size_t>(c.error.kind()), i) << c.display;
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.c_code(), c.code) << c.display;
  }
}

TEST(PdfErrorTest, DiagnosticForms) {
  struct Case {
    PdfError error;
    const char* debug;
  };
  const Case cases[] = {
      {E::ParseError{3, "x\"y"}, "ParseError { offset: 3, reason: \"x\\\"y\" }"},
      {E::InvalidObjectType{"Name", "Null"}, "InvalidObjectType { expected: \"Name\", found: \"Null\" }"},
      {E::InvalidXref{}, "InvalidXref"},
      {E::ObjectNotFound{1, 2}, "ObjectNotFound(1, 2)"},
      {E::Decode{"z"}, "Decode(\"z\")"},
      {E::OcrUnavailable{{OcrUnavailableReason::Kind::ModelLoadFailed, "no \"file\""}},
       "OcrUnavailable { reason: ModelLoadFailed { detail: \"no \\\"file\\\"\" } }"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.debug(), c.debug);
  // Even the display text uses the diagnostic form for a reason that carries a detail, whereas
  // FeatureDisabled above prints as its bare name.
  EXPECT_EQ(PdfError(E::OcrUnavailable{{OcrUnavailableReason::Kind::InitPanicked, "boom"}}).display(),
            "OCR unavailable: InitPanicked { detail: \"boom\" }");
}

TEST(PdfErrorTest, IoKindIsReachable) {
  // Error number 13 is "permission denied" on POSIX systems. Any other variant, such as Decode
  // below, gives a null io_error(), so callers must check before using it.
  PdfError e = PdfError::io(platform::IoError::from_errno(13));
  ASSERT_NE(e.io_error(), nullptr);
  EXPECT_EQ(e.io_error()->kind, platform::IoKind::PermissionDenied);
  EXPECT_EQ(PdfError::decode("x").io_error(), nullptr);
}

TEST(PdfErrorTest, Utf8ErrorPositions) {
  // E2 opens a three-byte sequence. If the input ends after two of its bytes, it is incomplete; if
  // a "z" follows instead, those two bytes are invalid. C0 can never begin a sequence, so just
  // that one byte is reported.
  EXPECT_EQ(Utf8DecodeError::of("abc\xe2\x82").message(), "incomplete utf-8 byte sequence from index 3");
  EXPECT_EQ(Utf8DecodeError::of("a\xe2\x82z").message(), "invalid utf-8 sequence of 2 bytes from index 1");
  EXPECT_EQ(Utf8DecodeError::of("\xc0\x80").message(), "invalid utf-8 sequence of 1 bytes from index 0");
}

}  // namespace
}  // namespace pdf_kolim
