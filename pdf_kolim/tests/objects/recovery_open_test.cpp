// Damaged files that open: a rebuilt table after a broken startxref, a
// made-up catalog over orphan pages, offsets written relative to a late
// header, a /Root that points at garbage, and the last-resort offset map.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::PdfFixtureBuilder;

// A classic file of three pages whose startxref points past the end.
std::string with_broken_startxref() {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>");
  for (std::uint32_t id : {3u, 4u, 5u}) b.object(id, "<< /Type /Page /Parent 2 0 R >>");
  auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R");
  b.startxref(xref);
  std::string file = b.take();
  std::size_t at = file.rfind("startxref");
  // The table itself stays sound; what breaks is the pointer to it. rfind takes the last keyword,
  // and npos replaces everything from there to the end, so the old number cannot survive behind
  // the new one.
  file.replace(at, std::string::npos, "startxref\n999999\n%%EOF\n");
  return file;
}

TEST(RecoveryOpen, BrokenStartxrefIsRebuilt) {
  CaptureSink capture(Level::Info);
  auto doc = PdfDocument::from_bytes(with_broken_startxref());
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  // One star opens the result, the other the pointer in it. d refers to what doc owns, so doc must
  // outlive it.
  PdfDocument& d = **doc;
  EXPECT_TRUE(capture.contains("Regular xref parsing failed: ")) << fmt::format("{}", fmt::join(capture.messages(), "\n"));
  EXPECT_TRUE(capture.contains(", attempting reconstruction"));
  EXPECT_TRUE(capture.contains("Successfully reconstructed xref table"));
  // The catalog, the page-tree root and three pages. The table's free entry 0 has no object
  // header, so the scan does not count it.
  EXPECT_TRUE(capture.contains("Reconstructed xref with 5 objects"));
  EXPECT_EQ(d.trailer_dict()->get("Root")->as_reference(), ObjectRef(1, 0));
  EXPECT_EQ(d.page_count(), 3u);
  std::string_view bytes = d.source().all();
  for (std::uint32_t id = 1; id <= 5; ++id) {
    const XrefEntry* e = d.xref().get(id);
    ASSERT_NE(e, nullptr) << id;
    // The offset has to be that of the header's first digit. One past the end of the file would
    // make substr throw instead of failing the comparison.
    EXPECT_TRUE(bytes.substr(e->offset).starts_with(fmt::format("{} 0 obj", id)));
  }
  // The offset map is already there: no scan happens on a miss.
  auto offsets = lock_or_recover(d.offset_map());
  ASSERT_TRUE(offsets->has_value());
  EXPECT_EQ((*offsets)->size(), 5u);
}

TEST(RecoveryOpen, OrphanPagesGetACatalogAndPageTree) {
  PdfFixtureBuilder b("%PDF-1.4\n");
  // The highest number in the file is 6, so the made-up catalog gets 7 and the page-tree root 8.
  for (std::uint32_t id : {4u, 5u, 6u}) b.object(id, "<< /Type /Page /MediaBox [0 0 200 200] >>");
  b.raw("%%EOF\n");
  CaptureSink capture(Level::Info);
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  PdfDocument& d = **doc;
  EXPECT_TRUE(capture.contains("Recovery: synthesizing flat /Pages over 3 orphan pages"));
  EXPECT_EQ(d.trailer_dict()->get("Root")->as_reference(), ObjectRef(7, 0));
  EXPECT_EQ(d.page_count(), 3u);
  // /Size is the count of objects found (4, 5 and 6), not the highest number plus one, and it
  // leaves out the two made-up ones.
  EXPECT_EQ(d.trailer_dict()->get("Size")->as_integer(), 3);
  // The made-up objects have no bytes in the file to be read again, so the cache has to hold them;
  // this is why pinning matters below.
  auto cache = lock_or_recover(d.object_cache());
  auto catalog = cache->get(ObjectRef(7, 0));
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->dict()->get("Pages")->as_reference(), ObjectRef(8, 0));
  auto pages = cache->get(ObjectRef(8, 0));
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(pages->dict()->get("Count")->as_integer(), 3);
  // Pinned: they survive an emptying of the cache.
  cache->retain_pinned();
  EXPECT_TRUE(cache->contains(ObjectRef(7, 0)));
  EXPECT_TRUE(cache->contains(ObjectRef(8, 0)));
}

TEST(RecoveryOpen, OffsetsRelativeToALateHeaderAreShifted) {
  // The newlines push the whole file back by 100 bytes while the table keeps its old offsets, so
  // its in-use entries are all wrong by the same 100.
  std::string file = std::string(100, '\n') + PdfFixtureBuilder::simple_classic();
  CaptureSink capture(Level::Info);
  auto doc = PdfDocument::from_bytes(file);
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  PdfDocument& d = **doc;
  EXPECT_EQ(d.header_offset(), 100u);
  EXPECT_TRUE(capture.contains("Probe object 1 not loadable at xref offset, adjusting all offsets by header_offset=100"))
      << fmt::format("{}", fmt::join(capture.messages(), "\n"));
  // No root failure here and no offset map below: shifting the table was enough, and the rebuild
  // did not run.
  EXPECT_FALSE(capture.contains("Root object not loadable"));
  EXPECT_TRUE(d.source().all().substr(d.xref().get(1)->offset).starts_with("1 0 obj"));
  EXPECT_FALSE(lock_or_recover(d.offset_map())->has_value());
}

TEST(RecoveryOpen, RootPointingAtGarbageIsRebuilt) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  auto rows = b.pending_rows_with_free_head();
  // Row 0 is the free head, so rows[1] is object 1. Three bytes on, a reader meets " obj" without
  // the "1 0" before it.
  rows[1].field2 += 3;  // object 1's offset lands inside its header
  auto xref = b.classic_xref(rows, "/Size 3 /Root 1 0 R");
  b.startxref(xref);
  CaptureSink capture(Level::Info);
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  EXPECT_TRUE(capture.contains("Root object not loadable after xref parse, falling back to xref reconstruction"));
  EXPECT_TRUE((*doc)->source().all().substr((*doc)->xref().get(1)->offset).starts_with("1 0 obj"));
  EXPECT_TRUE(lock_or_recover((*doc)->offset_map())->has_value());

  // When the rebuild fails too, the table as read is kept.
  std::string hopeless = "%PDF-1.4\nxref\n0 2\n0000000000 65535 f \n0000000000 00000 n \ntrailer\n<< /Root 1 0 R >>\n"
                         "startxref\n9\n%%EOF\n";
  // The header line is 9 bytes long, so startxref 9 does find the table, but object 1's offset 0
  // points at "%PDF". No object header stands anywhere in the text, so a rebuild has nothing to
  // collect.
  auto kept = PdfDocument::from_bytes(hopeless);
  ASSERT_TRUE(kept.has_value()) << kept.error().display();
  // The free entry 0 counts too.
  EXPECT_EQ((*kept)->xref().size(), 2u);
}

TEST(RecoveryOpen, OffsetMapIsBuiltOnceFromLineStarts) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::uint64_t stray = b.object(9, "(not in the table)");
  b.object(9, "(a later copy)");
  auto rows = b.pending_rows_with_free_head();
  // Both copies of object 9 leave the table, so finding it takes the file scan.
  std::erase_if(rows, [](const testing::XrefRow& r) { return r.id == 9; });
  auto xref = b.classic_xref(rows, "/Size 3 /Root 1 0 R");
  b.startxref(xref);
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  PdfDocument& d = **doc;
  // Opening must not have built the map, or the rebuild below would have nothing to log. The guard
  // is a temporary, released at the end of this statement.
  ASSERT_FALSE(lock_or_recover(d.offset_map())->has_value());

  CaptureSink capture(Level::Info);
  auto found = d.rebuild_offset_map(ObjectRef(9, 0));
  ASSERT_TRUE(found.has_value()) << found.error().display();
  // The first copy wins here, whereas the table rebuild through scan_object_headers takes the
  // later one.
  EXPECT_EQ(*found, stray);
  EXPECT_TRUE(capture.contains("Building object offset map from file scan (triggered by object 9 0)"));
  // Numbers 1, 2 and 9; the two copies of 9 count once.
  EXPECT_TRUE(capture.contains("File scan found 3 objects"));

  auto missing = d.rebuild_offset_map(ObjectRef(77, 1));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "Object not found: 77 1 R");
  // The second request used the kept map: one build only.
  std::size_t builds = 0;
  for (const auto& m : capture.messages()) builds += m.starts_with("Building object offset map");
  EXPECT_EQ(builds, 1u);
}

TEST(RecoveryOpen, DamagedRealFileOpens) {
  const char* path = "../shared/fixtures/pdf/017-unreadable-meta-data_unreadablemetadata.pdf";
  // The path is relative to the working directory; run from elsewhere, the test is skipped instead
  // of failing.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture not present";
  auto doc = PdfDocument::open(path);
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  const Dictionary* trailer = (*doc)->trailer_dict();
  ASSERT_NE(trailer, nullptr);
  auto root = trailer->get("Root")->as_reference();
  ASSERT_TRUE(root.has_value());
  const XrefEntry* entry = (*doc)->xref().get(root->id);
  ASSERT_NE(entry, nullptr);
  // Compares the object number alone and leaves the generation open.
  EXPECT_TRUE((*doc)->source().all().substr(entry->offset).starts_with(fmt::format("{} ", root->id)));
  // Only three of its page dictionaries survive the damage.
  auto pages = (*doc)->page_count();
  ASSERT_TRUE(pages.has_value()) << pages.error().display();
  EXPECT_GE(*pages, 3u);
}

}  // namespace
}  // namespace pdf_kolim
