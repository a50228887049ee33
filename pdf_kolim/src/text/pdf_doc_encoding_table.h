#pragma once
// PDFDocEncoding's codes 0x80 to 0x9F, shared by text strings and by the
// font layer's named encodings. The curly double quotes (0x8D, 0x8E) read
// as the ASCII quote and 0x9F (undefined) as nothing.
#include <array>
#include <cstdint>
#include <optional>

namespace pdf_kolim::text {

inline constexpr char32_t kPdfDocUndefined = 0xFFFFFFFF;
inline constexpr std::array<char32_t, 32> kPdfDocHigh = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,            // 80-87
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x0022, 0x0022, 0x2018,            // 88-8F
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,            // 90-97
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, kPdfDocUndefined,  // 98-9F
};

// The character of one byte: the byte itself below 0x80 and from 0xA0.
constexpr std::optional<char32_t> pdf_doc_char(std::uint8_t b) {
  if (b < 0x80 || b >= 0xA0) return char32_t(b);
  const char32_t cp = kPdfDocHigh[b - 0x80];
  if (cp == kPdfDocUndefined) return std::nullopt;
  return cp;
}

}  // namespace pdf_kolim::text
