#pragma once
// Page classification vocabulary shared by the engine's passes.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pdf_kolim {

// Reason code of a page classification, in index order.
enum class ClassificationReason : std::uint8_t {
  Ok,
  NativeTextHighConfidence,
  NoTextLayerPresent,
  TextLayerBelowThreshold,
  GlyphMappingMissing,
  EncryptedNoExtractPermission,
  ImageTableReconstructed,
  ImageTableNoStructure,
  ChartNotTranscribed,
  OcrRequestedButUnavailable,
  OcrLowConfidenceFallback,
  Empty,
};
// The serialised name: "ok", "native_text_high_confidence", ...
std::string_view classification_reason_name(ClassificationReason r);
std::optional<ClassificationReason> classification_reason_from_name(std::string_view name);

// Per-page verdict of page classification, in index order.
enum class PageKind : std::uint8_t { Text, Scanned, ImageText, Mixed, Empty };
// "text", "scanned", "image_text", "mixed", "empty"
std::string_view page_kind_name(PageKind k);
std::optional<PageKind> page_kind_from_name(std::string_view name);

}  // namespace pdf_kolim
