#pragma once
// One-page test files whose page carries a given /Annots value, with the
// annotation, field and action objects numbered from 10 up.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "document_test_files.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"

namespace pdf_kolim::testing {

struct AnnotationPagePdf {
  std::string annots;           // the page's /Annots value, e.g. "[10 0 R]"; empty: none
  std::string catalog_entries;  // e.g. "/AcroForm << /DA (/Helv 9 Tf) >>"
  std::vector<std::pair<std::uint32_t, std::string>> objects;  // "stream:" bodies are "dict\ndata"

  std::string build() const {
    PdfFixtureBuilder b;
    b.object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog_entries));
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                            "/Resources << /Font << /F1 5 0 R >> >> {} >>",
                            annots.empty() ? "" : "/Annots " + annots));
    b.stream_object(4, "", "BT ET");
    b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::uint32_t highest = 5;
    for (const auto& [id, body] : objects) {
      if (body.starts_with("stream:")) {
        const auto split = body.find('\n');
        b.stream_object(id, body.substr(7, split - 7), body.substr(split + 1));
      } else {
        b.object(id, body);
      }
      highest = std::max(highest, id);
    }
    b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", highest + 1)));
    return b.take();
  }

  std::unique_ptr<PdfDocument> open() const { return open_bytes(build()); }
};

}  // namespace pdf_kolim::testing
