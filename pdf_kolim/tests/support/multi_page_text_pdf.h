#pragma once
// Test files of several US-letter pages, each drawn by its own content
// stream in Helvetica (/F1).
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"

namespace pdf_kolim::testing {

// "BT /F1 10 Tf x y Td (text) Tj ET\n".
inline std::string text_at(float x, float y, std::string_view text) {
  return fmt::format("BT /F1 10 Tf {} {} Td ({}) Tj ET\n", x, y, text);
}

// The same wrapped as a pagination artifact of `subtype` (Header, Footer, ...).
inline std::string artifact_at(float x, float y, std::string_view text, std::string_view subtype) {
  return fmt::format("/Artifact << /Type /Pagination /Subtype /{} >> BDC\n{}EMC\n", subtype, text_at(x, y, text));
}

// One page per content stream: pages are objects 10, 12, ..., their
// streams 11, 13, ...
inline std::string multi_page_text_pdf(const std::vector<std::string>& contents) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] >>", kids, contents.size()));
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto page = static_cast<std::uint32_t>(10 + 2 * i);
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
                               page + 1));
    b.stream_object(page + 1, "", contents[i]);
  }
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(),
                             fmt::format("/Size {} /Root 1 0 R", 10 + 2 * contents.size())));
  return b.take();
}

}  // namespace pdf_kolim::testing
