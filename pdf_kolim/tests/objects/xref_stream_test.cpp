// Cross-reference streams.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/xref_reader.h"

namespace pdf_kolim {
namespace {

using testing::PdfFixtureBuilder;
using testing::xref_record;

// Taking the string by value lets a caller that still needs its text pass a copy, while the others
// move theirs in.
ByteSource source_of(std::string bytes) { return ByteSource(platform::SharedBytes(std::move(bytes))); }

// "7 0 obj << dict /Length n >> stream ... endstream endobj" at offset 0.
PdfResult<XrefTable> parse_stream(std::string_view dict, std::string_view data) {
  // /Length is taken from the data alone and leaves out the newline before endstream. Data that is
  // cut short therefore still sits in a well-formed stream, and the fault comes from its records,
  // not from the stream's extent.
  std::string text = fmt::format("7 0 obj\n<< {} /Length {} >>\nstream\n", dict, data.size());
  // Appended by its size, so records that hold zero bytes go in whole.
  text += data;
  text += "\nendstream\nendobj\n";
  return parse_xref_stream(source_of(std::move(text)), 0);
}

// Each row holds the three fields in file order, and the rows are joined with nothing between
// them, as the parser finds record borders from /W alone.
std::string records(const std::array<int, 3>& w, std::initializer_list<std::array<std::uint64_t, 3>> rows) {
  std::string out;
  for (const auto& r : rows) out += xref_record(w, r[0], r[1], r[2]);
  return out;
}

TEST(XrefStream, GeneratedFileListsCompressedObjects) {
  // Both variants must give the same table, so one set of expectations serves for the raw and for
  // the compressed, predicted stream.
  for (bool flate : {false, true}) {
    SCOPED_TRACE(flate ? "flate with PNG predictor" : "uncompressed");
    testing::XrefStreamOptions options;
    options.flate = flate;
    options.png_up = flate;
    std::string file = PdfFixtureBuilder::simple_xref_stream(options);
    ByteSource source = source_of(file);
    auto start = find_startxref(source);
    ASSERT_TRUE(start.has_value());
    auto table = parse_xref_stream(source, *start);
    ASSERT_TRUE(table.has_value()) << table.error().display();
    for (std::uint32_t id = 3; id <= 5; ++id) {
      const XrefEntry* e = table->get(id);
      ASSERT_NE(e, nullptr);
      // Objects 3 to 5 are held in object stream 6. For a compressed entry the offset is the
      // number of that stream and the generation is the index within it, so object 4 is expected
      // as 6 and 1.
      EXPECT_EQ(*e, (XrefEntry{XrefEntryType::Compressed, 6, static_cast<std::uint16_t>(id - 3), true}));
    }
    EXPECT_EQ(table->get(0)->entry_type, XrefEntryType::Free);
    EXPECT_EQ(table->get(6)->entry_type, XrefEntryType::Uncompressed);
    // Object 7 is the cross-reference stream itself, so its entry must lead back to the offset
    // that startxref gave.
    EXPECT_EQ(table->get(7)->offset, *start);
    ASSERT_TRUE(table->trailer.has_value());
    EXPECT_EQ(table->trailer->get("Root")->as_reference(), ObjectRef(1, 0));
  }
}

TEST(XrefStream, RecordLayouts) {
  // The value 0x1234 fills both bytes of the middle field, so it also pins their order: read low
  // byte first, it would come out as 0x3412.
  const std::array<int, 3> w121{1, 2, 1};
  auto full = parse_stream("/Type /XRef /W [1 2 1] /Index [0 3] /Size 3",
                           records(w121, {{0, 0, 255}, {1, 0x1234, 0}, {2, 9, 4}}));
  ASSERT_TRUE(full.has_value()) << full.error().display();
  EXPECT_EQ(full->size(), 3u);
  EXPECT_EQ(*full->get(1), (XrefEntry{XrefEntryType::Uncompressed, 0x1234, 0, true}));
  EXPECT_EQ(*full->get(2), (XrefEntry{XrefEntryType::Compressed, 9, 4, true}));

  // A zero type width makes every record in use and uncompressed.
  auto no_type = parse_stream("/W [0 2 1] /Size 2", records({0, 2, 1}, {{0, 10, 0}, {0, 20, 0}}));
  ASSERT_TRUE(no_type.has_value());
  // Without /Index the records are numbered from 0 up to /Size, which puts the second row on
  // object 1.
  EXPECT_EQ(*no_type->get(1), (XrefEntry{XrefEntryType::Uncompressed, 20, 0, true}));

  // The generation is the low 16 bits of a wide third field.
  auto wide = parse_stream("/W [1 4 3] /Size 1", records({1, 4, 3}, {{1, 500, 0x010002}}));
  ASSERT_TRUE(wide.has_value());
  // 0x010002 is 65538, too large for 16 bits: the record is kept and its top byte dropped, which
  // leaves 2.
  EXPECT_EQ(wide->get(0)->generation, 2);

  // Several ranges; bytes after the last record are ignored.
  auto ranges = parse_stream("/W [1 1 1] /Index [10 2 20 1] /Size 21",
                             records({1, 1, 1}, {{1, 1, 0}, {1, 2, 0}, {1, 3, 0}}) + "junk");
  ASSERT_TRUE(ranges.has_value());
  EXPECT_EQ(ranges->size(), 3u);
  // /Index holds pairs of start and count: 10 2 covers objects 10 and 11, and 20 1 covers object
  // 20. The third record thus belongs to 20 and not to 12.
  EXPECT_EQ(ranges->get(11)->offset, 2u);
  EXPECT_EQ(ranges->get(20)->offset, 3u);
}

TEST(XrefStream, FilterArrayAppliesFirstFilterOnly) {
  std::string data = records({1, 2, 1}, {{1, 77, 0}});
  // The data is deflated but never hex encoded, so a second decoding step would spoil the inflated
  // record. Getting 77 back shows that the list is left after its first name.
  auto table = parse_stream("/W [1 2 1] /Size 1 /Filter [/FlateDecode /ASCIIHexDecode]",
                            testing::flate_compress(data));
  ASSERT_TRUE(table.has_value()) << table.error().display();
  EXPECT_EQ(table->get(0)->offset, 77u);
}

// The message is kept without the "Invalid PDF: " prefix, which the loop puts in front before
// comparing.
struct FaultCase {
  std::string dict;
  std::string data;
  std::string message;
};

TEST(XrefStream, StructuralFaults) {
  // Three records of 1 + 2 + 1 bytes make twelve, so cutting the data to eleven leaves the third
  // record one byte short.
  const std::string twelve = records({1, 2, 1}, {{1, 1, 0}, {1, 2, 0}, {1, 3, 0}});
  // Two widths of 2^63 - 1 still add up within 64 unsigned bits and the third does not, which fits
  // the fault naming /W[2]. The entry limit holds for the sum of the ranges: 5000000 twice is
  // refused though each alone is below it. A count of -1 is reported as 4294967295, its 32-bit
  // unsigned value. Twelve bytes are far too few for these counts, yet the limit is what gets
  // reported, so it is checked before the data runs out.
  const std::vector<FaultCase> cases = {
      {"/W [1 2 1] /Index [0 3] /Size 3", twelve.substr(0, 11), "truncated xref stream data"},
      {"/W [1 2 1] /Index [0 2 5] /Size 3", twelve, "xref stream /Index array has odd length"},
      {"/Type /ObjStm /W [1 2 1] /Size 3", twelve, "expected /Type /XRef, got /Type /ObjStm"},
      {"/Size 3", twelve, "missing /W array in xref stream"},
      {"/W [1 2] /Size 3", twelve, "invalid /W array length"},
      {"/W [1 2.0 1] /Size 3", twelve, "invalid /W[1]"},
      {"/W [1 -2 1] /Size 3", twelve, "invalid /W[1]"},
      {"/W [-1 2 1] /Size 3", twelve, "invalid /W[0]"},
      {"/W [9223372036854775807 9223372036854775807 9223372036854775807] /Size 3", twelve, "invalid /W[2]"},
      {"/W [0 0 0] /Size 3", twelve, "xref stream entry size is 0"},
      {"/W [1 2 1] /Index [0 3]", twelve, "missing /Size in xref stream"},
      {"/W [1 2 1] /Size 3 /Index 5", twelve, "invalid /Index"},
      {"/W [1 2 1] /Size 3 /Index [(a) 3]", twelve, "invalid index start"},
      {"/W [1 2 1] /Size 3 /Index [0 /N]", twelve, "invalid index count"},
      {"/W [1 2 1] /Size 3 /Filter 5", twelve, "invalid /Filter in xref stream"},
      {"/W [1 2 1] /Size 3 /Filter []", twelve, "invalid filter array"},
      {"/W [1 2 1] /Size 1", records({1, 2, 1}, {{3, 1, 0}}), "invalid xref entry type: 3"},
      {"/W [1 2 1] /Size 8388608", twelve,
       "xref stream declares 8388608 entries, more than the limit of 8388607 objects"},
      {"/W [1 2 1] /Size 3 /Index [0 5000000 6000000 5000000]", twelve,
       "xref stream declares 10000000 entries, more than the limit of 8388607 objects"},
      {"/W [1 2 1] /Size 3 /Index [0 -1]", twelve,
       "xref stream declares 4294967295 entries, more than the limit of 8388607 objects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    auto table = parse_stream(c.dict, c.data);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().kind(), PdfError::Kind::InvalidPdf);
    EXPECT_EQ(table.error().display(), "Invalid PDF: " + c.message);
  }
  // At the limit the records are simply read (here: too few of them).
  auto at_limit = parse_stream("/W [1 2 1] /Size 8388607", twelve);
  ASSERT_FALSE(at_limit.has_value());
  EXPECT_EQ(at_limit.error().display(), "Invalid PDF: truncated xref stream data");

  // /Type absent or not a name is accepted.
  EXPECT_TRUE(parse_stream("/W [1 2 1] /Size 3", twelve).has_value());
  EXPECT_TRUE(parse_stream("/Type 5 /W [1 2 1] /Size 3", twelve).has_value());
}

TEST(XrefStream, HeaderFaults) {
  // The three inputs fail at successive stages: the object number is read but the keyword is
  // wrong, then the header is right but no stream follows the dictionary, and last there is no
  // number to read.
  auto not_obj = parse_xref_stream(source_of("7 0 R << /W [1 1 1] /Size 1 >>"), 0);
  ASSERT_FALSE(not_obj.has_value());
  EXPECT_EQ(not_obj.error().display(), "Invalid PDF: expected 'obj' keyword in xref stream");

  auto dict_only = parse_xref_stream(source_of("7 0 obj << /W [1 1 1] /Size 1 >> endobj"), 0);
  ASSERT_FALSE(dict_only.has_value());
  EXPECT_EQ(dict_only.error().display(), "Invalid PDF: xref stream is not a stream object");

  // Offset 100 lies past the end of a seven-byte source and must give an error. Just the start of
  // the message is compared, which leaves the wording of the inner cause open.
  auto empty = parse_xref_stream(source_of("7 0 obj"), 100);
  ASSERT_FALSE(empty.has_value());
  EXPECT_TRUE(empty.error().display().starts_with("Invalid PDF: failed to parse xref object number: ")) << empty.error().display();
}

TEST(XrefStream, BadFlateDataFails) {
  auto table = parse_stream("/W [1 2 1] /Size 1 /Filter /FlateDecode", "definitely not zlib data");
  // The failure alone is asserted, so the decoder's wording can change without touching this test.
  ASSERT_FALSE(table.has_value());
}

}  // namespace
}  // namespace pdf_kolim
