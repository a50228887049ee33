#include "dovrel/detect.h"

#include <algorithm>

namespace dovrel {
namespace {
constexpr std::string_view kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kZipSignature("PK\x03\x04", 4);
}  // namespace

std::optional<DocFormat> detect(std::string_view data) {
  if (data.size() >= 5 && data.starts_with("{\\rtf")) return DocFormat::Rtf;
  if (data.size() >= 8 && data.starts_with(kOle2Signature)) return std::nullopt;
  if (data.size() >= 4 && data.starts_with(kZipSignature)) return std::nullopt;
  if (data.size() < 5) return std::nullopt;
  const std::size_t window = std::min<std::size_t>(data.size(), 1024);
  if (data.substr(0, window).find("%PDF-") != std::string_view::npos) return DocFormat::Pdf;
  return std::nullopt;
}

}  // namespace dovrel
