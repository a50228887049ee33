#pragma once
// The lexical pass that runs on the PDF worker before the engine parses a
// document: it refuses nesting that would exhaust the parser's stack and
// object streams whose contents cannot be bounded.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace krel::documents {

// Deepest nesting of arrays and dictionaries together; level 101 is refused.
inline constexpr std::uint32_t AUDIT_MAX_NESTING = 100;
// Most that one compressed object or cross-reference stream may inflate to.
inline constexpr std::uint64_t AUDIT_INFLATE_CEILING = 268'435'456;
// Most that all object and cross-reference streams of one document may
// inflate to together, so thousands of small bombs cannot stall the scan.
inline constexpr std::uint64_t AUDIT_INFLATE_BUDGET = 1'073'741'824;

struct AuditLimits {
  std::uint64_t inflate_ceiling = AUDIT_INFLATE_CEILING;
  std::uint64_t inflate_budget = AUDIT_INFLATE_BUDGET;
};

// Success, or the reason of the engine's InvalidPdf refusal (its display
// text is "Invalid PDF: " followed by the reason).
using AuditResult = std::expected<void, std::string>;

// `scan_object_streams` is true for the whole file; the nested scans of
// stream contents pass false.
AuditResult audit_pdf_bytes(std::string_view bytes, bool scan_object_streams);
// The same with other limits (tests use small ones).
AuditResult audit_pdf_bytes(std::string_view bytes, bool scan_object_streams, const AuditLimits& limits);

// Whether "/" + name occurs with a delimiter or the end of the bytes right
// after it. Case-sensitive; escapes are not decoded.
bool has_name_token(std::string_view bytes, std::string_view name);

}  // namespace krel::documents
