/*
 * Maps each PDF/X level to its printed name through a constexpr switch over string literals, so
 * the returned views never dangle.
 */
#pragma once
// The PDF/X conformance levels and the names validation messages print.
#include <cstdint>
#include <string_view>

namespace pdf_kolim {

// Values run from 0 in declaration order, so a zero-initialised level reads as X1a2001, not as
// unset.
enum class PdfXLevel : std::uint8_t {
  X1a2001,
  X1a2003,
  X3_2002,
  X3_2003,
  X4,
  X4p,
  X5g,
  X5n,
  X5pg,
  X6,
};

constexpr std::string_view pdfx_level_name(PdfXLevel level) {
  switch (level) {
    case PdfXLevel::X1a2001: return "PDF/X-1a:2001";
    case PdfXLevel::X1a2003: return "PDF/X-1a:2003";
    case PdfXLevel::X3_2002: return "PDF/X-3:2002";
    case PdfXLevel::X3_2003: return "PDF/X-3:2003";
    case PdfXLevel::X4: return "PDF/X-4";
    case PdfXLevel::X4p: return "PDF/X-4p";
    case PdfXLevel::X5g: return "PDF/X-5g";
    case PdfXLevel::X5n: return "PDF/X-5n";
    case PdfXLevel::X5pg: return "PDF/X-5pg";
    case PdfXLevel::X6: return "PDF/X-6";
  }
  // Reached only by a value cast from outside the enumerators, such as 10; without a default
  // label, compilers can warn when a new level lacks its case.
  return "";
}

}  // namespace pdf_kolim
