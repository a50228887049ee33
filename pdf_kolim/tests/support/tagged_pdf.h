#pragma once
// Tagged test files: a catalog (object 1), one /Pages node (object 2) over
// `pages` pages (objects 3, 4, ...), and the caller's structure, thread and
// other objects. Structure objects are numbered by the caller from
// kFirstFreeObject up.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"

namespace pdf_kolim::testing {

struct TaggedPdf {
  static constexpr std::uint32_t kFirstFreeObject = 100;

  std::uint32_t pages = 1;
  // Extra catalog entries, e.g. "/StructTreeRoot 100 0 R".
  std::string catalog_entries;
  std::vector<std::pair<std::uint32_t, std::string>> objects;

  static std::uint32_t page_id(std::uint32_t index) { return 3 + index; }
  // "4 0 R" for page 1.
  static std::string page_ref(std::uint32_t index) { return fmt::format("{} 0 R", page_id(index)); }

  TaggedPdf& add(std::uint32_t id, std::string body) {
    objects.emplace_back(id, std::move(body));
    return *this;
  }

  std::string build() const {
    PdfFixtureBuilder b;
    b.object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog_entries));
    std::string kids;
    for (std::uint32_t i = 0; i < pages; ++i) kids += page_ref(i) + " ";
    b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    for (std::uint32_t i = 0; i < pages; ++i)
      b.object(page_id(i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    std::uint32_t highest = 2 + pages;
    for (const auto& [id, body] : objects) {
      b.object(id, body);
      highest = std::max(highest, id);
    }
    auto at = b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", highest + 1));
    b.startxref(at);
    return b.take();
  }
};

}  // namespace pdf_kolim::testing
