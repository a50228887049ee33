#pragma once
// The one error kind of the PDF engine: 25 variants, each with its message
// text, a diagnostic form and the integer code of the C interface.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pdf_kolim/object.h"
#include "platform/io_error.h"

namespace pdf_kolim {

// Position of the first invalid UTF-8 sequence and, when the sequence is
// not merely cut short, its length.
struct Utf8DecodeError {
  std::size_t valid_up_to = 0;
  std::optional<std::uint8_t> error_len;
  // Finds the first invalid sequence of `bytes` (which must be invalid).
  static Utf8DecodeError of(std::string_view bytes);
  std::string message() const;
};

// Why OCR could not run.
struct OcrUnavailableReason {
  enum class Kind : std::uint8_t { DylibMissing, FeatureDisabled, EngineNotProvided, ModelLoadFailed, InitPanicked };
  Kind kind = Kind::DylibMissing;
  std::string detail;  // ModelLoadFailed and InitPanicked only
  // 'FeatureDisabled', 'ModelLoadFailed { detail: "x" }'
  std::string debug() const;
};

class PdfError {
 public:
  enum class Kind : std::uint8_t {
    InvalidHeader,
    UnsupportedVersion,
    ParseError,
    ParseWarning,
    InvalidXref,
    ObjectNotFound,
    InvalidObjectType,
    UnexpectedEof,
    Io,
    Utf8Error,
    Unsupported,
    InvalidPdf,
    Decode,
    Encode,
    UnsupportedFilter,
    Font,
    Image,
    CircularReference,
    RecursionLimitExceeded,
    InvalidOperation,
    LayoutAnalysis,
    Barcode,
    EncryptedPdf,
    OcrUnavailable,
    Type4Runtime,
  };
  static constexpr std::size_t kVariantCount = 25;

  // Payloads, one type per variant (in variant order).
  struct InvalidHeader { std::string found; };
  struct UnsupportedVersion { std::string version; };
  struct ParseError { std::uint64_t offset = 0; std::string reason; };
  struct ParseWarning { std::uint64_t offset = 0; std::string message; };
  struct InvalidXref {};
  struct ObjectNotFound { std::uint32_t id = 0; std::uint16_t gen = 0; };
  struct InvalidObjectType { std::string expected; std::string found; };
  struct UnexpectedEof {};
  struct Io { platform::IoError error; };
  struct Utf8Error { Utf8DecodeError error; };
  struct Unsupported { std::string text; };
  struct InvalidPdf { std::string text; };
  struct Decode { std::string text; };
  struct Encode { std::string text; };
  struct UnsupportedFilter { std::string filter; };
  struct Font { std::string text; };
  struct Image { std::string text; };
  struct CircularReference { ObjectRef ref; };
  struct RecursionLimitExceeded { std::uint32_t limit = 0; };
  struct InvalidOperation { std::string text; };
  struct LayoutAnalysis { std::string text; };
  struct Barcode { std::string text; };
  struct EncryptedPdf {};
  struct OcrUnavailable { OcrUnavailableReason reason; };
  struct Type4Runtime { std::string text; };

  using Payload = std::variant<InvalidHeader, UnsupportedVersion, ParseError, ParseWarning, InvalidXref, ObjectNotFound,
                               InvalidObjectType, UnexpectedEof, Io, Utf8Error, Unsupported, InvalidPdf, Decode, Encode,
                               UnsupportedFilter, Font, Image, CircularReference, RecursionLimitExceeded,
                               InvalidOperation, LayoutAnalysis, Barcode, EncryptedPdf, OcrUnavailable, Type4Runtime>;

  template <typename P, typename = std::enable_if_t<std::is_constructible_v<Payload, P&&>>>
  PdfError(P&& payload) : payload_(std::forward<P>(payload)) {}

  // Shorthands for the common variants.
  static PdfError parse(std::uint64_t offset, std::string reason) { return ParseError{offset, std::move(reason)}; }
  static PdfError invalid_pdf(std::string text) { return InvalidPdf{std::move(text)}; }
  static PdfError decode(std::string text) { return Decode{std::move(text)}; }
  static PdfError unsupported(std::string text) { return Unsupported{std::move(text)}; }
  static PdfError invalid_operation(std::string text) { return InvalidOperation{std::move(text)}; }
  static PdfError io(platform::IoError error) { return Io{std::move(error)}; }
  static PdfError invalid_type(std::string_view expected, std::string_view found) {
    return InvalidObjectType{std::string(expected), std::string(found)};
  }

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  // The variant name, e.g. "ParseError".
  std::string_view kind_name() const { return kind_name(kind()); }
  static std::string_view kind_name(Kind k);

  const Payload& payload() const { return payload_; }
  template <typename P>
  const P* get_if() const { return std::get_if<P>(&payload_); }
  template <typename P>
  bool is() const { return std::holds_alternative<P>(payload_); }

  // The I/O error of an `Io` variant, else null.
  const platform::IoError* io_error() const {
    auto* p = get_if<Io>();
    return p ? &p->error : nullptr;
  }

  // The message text, e.g. "Object not found: 12 0 R".
  std::string display() const;
  // The diagnostic form, e.g. 'ParseError { offset: 3, reason: "x" }'.
  std::string debug() const;
  // The code the C interface reports.
  int c_code() const;

 private:
  Payload payload_;
};

template <typename T>
using PdfResult = std::expected<T, PdfError>;

}  // namespace pdf_kolim
