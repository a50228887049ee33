// Opening documents from bytes: header, version, cross-reference data,
// trailer and the record.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::PdfFixtureBuilder;

// Runs each header through both modes of parse_pdf_version. Lenient mode turns an unsupported or
// malformed version into 1.4 plus one warning, while strict mode returns an error for the same
// bytes. For "%PDF-3.0" that means version 1.4 and a warning in one mode, and UnsupportedVersion
// in the other.
TEST(ParsePdfVersion, LenientAndStrict) {
  struct Case {
    std::string header;
    PdfVersion lenient;
    std::string warning;       // lenient mode
    // Compared as a prefix, so a row may leave off the closing quote that the error text puts
    // after what was found.
    std::string strict_error;  // display text; empty when strict succeeds too
  };
  const std::vector<Case> cases = {
      {"%PDF-1.7", {1, 7}, "", ""},
      {"%PDF-2.0", {2, 0}, "", ""},
      {"%PDF-0.9", {0, 9}, "", ""},
      {"%PDF-1.1", {1, 1}, "", ""},  // "%PDF-1.10": only one minor digit is read
      {"%PDF-3.0", {1, 4}, "Unsupported PDF version 3.0, defaulting to 1.4", "Unsupported PDF version: 3.0"},
      {"%PDF-0.0", {1, 4}, "Unsupported PDF version 0.0, defaulting to 1.4", "Unsupported PDF version: 0.0"},
      {"%PDF-1,4", {1, 4}, "Malformed PDF version format (expected '.', found ','), defaulting to 1.4",
       "Invalid PDF header: expected '%PDF-', found 'Invalid version format: expected '.', found ','"},
      {"%PDF-a.b", {1, 4}, "Malformed PDF version 'a.b' (non-digit characters), defaulting to 1.4",
       "Invalid PDF header: expected '%PDF-', found 'Invalid version: a.b (not digits)'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // A fresh sink for each row keeps one header's warning from satisfying or spoiling the check
    // of the next.
    CaptureSink capture(Level::Warn);
    auto lenient = parse_pdf_version(c.header, true);
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(*lenient, c.lenient);
    if (c.warning.empty()) {
      EXPECT_TRUE(capture.messages().empty());
    } else {
      EXPECT_TRUE(capture.contains(c.warning));
    }
    // The strict call comes after the warning checks, so nothing it logs can affect the lenient
    // expectations.
    auto strict = parse_pdf_version(c.header, false);
    if (c.strict_error.empty()) {
      EXPECT_TRUE(strict.has_value());
    } else {
      ASSERT_FALSE(strict.has_value());
      EXPECT_TRUE(strict.error().display().starts_with(c.strict_error)) << strict.error().display();
    }
  }
  EXPECT_EQ(*parse_pdf_version("%PDF-1.10", true), (PdfVersion{1, 1}));
  // Lenient mode forgives the version digits but not the marker itself: without "%PDF-" at the
  // start the call fails in both modes.
  auto wrong = parse_pdf_version("%FDP-1.4", true);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().display(), "Invalid PDF header: expected '%PDF-', found 'Expected '%PDF-', found '%FDP-''");
  auto strict_unsupported = parse_pdf_version("%PDF-3.0", false);
  EXPECT_EQ(strict_unsupported.error().kind(), PdfError::Kind::UnsupportedVersion);
}

TEST(DocumentOpen, SimpleClassicFile) {
  auto doc = PdfDocument::from_bytes(PdfFixtureBuilder::simple_classic());
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  EXPECT_EQ((*doc)->version(), (PdfVersion{1, 7}));
  EXPECT_EQ((*doc)->header_offset(), 0u);
  EXPECT_EQ((*doc)->xref().size(), 6u);
  ASSERT_NE((*doc)->trailer_dict(), nullptr);
  EXPECT_EQ((*doc)->trailer_dict()->get("Root")->as_reference(), ObjectRef(1, 0));
  EXPECT_FALSE((*doc)->is_encrypted());
  EXPECT_FALSE((*doc)->is_locked());
  // The offset map is an optional behind a lock, and it is still empty after a file has opened
  // through its regular cross-reference table.
  EXPECT_FALSE(lock_or_recover((*doc)->offset_map())->has_value());
}

// The stream's rows are both compressed and PNG-predicted here, so the filter and the predictor
// must be undone before any entry can be read.
TEST(DocumentOpen, XrefStreamFile) {
  testing::XrefStreamOptions options;
  options.flate = true;
  options.png_up = true;
  auto doc = PdfDocument::from_bytes(PdfFixtureBuilder::simple_xref_stream(options));
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  const XrefTable& xref = (*doc)->xref();
  // For a compressed entry the offset field holds the number of the object stream, and the next
  // field holds the index inside it. Object 4 therefore reads as stream 6, index 1.
  for (std::uint32_t id = 3; id <= 5; ++id)
    EXPECT_EQ(*xref.get(id), (XrefEntry{XrefEntryType::Compressed, 6, static_cast<std::uint16_t>(id - 3), true}));
  EXPECT_EQ((*doc)->trailer_dict()->get("Root")->as_reference(), ObjectRef(1, 0));
}

TEST(DocumentOpen, RepairsWhileOpeningAreRecorded) {
  (void)take_thread_warnings();  // records earlier tests left on this thread
  std::string file = PdfFixtureBuilder::simple_xref_stream();
  // Overstate the cross-reference stream's /Length: the data is found by
  // scanning for "endstream" instead, with a warning.
  std::size_t xref_obj = file.find("7 0 obj");
  // The search starts at object 7, so the /Length of an earlier stream is left alone. The edit
  // also lies behind the start of that object, so an offset pointing to it stays right although
  // the file changes size.
  std::size_t length = file.find("/Length ", xref_obj);
  std::size_t end = file.find(" >>", length);
  file.replace(length, end - length, "/Length 99999");
  auto doc = PdfDocument::from_bytes(file);
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  // Warnings raised while parsing are first collected per thread. Opening moves them into the
  // document's own list, which is why the thread's list must be empty again below. A leftover
  // there would be credited to the next document opened on this thread.
  auto warnings = (*doc)->warning_list().snapshot();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "Stream /Length 99999 is incorrect, falling back to endstream scan");
  EXPECT_EQ(warnings[0].spec_section, "7.3.8.2");
  EXPECT_TRUE(take_thread_warnings().empty());
  // Entry 4 can only be known if the cross-reference data was really recovered by the scan, not
  // merely skipped with a warning.
  EXPECT_EQ((*doc)->xref().get(4)->entry_type, XrefEntryType::Compressed);
}

TEST(DocumentOpen, HeaderErrors) {
  auto empty = PdfDocument::from_bytes(std::string());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().display(), "Invalid PDF header: expected '%PDF-', found 'File is empty (0 bytes read)'");

  // "%PDF-" too close to the end of what the search reads.
  for (std::string bytes : {std::string("%PDF-1."), std::string("junk%PDF-"),
                            std::string(8192 - 6, ' ') + "%PDF-1.4" + std::string(1000, ' ')}) {
    // A version needs eight bytes from the marker on. The first input has seven and the second
    // five. The third places the marker at 8186, leaving six bytes inside the 8192-byte search
    // window, so it fails even though the file goes on for much longer.
    auto doc = PdfDocument::from_bytes(bytes);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().display(),
              "Invalid PDF header: expected '%PDF-', found 'PDF header found but insufficient bytes for version'");
  }

  // Tiny input is not searched: version 1.4 assumed, then the missing
  // cross-reference data ends the open.
  CaptureSink capture(Level::Warn);
  auto tiny = PdfDocument::from_bytes(std::string("%PD"));
  ASSERT_FALSE(tiny.has_value());
  // Reconstruction is attempted and fails too, yet the caller gets the same InvalidXref that the
  // log line names as the regular failure.
  EXPECT_EQ(tiny.error().kind(), PdfError::Kind::InvalidXref);
  EXPECT_TRUE(capture.contains("No %PDF- header found; assuming version 1.4 in lenient mode"));
  EXPECT_TRUE(capture.contains("Regular xref parsing failed: Invalid cross-reference table, attempting reconstruction"));
}

TEST(DocumentOpen, LenientVersionAndHeaderPlacement) {
  std::string file = PdfFixtureBuilder::simple_classic();
  {
    std::string v3 = file;
    // Eight bytes replace eight, so every offset in the cross-reference table stays valid and only
    // the version differs.
    v3.replace(0, 8, "%PDF-3.0");
    CaptureSink capture(Level::Warn);
    auto doc = PdfDocument::from_bytes(v3);
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    EXPECT_EQ((*doc)->version(), (PdfVersion{1, 4}));
    EXPECT_TRUE(capture.contains("Unsupported PDF version 3.0, defaulting to 1.4"));
  }
  {
    // Bytes in front of the header, offsets written from the file start.
    PdfFixtureBuilder b(std::string(100, '#') + "\n%PDF-1.6\n");
    b.object(1, "<< /Type /Catalog >>");
    auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 2 /Root 1 0 R");
    b.startxref(xref);
    auto doc = PdfDocument::from_bytes(b.take());
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    // 100 filler bytes and a newline put the marker at 101. The entry offsets count from the start
    // of the file, so the header offset must not be added to them.
    EXPECT_EQ((*doc)->header_offset(), 101u);
    EXPECT_EQ((*doc)->version(), (PdfVersion{1, 6}));
  }
  {
    // A header after the first 8 KiB is not found.
    PdfFixtureBuilder b(std::string(9000, '\n') + "%PDF-1.6\n");
    b.object(1, "<< /Type /Catalog >>");
    auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 2 /Root 1 0 R");
    b.startxref(xref);
    CaptureSink capture(Level::Warn);
    auto doc = PdfDocument::from_bytes(b.take());
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    // With the marker at 9000, past the 8192-byte window, the 1.6 is never read. Offset 0 and
    // version 1.4 are fallback values, and the file still opens because its table does not depend
    // on the header.
    EXPECT_EQ((*doc)->header_offset(), 0u);
    EXPECT_EQ((*doc)->version(), (PdfVersion{1, 4}));
    EXPECT_TRUE(capture.contains("No %PDF- header found; assuming version 1.4 in lenient mode"));
  }
}

// Two sections describe object 2, and the newer one must win over the one reached through /Prev.
// The second trailer also has its dictionary on the keyword's own line, which the reader has to
// accept.
TEST(DocumentOpen, IncrementalUpdateWithTrailerOnKeywordLine) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 3 0 R >>");
  b.object(2, "<< /Title (old) >>");
  b.object(3, "<< /Type /Pages /Kids [] /Count 0 >>");
  auto first = b.classic_xref(b.pending_rows_with_free_head(), "/Size 4 /Root 1 0 R /Info 2 0 R");
  b.startxref(first);
  b.object(2, "<< /Title (new) >>");
  auto second = b.classic_xref(b.pending_rows(), fmt::format("/Size 4 /Root 1 0 R /Info 2 0 R /Prev {}", first),
                               testing::TrailerPlacement::SameLine);
  b.startxref(second);

  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  const XrefEntry* e = (*doc)->xref().get(2);
  ASSERT_NE(e, nullptr);
  // Read the object where the table says it is.
  std::string_view at = (*doc)->source().tail_from(e->offset);
  ASSERT_TRUE(at.starts_with("2 0 obj"));
  // Skips the seven characters of "2 0 obj", since the parser is given the object's value and not
  // its header.
  auto parsed = parse_pdf_object(at.substr(7));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed->object.dict()->get("Title")->as_string(), "new");
  // Only the second trailer has /Prev, so its presence shows that the newest trailer is the one
  // kept.
  EXPECT_TRUE((*doc)->trailer_dict()->contains("Prev"));
}

TEST(DocumentOpen, TrailerFallback) {
  // A section whose trailer keyword is missing: the search after the
  // startxref offset finds none either.
  std::string no_trailer = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n";
  // The header line is nine bytes long, which puts object 1 at offset 9, as its row says. The
  // table itself is sound, so the trailer is the only reason for the failure.
  std::uint64_t at = no_trailer.find("xref");
  no_trailer += fmt::format("startxref\n{}\n%%EOF\n", at);
  auto missing = PdfDocument::from_bytes(no_trailer);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "Invalid PDF: Trailer keyword not found after xref table");

  // A trailer that does not parse.
  std::string broken = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
                       "trailer\n<< /Size 2 ) >>\n";
  at = broken.find("xref");
  // The parse error counts its offset from the start of the xref section, not from the start of
  // the file. The expected value is thus the keyword's distance from "xref" plus the seven letters
  // of "trailer", which is where the dictionary parse begins.
  std::uint64_t keyword = broken.find("trailer") - at;
  broken += fmt::format("startxref\n{}\n%%EOF\n", at);
  auto unparsable = PdfDocument::from_bytes(broken);
  ASSERT_FALSE(unparsable.has_value());
  ASSERT_EQ(unparsable.error().kind(), PdfError::Kind::ParseError);
  EXPECT_EQ(unparsable.error().get_if<PdfError::ParseError>()->offset, keyword + 7);
  EXPECT_TRUE(unparsable.error().get_if<PdfError::ParseError>()->reason.starts_with(
      "Failed to parse trailer dictionary: "));

  // A trailer keyword whose dictionary follows after other text on its line
  // is still found; a stream serves as a trailer too.
  std::string odd = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
                    "trailer % note\n<< /Size 2 /Root 1 0 R >>\n";
  at = odd.find("xref");
  odd += fmt::format("startxref\n{}\n%%EOF\n", at);
  auto doc = PdfDocument::from_bytes(odd);
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  EXPECT_EQ((*doc)->trailer_dict()->get("Root")->as_reference(), ObjectRef(1, 0));
}

TEST(DocumentOpen, DamagedCrossReferenceFailsWithRegularError) {
  std::string file = PdfFixtureBuilder::simple_classic();
  // Searching from the back finds the final startxref, and everything from there to the end of the
  // file is replaced.
  std::size_t at = file.rfind("startxref");
  file.replace(at, std::string::npos, "startxref\n5\n%%EOF\n");  // points into the header
  // No trailer and nothing naming a catalog or a page: the rebuild cannot
  // help either.
  for (std::size_t t; (t = file.find("/Type /")) != std::string::npos;) file.replace(t, 7, "/Kind /");
  // Like the /Type edit above, this swaps seven bytes for seven, so no object moves and the damage
  // is limited to what the rebuild would look for.
  file.replace(file.find("trailer"), 7, "trailor");
  CaptureSink capture(Level::Error);
  auto doc = PdfDocument::from_bytes(file);
  ASSERT_FALSE(doc.has_value());
  // The offset is moved onto the first object header, which is neither a
  // stream nor a table; the error of the regular reading is returned.
  EXPECT_TRUE(doc.error().display().starts_with("Invalid PDF: failed to parse xref (stream attempt: "))
      << doc.error().display();
  EXPECT_TRUE(capture.contains("XRef reconstruction also failed: "));
}

TEST(DocumentOpen, OpenFromPath) {
  auto missing = PdfDocument::open("/nonexistent/dir/file.pdf");
  ASSERT_FALSE(missing.has_value());
  // A file that cannot be read is reported as Io with the platform's error kept inside, so a
  // caller can tell a wrong path from a broken PDF.
  EXPECT_EQ(missing.error().kind(), PdfError::Kind::Io);
  EXPECT_EQ(missing.error().io_error()->kind, platform::IoKind::NotFound);
}

// state<T>() keeps one slot per type, default-constructed on first use and returned by reference.
// The second call must therefore see the 7 written through the first.
TEST(DocumentRecord, StateSlotsAndCaches) {
  auto doc = PdfDocument::from_bytes(PdfFixtureBuilder::simple_classic());
  ASSERT_TRUE(doc.has_value());
  struct Counter {
    int value = 0;
  };
  (*doc)->state<Counter>().value = 7;
  EXPECT_EQ((*doc)->state<Counter>().value, 7);
  // 64 MiB, the cache's budget in bytes rather than a number of entries.
  EXPECT_EQ(lock_or_recover((*doc)->object_cache())->max_bytes(), 67'108'864u);
  // Both views refer to one buffer, so the file's bytes are not held twice.
  EXPECT_TRUE((*doc)->data().shares_buffer_with((*doc)->source().bytes()));
}

TEST(LruCacheTest, EvictsLeastRecentlyUsed) {
  LruCache<int, std::string> cache(2);
  cache.insert(1, std::make_shared<const std::string>("one"));
  cache.insert(2, std::make_shared<const std::string>("two"));
  auto held = cache.get(1);  // 1 becomes most recent
  cache.insert(3, std::make_shared<const std::string>("three"));
  EXPECT_EQ(cache.get(2), nullptr);
  ASSERT_NE(cache.get(1), nullptr);
  ASSERT_NE(cache.get(3), nullptr);
  cache.insert(1, std::make_shared<const std::string>("uno"));  // replacing refreshes too
  // The reads above left 3 more recent than 1. Only because replacing 1 moved it to the front does
  // 4 push out 3; otherwise "uno" would be lost.
  cache.insert(4, std::make_shared<const std::string>("four"));
  EXPECT_EQ(cache.get(3), nullptr);
  EXPECT_EQ(*cache.get(1), "uno");
  EXPECT_EQ(*held, "one");  // handles outlive eviction
  EXPECT_EQ(cache.size(), 2u);

  // A capacity of zero turns the cache off: inserting is allowed but stores nothing.
  LruCache<int, int> none(0);
  none.insert(1, std::make_shared<const int>(1));
  EXPECT_EQ(none.size(), 0u);
}

// take_dropped_for removes and returns the value that inserting the given key would evict, so the
// caller can get hold of it first. It returns null whenever that insert would evict nothing by
// entry count.
TEST(LruCacheTest, TakesTheValueANewKeyWouldDrop) {
  LruCache<int, std::string> cache(2);
  cache.insert(1, std::make_shared<const std::string>("one"));
  EXPECT_EQ(cache.take_dropped_for(2), nullptr);  // room left
  cache.insert(2, std::make_shared<const std::string>("two"));
  EXPECT_EQ(cache.take_dropped_for(1), nullptr);  // a stored key replaces itself
  (void)cache.get(1);
  // Key 1 was just read, so 2 is the oldest. It leaves the cache at once, not at the later insert,
  // which then finds a free place and evicts nothing.
  auto dropped = cache.take_dropped_for(3);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(*dropped, "two");
  EXPECT_EQ(cache.get(2), nullptr);
  EXPECT_EQ(cache.size(), 1u);
  cache.insert(3, std::make_shared<const std::string>("three"));
  EXPECT_EQ(*cache.get(1), "one");
  EXPECT_EQ(*cache.get(3), "three");

  // The second argument sets a byte budget. Two entries of 10 bytes use 20 of 100, so nothing is
  // handed out although the count has reached two.
  LruCache<int, std::string> budgeted(2, 100);
  budgeted.insert(1, std::make_shared<const std::string>("one"), 10);
  budgeted.insert(2, std::make_shared<const std::string>("two"), 10);
  EXPECT_EQ(budgeted.take_dropped_for(3), nullptr);  // bytes decide there
  LruCache<int, int> none(0);
  EXPECT_EQ(none.take_dropped_for(1), nullptr);
}

}  // namespace
}  // namespace pdf_kolim
