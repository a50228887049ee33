#pragma once
// Failures of the document front, held as data until the Python layer
// turns them into exceptions with the interpreter lock held.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "platform/io_error.h"

namespace krel::documents {

using platform::IoError;

// The failure on the road of to_markdown and to_text.
struct DocumentsError {
  enum class Kind { Io, Unrecognized, UnsupportedBackend, PagesRefused, NeedsOcr, Message };
  Kind kind;
  std::string message;           // Unrecognized, PagesRefused, Message
  IoError io;                    // Io
  std::string format_name;       // UnsupportedBackend
  std::string backend_name;      // UnsupportedBackend
  std::vector<std::uint32_t> pages;  // NeedsOcr, 0-based
  std::uint32_t page_count = 0;      // NeedsOcr

  static DocumentsError from_io(IoError e) { return {Kind::Io, {}, std::move(e), {}, {}, {}, 0}; }
  static DocumentsError unrecognized(std::string m) { return {Kind::Unrecognized, std::move(m), {}, {}, {}, {}, 0}; }
  static DocumentsError unsupported_backend(std::string f, std::string b) {
    return {Kind::UnsupportedBackend, {}, {}, std::move(f), std::move(b), {}, 0};
  }
  static DocumentsError pages_refused(std::string m) { return {Kind::PagesRefused, std::move(m), {}, {}, {}, {}, 0}; }
  static DocumentsError needs_ocr(std::vector<std::uint32_t> p, std::uint32_t count) {
    return {Kind::NeedsOcr, {}, {}, {}, {}, std::move(p), count};
  }
  static DocumentsError msg(std::string m) { return {Kind::Message, std::move(m), {}, {}, {}, {}, 0}; }
};

// A failure of reading the source: a refusal message or an I/O error.
struct SourceFailure {
  std::variant<std::string, IoError> value;
};

// The failure of the PDF lane on the road of the four PDF-only functions.
// Engine failures arrive with their kind already read: an I/O error carried
// by the engine, or any other kind as its display text.
struct PdfLaneFailure {
  enum class Kind { SourceMessage, SourceIo, LaneMessage, EngineIo, Engine, PageSelection };
  Kind kind;
  std::string text;  // every kind but the two I/O kinds
  IoError io;        // SourceIo, EngineIo

  static PdfLaneFailure from_source(SourceFailure f) {
    if (auto* m = std::get_if<std::string>(&f.value)) return {Kind::SourceMessage, std::move(*m), {}};
    return {Kind::SourceIo, {}, std::get<IoError>(std::move(f.value))};
  }
  // The engine's InvalidPdf kind: its display text is "Invalid PDF: " + text.
  static PdfLaneFailure invalid_pdf(const std::string& text) { return {Kind::Engine, "Invalid PDF: " + text, {}}; }
  static PdfLaneFailure engine_io(IoError e) { return {Kind::EngineIo, {}, std::move(e)}; }
};

}  // namespace krel::documents
