#pragma once
// Font programs embedded in the real-world fixture PDFs, decoded, and the
// system's DejaVuSans.ttf. Each is empty when its file is not there.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "pdf_kolim/document.h"

namespace pdf_kolim::testing {

// The decoded stream of object `number` (generation 0) of a fixture PDF.
inline std::string fixture_stream(std::string_view file, std::uint32_t number) {
  auto doc = PdfDocument::open(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf/" + std::string(file));
  if (!doc) return {};
  auto object = (*doc)->load_object(ObjectRef(number, 0));
  if (!object) return {};
  auto bytes = (*doc)->decode_stream(*object, number, 0);
  if (!bytes) return {};
  return std::string(bytes->begin(), bytes->end());
}

// 002: FontFile2 of BAAAAA+DejaVuSans ('true', one (1,0) format 0 subtable).
inline std::string fixture_002_dejavu() {
  return fixture_stream("002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf", 5);
}
// 011: FontFile2 of AAAAAA+ArialMT (post format 3, (0,3) and (3,1) subtables).
inline std::string fixture_011_arial() { return fixture_stream("011-google-doc-document_google-doc-document.pdf", 17); }
// 021: FontFile3 /Type1C programs, bare CFF: SFRM0900, SFTI1440, SFTI1200.
inline std::string fixture_021_sfrm0900() { return fixture_stream("021-pdfa_crazyones-pdfa.pdf", 18); }
inline std::string fixture_021_sfti1440() { return fixture_stream("021-pdfa_crazyones-pdfa.pdf", 16); }
inline std::string fixture_021_sfti1200() { return fixture_stream("021-pdfa_crazyones-pdfa.pdf", 17); }
// 022: FontFile2 of DejaVuSans (no cmap table).
inline std::string fixture_022_dejavu() { return fixture_stream("022-pdfkit_pdfkit.pdf", 14); }

inline constexpr std::string_view kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline std::string system_dejavu_sans() {
  std::ifstream in(std::string(kDejaVuSansPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pdf_kolim::testing
