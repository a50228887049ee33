// Rebuilding a damaged file's table and trailer from its bytes: which object
// headers count, which trailer wins, and the catalog and page-tree root made
// up when the file has none.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "document/reconstruct.h"
#include "document/recovery.h"
#include "pdf_fixture_builder.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using document_detail::find_reconstruction_trailer;
using document_detail::load_object_for_recovery;
using document_detail::reconstruct_xref;
using document_detail::scan_line_start_headers;
using document_detail::scan_object_headers;
using platform::log::CaptureSink;
using platform::log::Level;
using testing::PdfFixtureBuilder;

ByteSource source_of(std::string bytes) { return ByteSource(platform::SharedBytes(std::move(bytes))); }

struct HeaderCase {
  std::string text;
  // Expected entry of object `id`, or none.
  std::uint32_t id;
  std::optional<std::pair<std::uint64_t, std::uint16_t>> entry;  // offset, generation
  std::string message;                                             // a log line, when one is expected
};

TEST(RecoveryHeaderScan, WhichHeadersCount) {
  const std::vector<HeaderCase> cases = {
      {"12 0 obj<< >>", 12, {{0, 0}}, "Validated object 12 gen 0 at offset 0"},
      {"xx 12 3 obj\n<< >>", 12, {{3, 3}}, ""},
      {"12 0 object", 12, std::nullopt,
       "Skipping false positive object header at offset 0 (next byte: 0x65 'e')"},
      {"12 0 obj  \r\n", 12, {{0, 0}}, ""},
      {std::string("12 0 obj\0<<", 11), 12, std::nullopt,
       "Skipping false positive object header at offset 0 (next byte: 0x00 '?')"},
      {"12 0 obj\f[1]", 12, {{0, 0}}, ""},
      {"12 0 obj)", 12, std::nullopt, "(next byte: 0x29 ')')"},
      {"007 0 obj 5", 7, {{0, 0}}, ""},
      {"4294967296 0 obj<<>>", 0, std::nullopt, "Failed to parse object number at offset 0"},
      {"4294967295 0 obj<<>>", 4294967295u, {{0, 0}}, ""},
      {"5 65536 obj<<>>", 5, std::nullopt, "Failed to parse generation number at offset 0"},
      {"1 0 endobj", 1, std::nullopt, ""},
      // Unicode white space between the parts (U+00A0, U+3000).
      {"9\xC2\xA0" "0\xE3\x80\x80obj<<>>", 9, {{0, 0}}, ""},
      // A digit of another script starts a header whose number cannot be read.
      {"\xD9\xA1 0 obj<<>>", 1, std::nullopt, "Failed to parse object number at offset 0"},
      // The leftmost match starts at the second number.
      {"1 2 3 obj<<>>", 2, {{2, 3}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CaptureSink capture(Level::Trace);
    auto scan = scan_object_headers(c.text);
    const XrefEntry* e = scan.table.get(c.id);
    if (c.entry) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->offset, c.entry->first);
      EXPECT_EQ(e->generation, c.entry->second);
      EXPECT_EQ(e->entry_type, XrefEntryType::Uncompressed);
      EXPECT_TRUE(e->in_use);
    } else {
      EXPECT_EQ(e, nullptr);
    }
    if (!c.message.empty()) {
      EXPECT_TRUE(capture.contains(c.message)) << fmt::format("{}", fmt::join(capture.messages(), "\n"));
    }
  }
}

TEST(RecoveryHeaderScan, LaterHeaderWinsAndEveryHeaderCounts) {
  for (auto [first_gen, second_gen] : {std::pair{0, 1}, std::pair{1, 0}}) {
    std::string file = std::string(100, ' ') + fmt::format("7 {} obj\n<< >>\nendobj\n", first_gen);
    file.resize(900, ' ');
    file += fmt::format("7 {} obj\n<< >>\nendobj\n", second_gen);
    auto scan = scan_object_headers(file);
    ASSERT_NE(scan.table.get(7), nullptr);
    EXPECT_EQ(scan.table.get(7)->offset, 900u);
    EXPECT_EQ(scan.table.get(7)->generation, second_gen);
    EXPECT_EQ(scan.accepted, 2u);
    EXPECT_EQ(scan.table.size(), 1u);
  }
}

TEST(RecoveryHeaderScan, SearchFromEachKeywordFindsWhatAFullScanFinds) {
  // Byte soup of digits, ASCII and Unicode white space and digits (NBSP,
  // ideographic space, Arabic-Indic and Devanagari digits), broken UTF-8,
  // keywords and bytes that stop headers.
  const std::vector<std::string> pieces = {"1",  "0",  "7",  " ",   "\n", "\r\n", "\t", "obj", "obj",  "endobj",
                                           "<<", "x",  "[",  "(",   "\xC2\xA0", "\xE3\x80\x80", "\xD9\xA3",
                                           "\xE0\xA5\xA6", "\xA5", "\xE0\xA5", "\xFF", "00", "4294967296"};
  std::mt19937 rng(47);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 60);
    for (int i = 0; i < length; ++i) text += pieces[rng() % pieces.size()];
    auto fast = scan_object_headers(text);
    document_detail::HeaderScan full;
    document_detail::scan_headers_between(text, 0, text.size(), full);
    ASSERT_EQ(fast.accepted, full.accepted) << text;
    ASSERT_EQ(fast.table.size(), full.table.size()) << text;
    for (const auto& [id, entry] : full.table) {
      const XrefEntry* e = fast.table.get(id);
      ASSERT_NE(e, nullptr) << text;
      ASSERT_EQ(*e, entry) << text;
    }
  }
}

TEST(RecoveryHeaderScan, NoHeaderFails) {
  CaptureSink capture(Level::Info);
  auto result = reconstruct_xref(source_of("%PDF-1.4\nnothing here\n"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "Invalid PDF: No objects found during xref reconstruction");
  EXPECT_TRUE(capture.contains("Reconstructed xref with 0 objects"));
}

// Runs the trailer choice over a file scanned the way reconstruction does.
PdfResult<document_detail::TrailerChoice> choose(const std::string& file) {
  auto scan = scan_object_headers(file);
  ByteSource source = source_of(file);
  return find_reconstruction_trailer(source.all(), source, scan.table);
}

TEST(RecoveryTrailer, LastRootTrailerWithLaterFallbackKeys) {
  const std::string objects = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  {
    auto r = choose(objects + "trailer\n<< /Root 1 0 R /Size 1 >>\ntrailer <</Root 5 0 R>>\n");
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(r->trailer.dict()->get("Root")->as_reference(), ObjectRef(5, 0));
    EXPECT_TRUE(r->synthesized.empty());
  }
  struct Case {
    std::string file;
    ObjectRef info;
  };
  std::string root_trailer = "trailer << /Root 1 0 R /Info 1 0 R >>\n";
  std::string rootless = "trailer << /Info 9 0 R /ID [(a)(b)] >>\n";
  const std::vector<Case> cases = {
      {objects + root_trailer + rootless, ObjectRef(9, 0)},  // the /Root-less one lies later
      {rootless + objects + root_trailer, ObjectRef(1, 0)},  // it lies earlier
      {rootless + objects + "trailer << /Root 1 0 R >>\n", ObjectRef(9, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = choose(c.file);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(r->trailer.dict()->get("Info")->as_reference(), c.info);
    EXPECT_TRUE(r->trailer.dict()->contains("ID"));
  }
  // An empty trailer is never kept; a /Root that is no reference is.
  auto odd = choose(objects + "trailer << /Root (x) >>\ntrailer << >>\n");
  ASSERT_TRUE(odd.has_value());
  EXPECT_TRUE(odd->trailer.dict()->get("Root")->is_string());
}

TEST(RecoveryTrailer, MinimalTrailerOverFoundCatalog) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Producer (x) >>");
  b.object(3, "<< /Type /Catalog /Pages 4 0 R >>", 2);
  b.object(4, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.raw("trailer << /Info 1 0 R /Size 99 >>\n");
  CaptureSink capture(Level::Info);
  auto r = choose(b.bytes());
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const Dictionary* t = r->trailer.dict();
  EXPECT_EQ(t->get("Root")->as_reference(), ObjectRef(3, 2));
  EXPECT_EQ(t->get("Size")->as_integer(), 3);  // distinct numbers found, not the written /Size
  EXPECT_EQ(t->get("Info")->as_reference(), ObjectRef(1, 0));
  EXPECT_TRUE(r->synthesized.empty());
  EXPECT_TRUE(capture.contains("Found catalog: object 3 gen 2"));
}

TEST(RecoveryTrailer, FlatPagesOverOrphanPages) {
  PdfFixtureBuilder b;
  for (std::uint32_t id : {30u, 10u, 20u}) b.object(id, "<< /Type /Page /Parent 99 0 R >>");
  b.object(40, "(filler)");
  CaptureSink capture(Level::Info);
  auto r = choose(b.bytes());
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->trailer.dict()->get("Root")->as_reference(), ObjectRef(41, 0));
  ASSERT_EQ(r->synthesized.size(), 2u);
  EXPECT_EQ(r->synthesized[0].ref, ObjectRef(42, 0));
  const Dictionary* pages = r->synthesized[0].object.dict();
  EXPECT_TRUE(pages->get("Type")->is_name("Pages"));
  EXPECT_EQ(pages->get("Count")->as_integer(), 3);
  EXPECT_EQ(*pages->get("Kids"), Object(Array{Object::reference(10, 0), Object::reference(20, 0),
                                               Object::reference(30, 0)}));
  EXPECT_EQ(*pages->get("MediaBox"),
            Object(Array{Object::integer(0), Object::integer(0), Object::integer(612), Object::integer(792)}));
  EXPECT_EQ(r->synthesized[1].ref, ObjectRef(41, 0));
  EXPECT_EQ(r->synthesized[1].object.dict()->get("Pages")->as_reference(), ObjectRef(42, 0));
  EXPECT_TRUE(capture.contains("Recovery: synthesizing flat /Pages over 3 orphan pages"));
}

TEST(RecoveryTrailer, SurvivingPagesNode) {
  struct Case {
    std::string second_node;
    std::uint32_t surviving;
  };
  for (const auto& c : {Case{"<< /Type /Pages /Kids [] >>", 6}, Case{"<< /Type /Pages /Parent 5 0 R >>", 5}}) {
    PdfFixtureBuilder b;
    b.object(5, "<< /Type /Pages /Parent 6 0 R >>");
    b.object(6, c.second_node, 3);
    auto r = choose(b.bytes());
    ASSERT_TRUE(r.has_value()) << r.error().display();
    ASSERT_EQ(r->synthesized.size(), 1u);
    EXPECT_EQ(r->synthesized[0].ref, ObjectRef(7, 0));
    EXPECT_EQ(r->synthesized[0].object.dict()->get("Pages")->as_reference(), ObjectRef(c.surviving, 0));
  }
}

TEST(RecoveryTrailer, NumberingExhausted) {
  {
    PdfFixtureBuilder b;
    b.object(1, "<< /Type /Page >>");
    b.object(4294967295u, "<< /Type /Pages >>");
    auto r = choose(b.bytes());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(),
              "Invalid PDF: Cannot reconstruct: the file's object numbering leaves no free number for a synthesized "
              "Catalog");
  }
  {
    PdfFixtureBuilder b;
    b.object(1, "<< /Type /Page >>");
    b.object(4294967294u, "(x)");
    auto r = choose(b.bytes());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(),
              "Invalid PDF: Cannot reconstruct: the file's object numbering leaves no free number for a synthesized "
              "/Pages node");
  }
  {
    PdfFixtureBuilder b;
    b.object(1, "<< /Producer (x) >>");
    auto r = choose(b.bytes());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "Invalid PDF: Could not find catalog or any page in reconstructed xref");
  }
}

TEST(RecoveryTrailer, CatalogAndPagesPackedInObjectStreams) {
  {
    PdfFixtureBuilder b;
    b.object_stream(8, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
                    true);
    CaptureSink capture(Level::Info);
    auto r = choose(b.bytes());
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(r->trailer.dict()->get("Root")->as_reference(), ObjectRef(1, 0));
    ASSERT_EQ(r->synthesized.size(), 2u);
    EXPECT_EQ(r->synthesized[0].ref, ObjectRef(1, 0));
    EXPECT_EQ(r->synthesized[1].ref, ObjectRef(2, 0));
    EXPECT_TRUE(capture.contains("Recovery: Catalog 1 recovered from an object stream"));
  }
  {
    PdfFixtureBuilder b;
    b.object_stream(3, {{12, "<< /Type /Page >>"}, {11, "<< /Type /Page >>"}});
    CaptureSink capture(Level::Info);
    auto r = choose(b.bytes());
    ASSERT_TRUE(r.has_value()) << r.error().display();
    // Packed numbers count for the numbering: M = 12.
    EXPECT_EQ(r->trailer.dict()->get("Root")->as_reference(), ObjectRef(13, 0));
    ASSERT_EQ(r->synthesized.size(), 4u);
    EXPECT_EQ(r->synthesized[2].ref, ObjectRef(14, 0));
    EXPECT_EQ(*r->synthesized[2].object.dict()->get("Kids"),
              Object(Array{Object::reference(11, 0), Object::reference(12, 0)}));
    EXPECT_TRUE(capture.contains("Recovery: flat /Pages over 2 ObjStm-packed pages"));
  }
}

TEST(RecoveryRead, StopsAtTheLineHoldingEndobj) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
    Object expected;
  };
  const std::vector<Case> cases = {
      {"5 0 obj << /A 1 >> endobj 6 0 obj (later)", std::nullopt, Object(Dictionary{{"A", Object::integer(1)}})},
      // Carriage returns alone do not end a line: read to the end of the file.
      {"5 0 obj\r[1 2]\rendobj\r6 0 obj\r(x)\r", std::nullopt,
       Object(Array{Object::integer(1), Object::integer(2)})},
      {"5 0 obj\n(abc)", std::nullopt, Object::string("abc")},  // no endobj: read to the end
      {"5 0 ", std::string("Failed to parse object at byte 0: failed to parse 'obj' keyword"), Object()},
      {"  ", std::string("Failed to parse object at byte 0: failed to parse object number"), Object()},
      {"5 0 obj", std::string("Failed to parse object at byte 0: failed to parse object: "), Object()},
      {"5 0 obj\n" + std::string(1'048'576, ' ') + "1\nendobj\n", std::string("Invalid PDF: Object too large"),
       Object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto r = load_object_for_recovery(source_of(c.text), 0);
    if (c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_TRUE(r.error().display().starts_with(*c.error)) << r.error().display();
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      EXPECT_EQ(*r, c.expected);
    }
  }
  // Exactly at the ceiling still reads.
  std::string body = "5 0 obj\n1\nendobj\n";
  std::string exact = body.substr(0, 8) + std::string(1'048'576 - body.size(), ' ') + body.substr(8);
  ASSERT_EQ(exact.size(), 1'048'576u);
  EXPECT_TRUE(load_object_for_recovery(source_of(exact), 0).has_value());
}

// Many headers on one CR-only "line": every read runs to the size ceiling,
// and the header and trailer scans must stay single passes.
TEST(RecoveryRead, CarriageReturnOnlyFileStaysLinear) {
  std::string file = "%PDF-1.4\r";
  for (std::uint32_t id = 1; id <= 20000; ++id)
    file += fmt::format("{} 0 obj\r<< /Type /Page /Pad ({}) >>\rendobj\r", id, std::string(200, 'x'));
  ASSERT_GT(file.size(), 4'000'000u);
  auto r = reconstruct_xref(source_of(file));
  // Every recovery read is too large, so no catalog and no page is seen.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "Invalid PDF: Could not find catalog or any page in reconstructed xref");
}

TEST(RecoveryTrailer, LongTrailerIsReadWhole) {
  std::string file = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  file += "trailer\n<< /Pad (" + std::string(20000, 'p') + ") /Root 1 0 R /Size 2 >>\n";
  auto r = choose(file);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->trailer.dict()->get("Size")->as_integer(), 2);  // the written trailer, not a minimal one
}

// Keywords nested inside unterminated strings: every candidate parse would
// run to the end of the file. The rereads stop at their budget and the
// catalog is still found by the object scan.
TEST(RecoveryTrailer, NestedTrailerKeywordsStayBounded) {
  std::string file = "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  for (int i = 0; i < 200000; ++i) file += "trailer<</A (";
  CaptureSink capture(Level::Warn);
  auto r = choose(file);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->trailer.dict()->get("Root")->as_reference(), ObjectRef(1, 0));
  EXPECT_TRUE(capture.contains("rereads of undecided candidates exceed 67108864 bytes"));
}

// Headers nested in one long string: each recovery read spans most of the
// file. The reads share a budget, after which the objects left count as
// unreadable.
TEST(RecoveryRead, OverlappingReadsStayBounded) {
  std::string file;
  for (std::uint32_t id = 1; id <= 4096; ++id) file += fmt::format("{} 0 obj (", id) + std::string(240, 'x');
  file += "endobj\n";
  CaptureSink capture(Level::Warn);
  auto r = reconstruct_xref(source_of(file));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "Invalid PDF: Could not find catalog or any page in reconstructed xref");
  EXPECT_TRUE(capture.contains("Recovery reads stopped at object "));
}

TEST(RecoveryOffsetMap, LineStartHeaders) {
  const std::string file =
      "12 0 obj\n<<>>\nendobj 13 0 obj\n(x)\n"  // 13 is not at a line start
      "14  obj\r(x)\n"                          // no generation digits: recorded
      "15 0 obj%\n"                             // "%" may not follow the keyword
      "16 0 obj<<>>\n"
      "12 1 obj\n(later)\n"                     // the first header of 12 wins
      "17 0 obj";
  auto map = scan_line_start_headers(file);
  EXPECT_EQ(map.at(12), 0u);
  EXPECT_FALSE(map.contains(13));
  EXPECT_EQ(map.at(14), file.find("14  obj"));
  EXPECT_FALSE(map.contains(15));
  EXPECT_EQ(map.at(16), file.find("16 0 obj"));
  EXPECT_EQ(map.at(17), file.find("17 0 obj"));
  EXPECT_EQ(map.size(), 4u);
}

}  // namespace
}  // namespace pdf_kolim
