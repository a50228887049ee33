/*
 * Checks CSV reading in layers, from splitting text into records, through guessing the delimiter
 * and decoding bytes, to the finished table. The first helper renders the model that read_csv
 * returns, the second collects the raw fields of the parser. The model route also serves as the
 * reference for csv_to_markdown, which must give the same text for the same bytes.
 */
#include <gtest/gtest.h>

#include "dovrel/convert.h"
#include "dovrel/markdown.h"
#include "formats/csv/reader.h"
#include "formats/csv/record_parser.h"

namespace dovrel {
namespace {

std::string markdown(std::string_view data) { return render_markdown(read_csv(data)); }

// Copies the fields of each record into strings before next() moves the parser on.
std::vector<std::vector<std::string>> records(std::string_view text, char delimiter) {
  csv::RecordParser parser(text, delimiter);
  std::vector<std::vector<std::string>> out;
  while (parser.next()) {
    auto& row = out.emplace_back();
    for (std::size_t i = 0; i < parser.field_count(); ++i) row.emplace_back(parser.field(i));
  }
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvRecords, QuotesLineEndsAndNoTrimming) {
  // CRLF, a lone CR and a lone LF each end a record.
  EXPECT_EQ(records("a,b\r\nc,d\re,f\n", ','), (Rows{{"a", "b"}, {"c", "d"}, {"e", "f"}}));
  EXPECT_EQ(records("\"a, \"\"b\"\"\",x\n", ','), (Rows{{"a, \"b\"", "x"}}));
  EXPECT_EQ(records(" a , b ", ','), (Rows{{" a ", " b "}}));
  // Blank lines give no record, but a line with just a delimiter gives two empty fields.
  EXPECT_EQ(records("a,,\n\n\r\n,\n", ','), (Rows{{"a", "", ""}, {"", ""}}));
  // Text after a closing quote is added to the same field, and a quote that is never closed takes
  // in the rest of the input.
  EXPECT_EQ(records("\"line\none\"x,\"open", ','), (Rows{{"line\nonex", "open"}}));
  // A quote opens a quoted field just at the start of the field; later on it is plain text.
  EXPECT_EQ(records("a\"b\"c,d", ','), (Rows{{"a\"b\"c", "d"}}));
  EXPECT_EQ(records(std::string_view("a\0b;c", 5), ';'), (Rows{{std::string("a\0b", 3), "c"}}));
  EXPECT_TRUE(records("", ',').empty());
  EXPECT_TRUE(records("\n\r\n", ',').empty());
}

TEST(CsvReader, DelimiterVote) {
  EXPECT_EQ(csv::guess_delimiter("a;b;c\na;b;c\na;b;c\n"), ';');
  EXPECT_EQ(csv::guess_delimiter("a,b;c;d\ne,f;g;h\n"), ';');  // same frequency, more fields
  // With no candidate splitting a line, the comma is the default.
  EXPECT_EQ(csv::guess_delimiter("one\ntwo\n"), ',');
  EXPECT_EQ(csv::guess_delimiter("a\tb\nc\td\n"), '\t');
  EXPECT_EQ(csv::guess_delimiter("a|b\nc|d\n"), '|');
  // The comma splits two lines of three and the semicolon one, so agreement between lines
  // outweighs the larger field count.
  EXPECT_EQ(csv::guess_delimiter("a,b\nc,d\na;b;c\n"), ',');
}

TEST(CsvReader, Encodings) {
  std::string storage;
  // A lone E9 is not valid UTF-8, so the text is read as a single-byte encoding and comes out as
  // two UTF-8 bytes.
  EXPECT_EQ(csv::decode_text("caf\xE9", storage), "caf\xC3\xA9");
  EXPECT_EQ(csv::decode_text("\xEF\xBB\xBFx", storage), "x");
  EXPECT_EQ(csv::decode_text(std::string_view("\xFF\xFEx\0", 4), storage), "x");
  EXPECT_EQ(csv::decode_text(std::string_view("\xFE\xFF\0x", 4), storage), "x");
  // Once the UTF-8 mark is dropped, a UTF-16 mark behind it still decides the encoding.
  EXPECT_EQ(csv::decode_text(std::string_view("\xEF\xBB\xBF\xFF\xFEx\0", 7), storage), "x");
}

TEST(CsvReader, Tables) {
  EXPECT_EQ(markdown("Name,Age\nAnn,31\nBob,45\n"), "| Name | Age |\n| --- | --- |\n| Ann | 31 |\n| Bob | 45 |\n");
  EXPECT_EQ(markdown("caf\xE9,x\ny,z\n"), "| caf\xC3\xA9 | x |\n| --- | --- |\n| y | z |\n");
  // The first row looks like the rows below it, so it is not taken as a header; the table gets an
  // empty header row and keeps all three rows as body.
  EXPECT_EQ(markdown("a;b;c\na;b;c\na;b;c\n"),
            "|  |  |  |\n| --- | --- | --- |\n| a | b | c |\n| a | b | c |\n| a | b | c |\n");
  EXPECT_EQ(markdown("id,note\n1,\"a, \"\"b\"\"\"\n\n2,c\n"),
            "| id | note |\n| --- | --- |\n| 1 | a, \"b\" |\n| 2 | c |\n");
  // Line breaks inside a quoted field become spaces; ragged rows keep their length.
  const DocumentModel model = read_csv("h1,h2,h3\n\"x\ny\",2\n1,2,3,4\n");
  // Looks at the model itself to see the row lengths as they were read: two and four cells under a
  // header of three.
  const auto& table = std::get<Table>(model.blocks.at(0).value);
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[1].size(), 2u);
  EXPECT_EQ(table.rows[2].size(), 4u);
  const auto& cell = std::get<TableSlot::Cell>(table.rows[1][0].value);
  EXPECT_EQ(std::get<Text>(std::get<Paragraph>(cell.blocks[0].value).inlines[0].value).text, "x y");
  EXPECT_TRUE(read_csv("").blocks.empty());
  EXPECT_TRUE(read_csv("\n\n").blocks.empty());
}

TEST(CsvReader, DirectMarkdownMatchesTheModel) {
  // Header votes, trailing blank rows, blank rows inside, cells that need
  // escaping or cleaning, line breaks in fields, ragged rows, encodings,
  // and more rows than the vote reads.
  std::string long_table = "n,v\n";
  // Rows 0 to 52 hold an x and rows 53 to 59 a blank second cell, so the column changes late in
  // the table.
  for (int i = 0; i < 60; ++i) long_table += std::to_string(i) + "," + (i > 52 ? " " : "x") + "\n";
  const std::string cases[] = {
      "",
      "\n\r\n",
      " , \n,\n",
      "Name,Age\nAnn,31\nBob,45\n",
      "a;b;c\na;b;c\na;b;c\n",
      "h\n \n\t\n",
      "h,g\n,\nx,y\n , \n",
      "# x,- y,1. z\n*a*,b|c,\\d\n<b>,&amp;,`q`\n",
      "\"  two\nlines  \",\"a\r\nb\"\n\"\n\",x\n",
      "caf\xE9,x\ny,z\n",
      std::string("a\0b,\x01" "c\n\xC2\xA0,\xEF\xBB\xBFz\n", 15),
      "1,2,3,4\na\nb,c\n",
      "\"open,quote\nrest",
      long_table,
  };
  // The data is printed on failure because the cases have no names.
  for (const std::string& data : cases) EXPECT_EQ(csv_to_markdown(data), markdown(data)) << data;
}

TEST(CsvReader, IsTheCsvRowOfTheReaders) {
  auto model = convert("a,b\n1,2\n", DocFormat::Csv);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->blocks.size(), 1u);
}

}  // namespace
}  // namespace dovrel
