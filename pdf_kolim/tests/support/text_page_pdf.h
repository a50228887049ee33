#pragma once
// One-page test files drawn with a content stream in Helvetica (/F1) and
// Helvetica-Bold (/F2), optionally tagged, and the spans the extractor
// reads from them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "document_test_files.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim::testing {

struct TextPagePdf {
  std::string content;          // the page's content stream
  std::string catalog_entries;  // e.g. "/StructTreeRoot 20 0 R /MarkInfo << /Marked true >>"
  std::vector<std::pair<std::uint32_t, std::string>> objects;  // numbered from 20 up

  // "BT /F1 10 Tf x y Td (text) Tj ET", with /F2 when bold.
  TextPagePdf& text(float x, float y, const std::string& text, bool bold = false) {
    content += fmt::format("BT /{} 10 Tf {} {} Td ({}) Tj ET\n", bold ? "F2" : "F1", x, y, text);
    return *this;
  }

  std::string build() const {
    PdfFixtureBuilder b;
    b.object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog_entries));
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
    b.stream_object(4, "", content);
    b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    std::uint32_t highest = 6;
    for (const auto& [id, body] : objects) {
      b.object(id, body);
      highest = std::max(highest, id);
    }
    b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", highest + 1)));
    return b.take();
  }
};

inline std::vector<TextSpan> page_spans(PdfDocument& doc) {
  auto spans = doc.extract_raw_spans(0, {}, {}, {});
  if (!spans) {
    ADD_FAILURE() << spans.error().display();
    return {};
  }
  return std::move(*spans);
}

}  // namespace pdf_kolim::testing
