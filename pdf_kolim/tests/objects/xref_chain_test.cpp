// Locating cross-reference data and merging chains of sections.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/xref_reader.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::PdfFixtureBuilder;
using testing::XrefRow;

ByteSource source_of(std::string bytes) { return ByteSource(platform::SharedBytes(std::move(bytes))); }

// Runs the same two steps as opening a file: find the start offset, then follow the chain from it.
// A failed search is returned unchanged, so a test sees the original error kind.
PdfResult<XrefTable> load_chain(const std::string& file) {
  ByteSource source = source_of(file);
  auto start = find_startxref(source);
  if (!start) return std::unexpected(start.error());
  return load_xref_chain(source, *start);
}

TEST(FindStartxref, Tails) {
  struct Case {
    std::string tail;
    std::optional<std::uint64_t> offset;
  };
  // The number may follow on the same line or after blank or unreadable lines, with any line
  // ending, and the end marker may be absent. A sign is not accepted, and the twenty-digit value
  // exceeds the 64-bit maximum of 18446744073709551615, so both count as no number.
  const std::vector<Case> cases = {
      {"startxref\n12345\n%%EOF\n", 12345},
      {"startxref\r12345\r%%EOF", 12345},
      {"startxref 12345\n%%EOF", 12345},
      {"startxref\nabc\n4711\n%%EOF\n", 4711},
      {"startxref\n\n  987  \n", 987},
      {"startxref\n1\nstartxref\n2\n%%EOF", 2},  // the last keyword counts
      {"startxref\n%%EOF\n", std::nullopt},
      {"startxref\n99999999999999999999\n%%EOF", std::nullopt},  // overflows 64 bits
      {"startxref\n-5\n%%EOF", std::nullopt},
      {"%%EOF\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto got = find_startxref(source_of("%PDF-1.4\n" + c.tail));
    if (c.offset) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.offset);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind(), PdfError::Kind::InvalidXref);
    }
  }
}

TEST(FindStartxref, GrowingWindows) {
  // Found through the second window, then only by reading the whole file.
  std::string mid = "%PDF-1.4\nstartxref\n42\n%%EOF\n" + std::string(10'000, ' ');
  // Over 10,000 bytes of padding follow the keyword, so a search limited to a short tail would
  // miss it.
  EXPECT_EQ(find_startxref(source_of(mid)).value_or(0), 42u);
  std::string far = "%PDF-1.4\nstartxref\n43\n%%EOF\n" + std::string(2'000'000, '\n');
  EXPECT_EQ(find_startxref(source_of(far)).value_or(0), 43u);
  // A keyword without a number ends the search; older keywords are not tried.
  std::string broken = "startxref\n44\n" + std::string(3000, ' ') + "startxref\n%%EOF";
  // The last keyword is followed directly by the end marker. Although 44 is readable further up,
  // the search fails instead of returning a possibly outdated section.
  EXPECT_FALSE(find_startxref(source_of(broken)).has_value());
}

TEST(ResyncXrefOffset, CorrectsNearbyOffsets) {
  std::string file = "%PDF-1.4\n% some junk line\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n";
  ByteSource source = source_of(file);
  const std::uint64_t xref_at = file.find("xref");
  {
    CaptureSink capture(Level::Debug);
    // The keyword is at 26, after a 9-byte header and a 17-byte line, so the search starts at 16
    // and has to move forward.
    auto fixed = resync_xref_offset(source, xref_at - 10);  // inside the junk line
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(*fixed, xref_at);
    EXPECT_TRUE(capture.contains(fmt::format("Corrected xref offset: {} -> {} (found 'xref' keyword)", xref_at - 10,
                                             xref_at)));
  }
  EXPECT_EQ(resync_xref_offset(source, xref_at).value_or(0), xref_at);  // already right

  std::string objects = "%PDF-1.5\nsome junk here\n12 0 obj\n<< /Type /XRef >>\nendobj\n";
  const std::uint64_t obj_at = objects.find("12 0 obj");
  CaptureSink capture(Level::Debug);
  // An object header is accepted as a target too, because a cross-reference stream begins with
  // one. The start, four bytes early, lies inside the word "here".
  EXPECT_EQ(resync_xref_offset(source_of(objects), obj_at - 4).value_or(0), obj_at);
  EXPECT_TRUE(capture.contains("(found object header '12 0 obj')"));

  std::string nothing = "%PDF-1.5\n" + std::string(200, 'x');
  CaptureSink none(Level::Debug);
  // Finding nothing is not an error: the given offset comes back, and it is left to the parser to
  // reject it. The fallback of 0 keeps a failure distinguishable from 100.
  EXPECT_EQ(resync_xref_offset(source_of(nothing), 100).value_or(0), 100u);
  EXPECT_TRUE(none.contains("Could not find xref near offset 100, using original"));
}

// A base file with objects 1-3 and an update that rewrites object 2.
struct Updated {
  std::string file;
  std::uint64_t old_offset_2 = 0;
  std::uint64_t new_offset_2 = 0;
  std::uint64_t offset_1 = 0;
};

// Writes the file in the order an incremental save does: objects, first section, new object 2,
// then a second section whose /Prev names the first. The old object 2 stays in the bytes, so only
// the merge order decides which one is found.
Updated incremental_update(testing::TrailerPlacement placement) {
  PdfFixtureBuilder b;
  Updated u;
  u.offset_1 = b.object(1, "<< /Type /Catalog /Pages 3 0 R >>");
  u.old_offset_2 = b.object(2, "<< /Title (old) >>");
  b.object(3, "<< /Type /Pages /Kids [] /Count 0 >>");
  auto first = b.classic_xref(b.pending_rows_with_free_head(), "/Size 4 /Root 1 0 R /Info 2 0 R");
  b.startxref(first);
  u.new_offset_2 = b.object(2, "<< /Title (new) >>");
  auto second = b.classic_xref(b.pending_rows(), fmt::format("/Size 4 /Root 1 0 R /Info 2 0 R /Prev {}", first),
                               placement);
  b.startxref(second);
  u.file = b.take();
  return u;
}

TEST(XrefChain, NewestSectionWins) {
  for (auto placement : {testing::TrailerPlacement::NextLine, testing::TrailerPlacement::SameLine}) {
    SCOPED_TRACE(placement == testing::TrailerPlacement::SameLine ? "same line" : "next line");
    Updated u = incremental_update(placement);
    auto table = load_chain(u.file);
    ASSERT_TRUE(table.has_value()) << table.error().display();
    // Free entry 0 and objects 1 to 3; the rewritten object 2 replaces an entry and adds none.
    EXPECT_EQ(table->size(), 4u);
    EXPECT_EQ(table->get(2)->offset, u.new_offset_2);
    EXPECT_EQ(table->get(1)->offset, u.offset_1);
    ASSERT_TRUE(table->trailer.has_value());
    // The first trailer has no /Prev, so its presence shows which trailer was kept.
    EXPECT_TRUE(table->trailer->contains("Prev"));  // the newest trailer
  }
}

TEST(XrefChain, CircularPrevStopsAndKeepsBoth) {
  // Section A (at startxref) names B as /Prev, B names A.
  PdfFixtureBuilder b;
  std::string file = b.take();
  auto a_obj = file.size();
  file += "7 0 obj\n(a)\nendobj\n";
  auto b_obj = file.size();
  file += "7 0 obj\n(b)\nendobj\n8 0 obj\n(b8)\nendobj\n";
  // Fixed-width offsets so that each section can name the other before both exist.
  auto section = [](std::string_view rows, std::uint64_t prev) {
    // Padding /Prev to ten digits makes the length of a section independent of the offset it
    // names. The length of B can therefore be measured with 0 before the position of A is known.
    return fmt::format("xref\n{}trailer\n<< /Size 9 /Prev {:010} >>\n", rows, prev);
  };
  // Object 8 starts 19 bytes after b_obj: 8 for the header line, 4 for "(b)" and its newline, 7
  // for "endobj" and its newline.
  std::string rows_b = fmt::format("7 2\n{:010} 00000 n \n{:010} 00000 n \n", b_obj, b_obj + 19);
  std::string rows_a = fmt::format("7 1\n{:010} 00000 n \n", a_obj);
  const std::uint64_t b_at = file.size();
  const std::uint64_t a_at = b_at + section(rows_b, 0).size();
  file += section(rows_b, a_at);
  file += section(rows_a, b_at);
  file += fmt::format("startxref\n{}\n%%EOF\n", a_at);

  CaptureSink capture(Level::Warn);
  // The walk reads A, then B, then meets A again and stops with a warning, not an error. Object 7
  // comes from A, which was read first, and object 8 from B, which alone lists it.
  auto table = load_chain(file);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  EXPECT_EQ(table->get(7)->offset, a_obj);
  EXPECT_EQ(table->get(8)->offset, b_obj + 19);
  EXPECT_TRUE(capture.contains(
      fmt::format("Circular /Prev chain detected at offset {}, stopping xref traversal", a_at)));
}

TEST(XrefChain, HybridKeepsFreeTableEntryOverStream) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  b.object_stream(5, {{9, "(in stream)"}, {10, "(ten)"}});
  auto stream_rows = std::vector<XrefRow>{XrefRow::compressed(9, 5, 0), XrefRow::compressed(10, 5, 1)};
  testing::XrefStreamOptions opts;
  opts.include_self = false;
  auto stm = b.xref_stream(11, stream_rows, "/Size 12", opts);
  // The search returns the first match, and "1 0 obj" also occurs inside "11 0 obj". This works
  // because object 1 is written before the stream numbered 11.
  const std::vector<XrefRow> table_rows = {XrefRow::free(0), XrefRow::in_use(1, b.bytes().find("1 0 obj")),
                                           XrefRow::in_use(5, b.bytes().find("5 0 obj")), XrefRow::free(9, 0, 1)};
  auto xref = b.classic_xref(table_rows, fmt::format("/Size 12 /Root 1 0 R /XRefStm {}", stm));
  b.startxref(xref);

  CaptureSink capture(Level::Debug);
  auto table = load_chain(b.bytes());
  ASSERT_TRUE(table.has_value()) << table.error().display();
  // Object 9 is free in the table but compressed in the stream. A free entry counts as present, so
  // the supplement must not bring the object back; it only fills numbers the table lacks, such as
  // 10.
  EXPECT_EQ(table->get(9)->entry_type, XrefEntryType::Free);
  ASSERT_NE(table->get(10), nullptr);
  EXPECT_EQ(*table->get(10), (XrefEntry{XrefEntryType::Compressed, 5, 1, true}));
  EXPECT_TRUE(capture.contains(fmt::format("Merged /XRefStm supplement at offset {}", stm)));
}

TEST(XrefChain, UnusableLinksAreNotFollowed) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  auto first = b.classic_xref(b.pending_rows_with_free_head(), "/Size 3");
  b.object(2, "(two)");
  // A real /Prev ends the chain; an /XRefStm that cannot be parsed is skipped.
  auto second = b.classic_xref(b.pending_rows(), fmt::format("/Size 3 /Root 1 0 R /Prev {}.0 /XRefStm {}", first, first));
  b.startxref(second);
  CaptureSink capture(Level::Debug);
  auto table = load_chain(b.bytes());
  ASSERT_TRUE(table.has_value()) << table.error().display();
  // Only object 2 is known. The first section, with entries 0 and 1, is never merged: /Prev is
  // written as a real number, and /XRefStm leads to a classic table where a stream is required.
  EXPECT_EQ(table->size(), 1u);
  EXPECT_TRUE(capture.contains(fmt::format("Skipping unparseable /XRefStm at offset {}", first)));
}

TEST(XrefChain, PrevIntoObjectBodyFailsWithBothErrors) {
  // More lines than a classic section tolerates before its keyword.
  PdfFixtureBuilder b;
  // /Prev names this object's header. It starts with a digit, so it is first tried as a
  // cross-reference stream and then as a classic section, and the error reports both attempts.
  auto body = b.object(1, "<<\n/Type /Catalog\n/A 1\n/B 2\n/C 3\n/D 4\n/E 5\n/F 6\n/G 7\n/H 8\n/I 9\n>>");
  auto xref = b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size 2 /Root 1 0 R /Prev {}", body));
  b.startxref(xref);
  auto table = load_chain(b.bytes());
  // A linked section that cannot be parsed fails the whole load, even though the newest section
  // was read. This differs from a circular link or a bad /XRefStm, which leave a usable table.
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().kind(), PdfError::Kind::InvalidPdf);
  EXPECT_TRUE(table.error().display().starts_with("Invalid PDF: failed to parse xref (stream attempt: Invalid PDF: "
                                                  "xref stream is not a stream object, traditional attempt: "))
      << table.error().display();

  // A section that starts with neither "xref" nor a digit.
  std::string junk = "%PDF-1.4\nhello world\nstartxref\n9\n%%EOF\n";
  // Offset 9 is the "h" of "hello", directly after the 9-byte header line.
  auto bad = load_chain(junk);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), PdfError::Kind::InvalidXref);
}

TEST(XrefChain, StreamSectionOverClassicSection) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  b.object(2, "(old)");
  auto first = b.classic_xref(b.pending_rows_with_free_head(), "/Size 3 /Root 1 0 R");
  b.startxref(first);
  auto new2 = b.object(2, "(new)");
  testing::XrefStreamOptions opts;
  opts.flate = true;
  opts.png_up = true;
  auto stm = b.xref_stream(3, b.pending_rows(), fmt::format("/Size 4 /Root 1 0 R /Prev {}", first), opts);
  b.startxref(stm);
  auto table = load_chain(b.bytes());
  ASSERT_TRUE(table.has_value()) << table.error().display();
  // Entries 0 and 1 come from the classic section, 2 and 3 from the stream, which also lists
  // itself.
  EXPECT_EQ(table->size(), 4u);
  EXPECT_EQ(table->get(2)->offset, new2);
  EXPECT_EQ(table->get(3)->offset, stm);
  // /W belongs to a cross-reference stream's dictionary, so that dictionary is serving as the
  // trailer.
  EXPECT_TRUE(table->trailer->contains("W"));
}

TEST(XrefChain, RereadingChainIsCutShort) {
  // Every section is a stream whose data runs over all later sections, so
  // each /Prev step re-reads most of the file.
  constexpr int kSections = 60;
  const std::string padding(1 << 20, 'x');
  std::string file = "%PDF-1.5\n";
  std::vector<std::uint64_t> at;
  std::vector<std::size_t> length_pos;
  for (int i = 0; i < kSections; ++i) {
    at.push_back(file.size());
    // Each section links to the one before it and the first links to none. No offset repeats, so
    // the stop tested here cannot come from the check for circular links.
    std::string prev = i == 0 ? "" : fmt::format("/Prev {}", at[i - 1]);
    file += fmt::format("{} 0 obj\n<< /Type /XRef /W [1 1 1] /Index [{} 1] /Size 100 {} /Length ", i + 1, i + 1,
                        prev);
    length_pos.push_back(file.size());
    // Ten digits are reserved for the length and overwritten later. Keeping the width fixed means
    // that filling them in moves none of the offsets already recorded.
    file += "0000000000 >>\nstream\n";
    // One row under /W [1 1 1]: type 1, offset 5, generation 0. The explicit length is needed
    // because the row contains a zero byte.
    file += std::string("\x01\x05\x00", 3);
  }
  file += padding;
  const std::size_t end = file.size();
  file += "\nendstream\nendobj\n";
  file += fmt::format("startxref\n{}\n%%EOF\n", at.back());
  for (int i = 0; i < kSections; ++i) {
    // The 7 skips "stream" and its newline. Every length then runs to the shared end, so each
    // section claims more than 1 MiB and sixty steps would read over 60 MiB.
    std::size_t data_start = file.find("stream\n", length_pos[i]) + 7;
    std::string len = fmt::format("{:010}", end - data_start);
    file.replace(length_pos[i], 10, len);
  }
  CaptureSink capture(Level::Warn);
  auto table = load_chain(file);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  // Each section read adds one entry, so the bounds show that the walk went past the newest
  // section but did not reach all sixty. The exact stopping point is left open.
  EXPECT_LT(table->size(), static_cast<std::size_t>(kSections));
  EXPECT_GT(table->size(), 1u);
  EXPECT_TRUE(capture.contains("stopping xref traversal"));
}

TEST(XrefTableTest, HugeAndDescendingNumbersStayCheapAndComplete) {
  // A hostile number costs no dense room; numbers inserted high to low, and
  // later ones the dense part grows over, are all kept exactly once.
  XrefTable table;
  const std::uint32_t huge = 4'000'000'000u;
  table.insert(huge, {XrefEntryType::Uncompressed, 7, 0, true});
  // The test happens before the decrement, so the body sees 29,999 down to 0 and the unsigned
  // counter never wraps inside it.
  for (std::uint32_t n = 30'000; n-- > 0;) table.insert(n, {XrefEntryType::Uncompressed, n, 0, true});
  table.insert(5, {XrefEntryType::Compressed, 2, 1, true});  // replaces
  table.insert(huge, {XrefEntryType::Uncompressed, 8, 0, true});
  EXPECT_EQ(table.size(), 30'001u);
  EXPECT_EQ(table.get(huge)->offset, 8u);
  EXPECT_EQ(table.get(5)->entry_type, XrefEntryType::Compressed);
  // A number between the filled range and the huge one must read as absent, not as a default
  // entry.
  EXPECT_EQ(table.get(30'000), nullptr);
  std::size_t seen = 0;
  std::uint64_t sum = 0;
  for (const auto& [number, entry] : table) {
    ++seen;
    if (entry.entry_type == XrefEntryType::Uncompressed && number < 30'000) sum += entry.offset;
  }
  EXPECT_EQ(seen, 30'001u);
  // The offsets 0 to 29,999 add up to 449,985,000. Object 5 is now compressed and left out of the
  // sum, hence the 5 subtracted.
  EXPECT_EQ(sum, 29'999ull * 30'000 / 2 - 5);
  table.shift_offsets(1);
  // The shift has to reach entries wherever they are stored, so both a huge and a small number are
  // checked.
  EXPECT_EQ(table.get(huge)->offset, 9u);
  EXPECT_EQ(table.get(0)->offset, 1u);
}

}  // namespace
}  // namespace pdf_kolim
