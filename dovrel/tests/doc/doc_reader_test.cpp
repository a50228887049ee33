// The Word 97 reader end to end, over documents made by the test builder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "builders/cfb_builder.h"
#include "doc/doc_builder.h"
#include "dovrel/markdown.h"
#include "formats/doc/entry.h"
#include "platform/log.h"

namespace dovrel {
namespace {

using testing::DocBuilder;
using testing::FkpRun;
using testing::u16le;
using testing::u32le;

// A failed read comes back as text too, so a mismatch shows its message.
std::string markdown_of(const DocBuilder& b) {
  auto model = read_doc(b.build());
  if (!model) return "error: " + model.error().display();
  return render_markdown(*model);
}

std::string error_of(std::string_view bytes) {
  auto model = read_doc(bytes);
  return model ? "ok" : model.error().display();
}

TEST(DocReader, PlainTextAndCodePages) {
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  DocBuilder hello;
  hello.text8("Hello\r", 0x0020);  // a Prm0 the converter does not keep
  EXPECT_EQ(markdown_of(hello), "Hello\n");
  EXPECT_TRUE(sink.contains("Prm0 sprm outside the converted model: 0x0020"));

  DocBuilder russian;
  // The language chooses the code page for 8-bit text: under 0x0419 the byte 0xCF is П.
  russian.language(0x0419);
  russian.text8("\xCF\xF0\xE8\xE2\xE5\xF2\x0D");
  EXPECT_EQ(markdown_of(russian), "Привет\n");

  DocBuilder unicode;
  unicode.text16("“⺎” (U+2E8E)\r");
  EXPECT_EQ(markdown_of(unicode), "“⺎” (U+2E8E)\n");

  // UTF-16 is taken eight units at a time where no surrogate is among them:
  // a pair across two such blocks still joins, lone halves become U+FFFD.
  DocBuilder pairs;
  // Seven letters put the first emoji's halves in units 7 and 8, on either side of the eight-unit
  // boundary.
  pairs.text16("abcdefg😀hijklmnopqrstuvw😀\r");
  EXPECT_EQ(markdown_of(pairs), "abcdefg😀hijklmnopqrstuvw😀\n");
  DocBuilder lone;
  std::string units = testing::utf16le("abcdefghijklmno");
  // The later insertion comes first so that the earlier one does not shift it: bytes 18 and 6 lie
  // after letters 9 and 3 of the untouched text.
  units.insert(2 * 9, std::string("\x00\xDC", 2));   // a low half alone
  units.insert(2 * 3, std::string("\x00\xD8", 2));   // a high half before a letter
  lone.units16(units + testing::utf16le("xyz") + std::string("\x3D\xD8", 2) + testing::utf16le("\r"));
  EXPECT_EQ(markdown_of(lone), "abc\xEF\xBF\xBD" "defghi\xEF\xBF\xBD" "jklmnoxyz\xEF\xBF\xBD\n");

  // Shift_JIS: a lead byte pairs with the next byte of its piece.
  DocBuilder japanese;
  japanese.language(0x0411);
  japanese.text8("\x93\xfa\x96\x7b\r");
  EXPECT_EQ(markdown_of(japanese), "日本\n");
}

TEST(DocReader, FibWithoutPieceTable) {
  // No Clx: the text runs from fcMin to fcMac.
  DocBuilder b;
  const std::uint32_t fc = b.text8("Hello\r");
  b.no_clx();
  std::string word = b.word_document();
  // Offsets 24 and 28 hold the start and end of the text, here 1024 and 1030 with the paragraph
  // mark. No table stream is added, so the text must be found from these alone.
  testing::put_u32(word, 24, fc);
  testing::put_u32(word, 28, fc + 6);
  testing::CfbBuilder cfb;
  cfb.stream("WordDocument", word);
  auto model = read_doc(cfb.build().bytes);
  ASSERT_TRUE(model);
  EXPECT_EQ(render_markdown(*model), "Hello\n");

  testing::CfbBuilder magic_only;
  // Two bytes of magic are enough to be accepted; the rest of the header is absent, and the result
  // is an empty document.
  magic_only.stream("WordDocument", "\xEC\xA5");
  auto empty = read_doc(magic_only.build().bytes);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->blocks.empty());
}

TEST(DocReader, Refusals) {
  DocBuilder encrypted;
  encrypted.flags(0x0100).text8("x\r");
  EXPECT_EQ(error_of(encrypted.build()), "document is encrypted");

  testing::CfbBuilder word6;
  word6.stream("WordDocument", std::string("\xDC\xA5", 2) + std::string(40, '\0'));
  EXPECT_EQ(error_of(word6.build().bytes), "malformed document (WordDocument): invalid FIB magic");

  testing::CfbBuilder no_word;
  no_word.stream("Other", "x");
  EXPECT_EQ(error_of(no_word.build().bytes), "missing required part: WordDocument");

  EXPECT_TRUE(error_of("not a compound file").starts_with("malformed document: not an OLE2 compound file: "));

  // A Clx whose first record type is 3, and other broken Clx shapes.
  struct Case {
    std::string clx;
    std::string error;
  };
  // In order: an unknown record type; a Prc size cut to one byte; a Prc promising 5 bytes with 1
  // left; a piece table size cut short; a piece table promising 64 bytes with none left; and 4
  // bytes of table, a single position that bounds no piece.
  const Case cases[] = {
      {"\x03", "malformed document: malformed Clx"},
      {"\x01\x01", "malformed document: bad Prc"},
      {std::string("\x01\x05\x00\x00", 4), "malformed document: malformed Clx"},
      {"\x02\x01", "malformed document: bad Pcdt"},
      {std::string("\x02\x40\x00\x00\x00", 5), "malformed document: PlcPcd out of bounds"},
      {std::string("\x02\x04\x00\x00\x00", 5) + u32le(0), "malformed document: empty piece table"},
  };
  for (const auto& c : cases) {
    DocBuilder b;
    b.text8("x\r");
    // Without this the builder would place its own piece table last and overwrite the pair at 418.
    b.no_clx();
    b.table_part(418, c.clx);
    EXPECT_EQ(error_of(b.build()), c.error) << c.error;
  }
  DocBuilder outside;
  outside.text8("x\r");
  outside.no_clx();
  // One byte is stored, but the pair claims 1000, which runs past the stream.
  outside.table_part(418, "\x02", 1000);
  EXPECT_EQ(error_of(outside.build()), "malformed document: Clx out of bounds");
}

TEST(DocReader, HyperlinkFieldAndNestedFieldBound) {
  DocBuilder b;
  // 0x13 opens a field, 0x14 parts its instruction from its result and 0x15 closes it.
  b.text8("\x13 HYPERLINK \"https://example.com\" \x14site\x15\r");
  EXPECT_EQ(markdown_of(b), "[site](https://example.com)\n");

  // 40 nested fields: the ones past the bound give their result text only.
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "\x13 HYPERLINK \"https://x.org\" \x14";
  deep += "t";
  for (int i = 0; i < 40; ++i) deep += "\x15";
  DocBuilder nested;
  nested.text8(deep + "\r");
  auto model = read_doc(nested.build());
  ASSERT_TRUE(model);
  EXPECT_NE(render_markdown(*model).find("t"), std::string::npos);
}

TEST(DocReader, DeletedTextIsDropped) {
  DocBuilder b;
  const std::uint32_t fc = b.text8("keep goneend\r");
  // Runs are given in file offsets: five bytes kept, four deleted, four kept with the mark. The
  // modifier 0x0800 begins with a zero byte, hence the explicit length.
  b.char_runs({{fc, fc + 5, ""}, {fc + 5, fc + 9, std::string("\x00\x08\x01", 3)}, {fc + 9, fc + 13, ""}});
  EXPECT_EQ(markdown_of(b), "keep end\n");
}

TEST(DocReader, OverlappingPiecesAreTruncated) {
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  DocBuilder b;
  const std::string kib(1024, 'a');
  const std::uint32_t fc = b.text8(kib);
  b.no_clx();
  std::string plc;
  // 4096 pieces of 1024 characters all point at the same 1 KiB, so the table asks for 4 MiB of
  // text from a 2 KiB stream.
  for (std::uint32_t i = 0; i <= 4096; ++i) plc += u32le(i * 1024);
  for (std::uint32_t i = 0; i < 4096; ++i) plc += u16le(0) + u32le((fc << 1) | 0x40000000u) + u16le(0);
  b.table_part(418, "\x02" + u32le(static_cast<std::uint32_t>(plc.size())) + plc);
  // The largest count keeps the main text length from being what cuts the text.
  b.count(0, 0xFFFFFFFF);
  const auto begin = std::chrono::steady_clock::now();
  auto model = read_doc(b.build());
  ASSERT_TRUE(model);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  EXPECT_TRUE(sink.contains("piece table addresses more text than the WordDocument stream holds; text truncated"));
}

TEST(DocReader, HeadingsListsAndStyles) {
  using testing::StdSpec;
  std::vector<StdSpec> styles(3);
  styles[0] = {0, 1, 0x0FFF, "Normal", "", ""};
  // The style is bold, yet the expected heading line carries no bold marks.
  styles[1] = {1, 1, 0, "heading 1", "", std::string("\x35\x08\x01", 3)};
  styles[2] = {0x0FFE, 1, 0, "Quote", "", ""};
  DocBuilder b;
  const std::uint32_t fc = b.text8("Title\rone\rtwo\rsaid\rend\r");
  b.styles(testing::style_sheet(styles));
  // Opcode 0x460B with operand 1 puts the paragraph in list instance 1; the length keeps the
  // trailing zero.
  const std::string list = std::string("\x0B\x46\x01\x00", 4);
  b.para_runs({{fc, fc + 6, "", 1},
               {fc + 6, fc + 10, list, 0},
               {fc + 10, fc + 14, list, 0},
               {fc + 14, fc + 19, "", 2},
               {fc + 19, fc + 23, "", 0}});
  // List 1: a simple decimal list.
  std::string plf_lst = u16le(1) + u32le(7) + std::string(22, '\0') + std::string("\x01\x00", 2);
  const std::string level = testing::lvl({1, 0, 0, {1}, std::u16string(u"\0.", 2)});
  // The size given is that of the count and the list header, 2 + 28 = 30 bytes; the level record
  // lies behind them, outside the stated size.
  b.table_part(738, plf_lst + level, static_cast<std::uint32_t>(plf_lst.size()));
  b.table_part(746, u32le(1) + u32le(7) + std::string(12, '\0'));
  EXPECT_EQ(markdown_of(b), "# Title\n\n1. one\n2. two\n\n> said\n\nend\n");
}

TEST(DocReader, TablesFromCellMarks) {
  DocBuilder b;
  // A 0x07 ends each cell and one more ends the row. The literals are split because the letters a
  // to d would otherwise be read as hex digits of the escape before them.
  const std::uint32_t fc = b.text8("a\x07" "b\x07\x07" "c\x07" "d\x07\x07" "after\r");
  const std::string in_table("\x16\x24\x01", 3);
  // The row's closing mark needs a run of its own, since these two modifiers together set it apart
  // from a cell mark.
  const std::string row_end = in_table + std::string("\x17\x24\x01", 3);
  b.para_runs({{fc, fc + 2, in_table},
               {fc + 2, fc + 4, in_table},
               {fc + 4, fc + 5, row_end},
               {fc + 5, fc + 7, in_table},
               {fc + 7, fc + 9, in_table},
               {fc + 9, fc + 10, row_end},
               {fc + 10, fc + 16, ""}});
  EXPECT_EQ(markdown_of(b), "| a | b |\n| --- | --- |\n| c | d |\n\nafter\n");
}

TEST(DocReader, FootnotesBecomeNotes) {
  DocBuilder b;
  b.text8("Body\x02\r");
  b.text8("\x02 note\r");
  // The body is 6 characters and the note 7; by default all 13 would count as body.
  b.count(0, 6).count(1, 7);
  // Position 4 is the 0x02 in the body. The positions in the next part count from the start of the
  // note text, so 0 to 7 spans the whole note.
  b.table_part(170, u32le(4) + u32le(6) + u16le(1));
  b.table_part(178, u32le(0) + u32le(7) + u32le(8));
  const std::string md = markdown_of(b);
  EXPECT_NE(md.find("Body[^1]"), std::string::npos) << md;
  EXPECT_NE(md.find("[^1]: note"), std::string::npos) << md;
}

TEST(DocReader, PicturesFromTheDataStream) {
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  // A PNG blip at Data offset 0: record length, header length 68, header, blip.
  const std::string png_bytes = "\x89PNG-bytes";
  std::string blip = u16le(0x6E00) + u16le(0xF01E) + u32le(static_cast<std::uint32_t>(17 + png_bytes.size())) +
                     std::string(17, '\0') + png_bytes;
  // 4 + 2 + 62 bytes make the 68-byte header and the blip adds 8 + 17 + 10, so this record is 103
  // bytes long and the DIB record starts at 103.
  std::string record = u32le(static_cast<std::uint32_t>(68 + blip.size())) + u16le(68) + std::string(62, '\0') + blip;
  DocBuilder b;
  const std::uint32_t fc = b.text8("\x01\x01\x01\r");
  // Then a record running past the stream, and one holding a DIB blip.
  const std::string dib = u32le(68 + 8 + 20) + u16le(68) + std::string(62, '\0') + u16le(0x7A80) + u16le(0xF01F) +
                          u32le(20) + std::string(20, '\0');
  b.data(record + dib + u32le(1000) + u16le(68));
  const std::uint32_t dib_at = static_cast<std::uint32_t>(record.size());
  // Each picture character carries a Data offset: 0 for the PNG, 199 for the record that claims
  // 1000 bytes with 6 present, 103 for the DIB.
  b.char_runs({{fc, fc + 1, std::string("\x03\x6A", 2) + u32le(0)},
               {fc + 1, fc + 2, std::string("\x03\x6A", 2) + u32le(dib_at + static_cast<std::uint32_t>(dib.size()))},
               {fc + 2, fc + 3, std::string("\x03\x6A", 2) + u32le(dib_at)}});
  auto model = read_doc(b.build());
  ASSERT_TRUE(model);
  // The two unusable pictures are logged and skipped without losing the good one or failing the
  // read.
  ASSERT_EQ(model->assets.size(), 1u);
  EXPECT_EQ(model->assets[0].name, "data/pic0.png");
  EXPECT_EQ(model->assets[0].mime_type, "image/png");
  EXPECT_EQ(model->assets[0].data, png_bytes);
  EXPECT_TRUE(sink.contains("picture data out of bounds in the Data stream"));
  EXPECT_TRUE(sink.contains("skipping picture with no supported blip payload"));
}

// Real documents: each converts or fails with one of the documented errors.
TEST(DocReader, RealFixturesConvertOrFailCleanly) {
  const std::filesystem::path dir = std::filesystem::path(DOVREL_FIXTURE_ROOT) / "office";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no fixtures";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".doc") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto model = read_doc(ss.str());
    if (model) {
      (void)render_markdown(*model);
    } else {
      const std::string e = model.error().display();
      EXPECT_TRUE(e.starts_with("malformed document") || e.starts_with("missing required part") ||
                  e.starts_with("document is encrypted") || e.starts_with("resource limit exceeded"))
          << entry.path() << ": " << e;
    }
    ++seen;
  }
  // A folder without any .doc file fails here, so the loop cannot pass by doing nothing.
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace dovrel
