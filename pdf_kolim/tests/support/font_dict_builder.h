#pragma once
// Small documents around generated font dictionaries, for the font loader
// tests and the font dictionary fuzz seeds.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/font_dict.h"

namespace pdf_kolim::testing {

struct FixtureObject {
  FixtureObject(std::uint32_t object_id, std::string object_body, std::optional<std::string> stream_data = std::nullopt)
      : id(object_id), body(std::move(object_body)), stream(std::move(stream_data)) {}

  std::uint32_t id = 0;
  std::string body;                   // dictionary entries of a stream, else the whole object
  std::optional<std::string> stream;  // data when the object is a stream
};

// A one-page document (objects 1 and 2) holding `objects` (ids from 3).
inline std::unique_ptr<PdfDocument> document_with(const std::vector<FixtureObject>& objects) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::uint32_t size = 3;
  for (const FixtureObject& o : objects) {
    if (o.stream) {
      b.stream_object(o.id, o.body, *o.stream);
    } else {
      b.object(o.id, o.body);
    }
    size = std::max(size, o.id + 1);
  }
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", size)));
  auto doc = PdfDocument::from_bytes(b.take());
  if (!doc) {
    ADD_FAILURE() << doc.error().display();
    return nullptr;
  }
  return std::move(*doc);
}

// A ToUnicode CMap with one- or two-byte codes and bfchar lines "<src> <dst>".
inline std::string to_unicode_cmap(std::string_view codespace, std::string_view bfchars) {
  return fmt::format(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapType 2 def\n"
      "1 begincodespacerange\n{}\nendcodespacerange\n"
      "1 beginbfchar\n{}\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n",
      codespace, bfchars);
}

}  // namespace pdf_kolim::testing
