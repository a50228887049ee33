// Classic cross-reference sections.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/xref_reader.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;

ByteSource source_of(std::string bytes) { return ByteSource(platform::SharedBytes(std::move(bytes))); }

// With the default offset the text itself starts at the section; leading lines are passed in only
// to test how they are skipped.
PdfResult<XrefTable> parse_classic(std::string text, std::uint64_t offset = 0) {
  return parse_traditional_xref(source_of(std::move(text)), offset);
}

struct EntryCase {
  std::string line;
  XrefEntry expected;
  std::string warning;  // empty: none expected
};

TEST(XrefClassic, EntryLines) {
  // A line that cannot be read still fills its object number with this entry, so the table size
  // stays 1 in every case below.
  const XrefEntry placeholder{XrefEntryType::Free, 0, 65535, false};
  // The flag is matched without regard to case and by its first letter, so "nn" counts as in use,
  // and a fourth column is ignored. Generation 70000 does not fit in 16 bits and spoils the entry.
  // An unknown flag is milder: offset and generation are kept, but the object becomes free.
  const std::vector<EntryCase> cases = {
      {"0000000000 65535 f", {XrefEntryType::Free, 0, 65535, false}, ""},
      {"0000000017 00000 n", {XrefEntryType::Uncompressed, 17, 0, true}, ""},
      {"0000000017 00000 N", {XrefEntryType::Uncompressed, 17, 0, true}, ""},
      {"0000000017 00002 nn", {XrefEntryType::Uncompressed, 17, 2, true}, ""},
      {"0000000009 00001 F", {XrefEntryType::Free, 9, 1, false}, ""},
      {"0000000017 00000 n extra", {XrefEntryType::Uncompressed, 17, 0, true}, ""},
      {"0000000017 70000 n", placeholder, "Failed to parse generation at index 0: 70000"},
      {"00000000x7 00000 n", placeholder, "Failed to parse offset at index 0: 00000000x7"},
      {"0000000017 n", placeholder, "Malformed xref entry (too few parts) at index 0: 0000000017 n"},
      {"0000000017 00000 x", {XrefEntryType::Free, 17, 0, false}, "Invalid type flag at index 0: x, treating as free"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The sink must exist before the parse, because the warnings are emitted during it.
    CaptureSink capture(Level::Warn);
    auto table = parse_classic(fmt::format("xref\n0 1\n{}\ntrailer\n<< /Size 1 >>\nstartxref\n0\n%%EOF\n", c.line));
    ASSERT_TRUE(table.has_value()) << table.error().display();
    ASSERT_EQ(table->size(), 1u);
    EXPECT_EQ(*table->get(0), c.expected);
    if (c.warning.empty()) {
      EXPECT_TRUE(capture.messages().empty());
    } else {
      EXPECT_TRUE(capture.contains(c.warning)) << fmt::format("{}", fmt::join(capture.messages(), " | "));
    }
  }
}

// Entries of exactly the canonical 18-byte shape are read in place; a byte
// changed anywhere must give what the general reading gives.
TEST(XrefClassic, CanonicalEntryEveryPosition) {
  // Positions 0 to 9 hold the offset, 11 to 15 the generation and 17 the flag, with separators at
  // 10 and 16. The branches in the loop follow this layout.
  const std::string canonical = "0000001234 00007 n";
  // Reads the line as object 5 and overwrites the string with that parse's warnings, so nothing
  // carries over between calls.
  auto read = [](const std::string& line, std::string* warnings) {
    CaptureSink capture(Level::Warn);
    auto table = parse_classic(fmt::format("xref\n5 1\n{}\ntrailer\n<< /Size 6 >>\nstartxref\n0\n%%EOF\n", line));
    EXPECT_TRUE(table.has_value());
    *warnings = fmt::format("{}", fmt::join(capture.messages(), " | "));
    return table && table->get(5) ? *table->get(5) : XrefEntry{};
  };
  const XrefEntry placeholder{XrefEntryType::Free, 0, 65535, false};
  std::string warnings;
  EXPECT_EQ(read(canonical, &warnings), (XrefEntry{XrefEntryType::Uncompressed, 1234, 7, true}));
  EXPECT_EQ(warnings, "");
  for (std::size_t p = 0; p < canonical.size(); ++p) {
    SCOPED_TRACE(p);
    std::string line = canonical;
    line[p] = 'x';
    const XrefEntry got = read(line, &warnings);
    // The order of the branches matters: the separators are handled before the generation range,
    // which would otherwise include position 10. An "x" on a separator joins two fields and leaves
    // two parts where three are needed.
    if (p < 10) {
      EXPECT_EQ(got, placeholder);
      EXPECT_NE(warnings.find("Failed to parse offset"), std::string::npos) << warnings;
    } else if (p == 10 || p == 16) {
      EXPECT_EQ(got, placeholder);
      EXPECT_NE(warnings.find("too few parts"), std::string::npos) << warnings;
    } else if (p < 16) {
      EXPECT_EQ(got, placeholder);
      EXPECT_NE(warnings.find("Failed to parse generation"), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(got, (XrefEntry{XrefEntryType::Free, 1234, 7, false}));
      EXPECT_NE(warnings.find("Invalid type flag"), std::string::npos) << warnings;
    }
    if (p == 10 || p == 16) {
      line[p] = '\t';  // white space other than a space: the general reading, same entry
      EXPECT_EQ(read(line, &warnings), (XrefEntry{XrefEntryType::Uncompressed, 1234, 7, true}));
      EXPECT_EQ(warnings, "");
    }
  }
  // These sit on the limits: the largest ten-digit offset needs more than 32 bits, and 65535 is
  // the last valid generation. Offsets of nine or eleven digits miss the 18-byte shape but must
  // still give 1234.
  const std::vector<std::pair<std::string, XrefEntry>> edges = {
      {"9999999999 65535 f", {XrefEntryType::Free, 9999999999ull, 65535, false}},
      {"9999999999 65535 F", {XrefEntryType::Free, 9999999999ull, 65535, false}},
      {"0000000000 00000 N", {XrefEntryType::Uncompressed, 0, 0, true}},
      {"0000001234 65536 n", placeholder},
      {"0000001234 99999 n", placeholder},
      {"000001234 00007 n", {XrefEntryType::Uncompressed, 1234, 7, true}},
      {"00000001234 00007 n", {XrefEntryType::Uncompressed, 1234, 7, true}},
  };
  for (const auto& [line, expected] : edges) {
    SCOPED_TRACE(line);
    EXPECT_EQ(read(line, &warnings), expected);
  }
}

TEST(XrefClassic, SubsectionCountLimit) {
  // One above the limit is refused from the header alone, before any entry is looked for.
  auto over = parse_classic("xref\n0 1000001\ntrailer\n<< /Size 1 >>\n");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind(), PdfError::Kind::InvalidPdf);
  EXPECT_EQ(over.error().display(), "Invalid PDF: xref subsection count exceeds limit");

  // The limit itself is accepted; the missing lines only warn.
  CaptureSink capture(Level::Warn);
  auto at_limit = parse_classic("xref\n0 1000000\n0000000000 65535 f\ntrailer\n<< /Size 1 >>\n");
  ASSERT_TRUE(at_limit.has_value());
  // The declared million is not filled in: only the entry actually present is stored.
  EXPECT_EQ(at_limit->size(), 1u);
  EXPECT_TRUE(capture.contains("Expected 1000000 entries but only found 1 before trailer"));
}

TEST(XrefClassic, BadSubsectionHeaderFails) {
  // A count that is not a number, a negative start, and a start of 2^32, one more than a 32-bit
  // object number can hold. Unlike a bad entry line, a bad header fails the section.
  for (std::string header : {"0 x", "-1 3", "4294967296 1"}) {
    auto table = parse_classic(fmt::format("xref\n{}\ntrailer\n<< >>\n", header));
    ASSERT_FALSE(table.has_value()) << header;
    EXPECT_EQ(table.error().kind(), PdfError::Kind::InvalidXref) << header;
  }
}

TEST(XrefClassic, LinesBeforeKeyword) {
  auto with_junk = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += fmt::format("junk {}\n", i);
    return text + "xref\n0 1\n0000000000 65535 f\ntrailer\n<< /Size 1 >>\n";
  };
  // Ten lines before the keyword are tolerated and the eleventh is not. The limit keeps an offset
  // into unrelated data from being searched indefinitely.
  EXPECT_TRUE(parse_classic(with_junk(10)).has_value());
  auto eleven = parse_classic(with_junk(11));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().kind(), PdfError::Kind::InvalidXref);

  CaptureSink capture(Level::Debug);
  auto commented = parse_classic("% one\n% two\n\nxref\n0 1\n0000000000 65535 f\ntrailer\n<< /Size 1 >>\n");
  ASSERT_TRUE(commented.has_value());
  // Comment lines go through the same skipping as junk and are logged, though they do no harm.
  EXPECT_TRUE(capture.contains("Skipping unexpected line before xref: % one"));
  EXPECT_TRUE(capture.contains("Skipping unexpected line before xref: % two"));
}

TEST(XrefClassic, ShortSubsectionAndOverride) {
  CaptureSink capture(Level::Warn);
  auto table = parse_classic(
      "xref\n"
      "3 3\n0000000100 00000 n\r\n0000000200 00000 n\r\n"
      "trailer\n<< /Size 6 >>\n");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->size(), 2u);
  // The trailer keyword ends the subsection early. It must not be consumed as the third entry, or
  // the trailer checked below would be lost.
  EXPECT_TRUE(capture.contains("Expected 3 entries but only found 2 before trailer"));
  ASSERT_TRUE(table->trailer.has_value());

  // Blank lines and comments between subsections; a later subsection wins.
  auto later = parse_classic(
      "xref\n"
      "4 2\n0000000100 00000 n \n\n0000000200 00000 n \n"
      "% patched\n"
      "5 1\n0000000300 00001 n \n"
      "trailer\n<< /Size 6 >>\n");
  ASSERT_TRUE(later.has_value());
  // The blank line between the two entries does not use up an object number, so 200 goes to object
  // 5 and is then replaced by 300. Within one section the later entry wins, while across a /Prev
  // chain the section read first wins.
  EXPECT_EQ(later->get(4)->offset, 100u);
  EXPECT_EQ(later->get(5)->offset, 300u);
  EXPECT_EQ(later->get(5)->generation, 1);
}

TEST(XrefClassic, TrailerForms) {
  // The dictionary on the keyword's own line is read.
  auto same_line = parse_classic("xref\n0 1\n0000000000 65535 f\ntrailer << /Size 1 /Root 1 0 R >>\nstartxref\n0\n");
  ASSERT_TRUE(same_line.has_value());
  ASSERT_TRUE(same_line->trailer.has_value());
  EXPECT_EQ(same_line->trailer->get("Root")->as_reference(), ObjectRef(1, 0));

  // A direct /Info whose inner ">>" lies far before the outer one is read whole.
  std::string padding(200, ' ');
  auto nested = parse_classic(fmt::format(
      "xref\n0 1\n0000000000 65535 f\ntrailer\n<< /Info << /Title (t) >>{} /Size 1 /Root 1 0 R /Prev 999 >>\n"
      "startxref\n0\n%%EOF\n",
      padding));
  ASSERT_TRUE(nested.has_value());
  ASSERT_TRUE(nested->trailer.has_value());
  EXPECT_EQ(nested->trailer->get("Prev")->as_integer(), 999);
  EXPECT_TRUE(nested->trailer->get("Info")->is_dictionary());

  // Binary /ID strings are kept byte for byte, not passed through text decoding.
  const std::string id_bytes("\x80\xff\x00\xc3(", 5);
  std::string text = "xref\n0 1\n0000000000 65535 f\ntrailer\n<< /ID [(";
  text += std::string("\x80\xff\x00\xc3", 4);
  text += "\\() <0102>] >>\n";
  auto binary = parse_classic(text);
  ASSERT_TRUE(binary.has_value());
  ASSERT_TRUE(binary->trailer.has_value());
  const Array* ids = binary->trailer->get("ID")->as_array();
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(*(*ids)[0].as_string(), id_bytes);
  // The second element is a hexadecimal string, so its four digits become two bytes.
  EXPECT_EQ(*(*ids)[1].as_string(), std::string("\x01\x02"));

  // Something other than a dictionary after the keyword: no trailer, no error.
  auto junk = parse_classic("xref\n0 1\n0000000000 65535 f\ntrailer\n42\n");
  ASSERT_TRUE(junk.has_value());
  EXPECT_FALSE(junk->trailer.has_value());
}

TEST(XrefClassic, MissingTrailerWarnsAndKeepsEntries) {
  CaptureSink capture(Level::Warn);
  // The input ends straight after the last entry. The entries remain usable, and the absent
  // trailer is reported as a warning, not an error.
  auto table = parse_classic("xref\n0 2\n0000000000 65535 f\n0000000010 00000 n\n");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->size(), 2u);
  EXPECT_FALSE(table->trailer.has_value());
  EXPECT_TRUE(capture.contains("Could not find trailer end marker within 0MB of xref"));
}

TEST(XrefClassic, ReadsAtOffsetOnly) {
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  // Kept in a variable because the result is compared with it: index 0 is the free head, so index
  // 1 belongs to object 1.
  auto rows = b.pending_rows_with_free_head();
  auto at = b.classic_xref(rows, "/Size 2 /Root 1 0 R");
  b.startxref(at);
  // Parsing starts in the middle of a full file, yet the entry's offset must still count from the
  // start of the file.
  auto table = parse_traditional_xref(source_of(b.take()), at);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->size(), 2u);
  EXPECT_EQ(table->get(1)->offset, rows[1].field2);
}

}  // namespace
}  // namespace pdf_kolim
