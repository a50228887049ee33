// Every real-world PDF fixture opens through the regular cross-reference
// path, and its table points at real object headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/lexer.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> pdf_fixtures() {
  std::vector<fs::path> files;
  const fs::path dir = "../shared/fixtures/pdf";
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// "N G obj" at the offset, with N the expected object number.
bool object_header_at(std::string_view file, std::uint64_t offset, std::uint32_t id) {
  if (offset >= file.size()) return false;
  auto n = read_token(file.substr(offset));
  if (!n || n->token.kind != TokenKind::Integer || n->token.integer != id) return false;
  auto g = read_token(n->rest);
  if (!g || g->token.kind != TokenKind::Integer) return false;
  auto kw = read_token(g->rest);
  return kw && kw->token.kind == TokenKind::ObjStart;
}

// Files whose cross-reference data is destroyed and that open only once
// the table can be rebuilt by scanning the file. (017, with a run of NUL
// bytes over its main table, now opens through the rebuild.)
const std::vector<std::string> kNeedReconstruction = {};

TEST(DocumentFixtures, AllOpen) {
  auto files = pdf_fixtures();
  if (files.empty()) GTEST_SKIP() << "fixtures not present";
  int encrypted = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto doc = PdfDocument::open(path);
    if (std::find(kNeedReconstruction.begin(), kNeedReconstruction.end(), path.filename().string()) !=
        kNeedReconstruction.end()) {
      if (!doc) {
        EXPECT_EQ(doc.error().kind(), PdfError::Kind::InvalidXref);
      }
      continue;
    }
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    PdfDocument& d = **doc;
    std::string_view bytes = d.source().all();

    // The version is the header's.
    std::string_view header = bytes.substr(d.header_offset(), 8);
    EXPECT_EQ(d.version(), (PdfVersion{static_cast<std::uint8_t>(header[5] - '0'),
                                       static_cast<std::uint8_t>(header[7] - '0')}));
    ASSERT_NE(d.trailer_dict(), nullptr);
    EXPECT_TRUE(d.trailer_dict()->get("Root")->is_reference());
    EXPECT_GT(d.xref().size(), 1u);

    // Every in-use uncompressed entry points at its object; every compressed
    // one names an object stream the table knows.
    for (const auto& [id, entry] : d.xref()) {
      if (!entry.in_use) continue;
      if (entry.entry_type == XrefEntryType::Uncompressed) {
        EXPECT_TRUE(object_header_at(bytes, entry.offset, id)) << fmt::format("object {} at {}", id, entry.offset);
      } else {
        const XrefEntry* holder = d.xref().get(static_cast<std::uint32_t>(entry.offset));
        ASSERT_NE(holder, nullptr) << fmt::format("object {} in stream {}", id, entry.offset);
        EXPECT_EQ(holder->entry_type, XrefEntryType::Uncompressed);
      }
    }

    if (d.is_encrypted()) {
      ++encrypted;
      EXPECT_TRUE(d.is_locked());
      EXPECT_TRUE(d.trailer_dict()->get("ID")->is_array());
    }
  }
  EXPECT_EQ(encrypted, 1);
}

}  // namespace
}  // namespace pdf_kolim
