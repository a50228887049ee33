/*
 * Builds small XLSB and XLS byte streams by hand and checks what the record readers make of them.
 * The byte helpers come first: the little-endian writers feed the two record builders, and each
 * test joins their output into a stream and passes it to a cursor or reader. Failures are checked
 * by their full display text, so a reworded message breaks these tests. The record counter of the
 * XLS readers belongs to the caller and runs on from one call to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/sheet/workbook.h"
#include "formats/sheet/xls_records.h"
#include "formats/sheet/xlsb.h"
#include "formats/sheet/xlsb_records.h"
#include "platform/log.h"

namespace dovrel::sheet {
namespace {

std::string u16le(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32le(std::uint32_t v) { return u16le(v & 0xFFFF) + u16le(v >> 16); }

// Type and size are variable-length numbers of seven bits per byte, low bits first, with the high
// bit meaning that another byte follows. Type 617 (0x269) becomes E9 04: 0x69 with the high bit
// set, then 617 >> 7 = 4.
std::string xlsb_record(std::uint16_t type, const std::string& payload) {
  std::string out;
  if (type < 0x80) {
    out.push_back(static_cast<char>(type));
  } else {
    out.push_back(static_cast<char>((type & 0x7F) | 0x80));
    out.push_back(static_cast<char>(type >> 7));
  }
  std::size_t size = payload.size();
  // The body runs at least once because an empty payload still needs its size byte of zero.
  do {
    char byte = static_cast<char>(size & 0x7F);
    size >>= 7;
    out.push_back(static_cast<char>(byte | (size ? 0x80 : 0)));
  } while (size);
  return out + payload;
}

// The two low bits of an RK value are flags: bit 0 divides by 100, bit 1 marks a signed 30-bit
// integer instead of the top of a double. 0x193 has both set, so 0x193 >> 2 = 100 and 100 / 100
// gives 1.
TEST(BinaryWorkbook, RkNumbers) {
  struct Case {
    std::uint32_t rk;
    const char* text;
  } cases[] = {{0x00000F02, "960"}, {0x3FF00001, "0.01"}, {0x3FF00000, "1"}, {0x00000192, "100"}, {0x00000193, "1"},
               {0xFFFFFFFE, "-1"}};
  for (const Case& c : cases) EXPECT_EQ(format_general_number(decode_rk(c.rk)), c.text) << std::hex << c.rk;
}

TEST(XlsbRecords, HeadersAndBudget) {
  // The lengths are passed explicitly because a NUL byte would end the literal early. The second
  // stream has four size bytes that all announce another one, and the third promises five payload
  // bytes but holds one.
  const std::string two_byte("\x80\x01\x00", 3), long_prefix("\x01\xFF\xFF\xFF\xFF\x01", 6),
      short_payload("\x01\x05\x00", 3);
  xlsb::RecordCursor two_byte_type(two_byte);
  auto record = two_byte_type.next();
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->type, 128);

  xlsb::RecordCursor long_size(long_prefix);
  EXPECT_EQ(long_size.next().error().display(), "malformed document: record size runs past four bytes");
  xlsb::RecordCursor past_end(short_payload);
  EXPECT_EQ(past_end.next().error().display(), "malformed document: record payload runs past the part");

  // Two zero bytes make a whole record, so this is one record more than the 16,000,000 the cursor
  // allows.
  const std::string empties(16'000'001 * 2, '\0');  // type 0, size 0
  xlsb::RecordCursor many(empties);
  DocResult<std::optional<xlsb::Record>> last;
  // The loop stops on an error or at the end of the stream; the assertion after it proves that it
  // was the error.
  do last = many.next();
  while (last && *last);
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().display(), "resource limit exceeded (max_records): record stream exceeds the record budget");
}

TEST(XlsbRecords, SharedStringsAndStyles) {
  // An item is a flag byte, a 32-bit character count and UTF-16LE text.
  const std::string item = xlsb_record(19, std::string(1, '\0') + u32le(2) + std::string("h\0i\0", 4));
  // The record of type 1 between the items must be passed over without adding a string.
  const std::string part = item + xlsb_record(1, "") + item;
  auto strings = read_xlsb_shared_strings(part);
  ASSERT_TRUE(strings);
  EXPECT_EQ(*strings, (std::vector<std::string>{"hi", "hi"}));
  EXPECT_FALSE(read_xlsb_shared_strings(xlsb_record(19, "")));
  // The literal is split after the NUL because \0 followed by the digit 0 would be read as one
  // octal escape.
  const std::string fmt = xlsb_record(44, u16le(164) + u32le(3) + std::string("0\0.\0" "0\0", 6));
  const std::string styles_part = fmt + xlsb_record(47, u16le(0) + u16le(99)) + xlsb_record(617, "") +
                                  xlsb_record(47, u16le(0) + u16le(164) + std::string(12, '\0')) + xlsb_record(618, "");
  auto styles = read_xlsb_styles(styles_part);
  ASSERT_TRUE(styles);
  ASSERT_EQ(styles->cell_formats.size(), 1u);  // the XF outside the cell-XF list does not count
  // General would show 2.25, so 2.3 proves that the cell format found code 0.0 through id 164.
  EXPECT_EQ(render_number_cell(styles->cell_formats[0].get(), 2.25, false), "2.3");
}

// ---- BIFF ---------------------------------------------------------------------

std::string biff(std::uint16_t type, const std::string& data) { return u16le(type) + u16le(data.size()) + data; }

TEST(XlsRecords, SharedStringAcrossContinueSwitchesWidth) {
  // "ab" in one byte per character, then "ж" after a CONTINUE in two bytes.
  const std::string sst = biff(0x00FC, u32le(1) + u32le(1) + u16le(3) + std::string("\0ab", 3));
  // The continuation starts with a flag byte of its own; 01 switches to two bytes per character,
  // and 36 04 is U+0436.
  const std::string cont = biff(0x003C, std::string("\x01\x36\x04", 3));
  const std::string stream = sst + cont + biff(0x000A, "");
  std::uint64_t counter = 0;
  auto first = xls::read_biff_record(stream, 0, counter);
  ASSERT_TRUE(first && *first);
  auto record = xls::read_continued_record(stream, **first, counter);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->fragments.size(), 2u);
  EXPECT_EQ(counter, 2u);  // the EOF after the CONTINUE is left uncounted
  // Starts at byte 8 of the first fragment, past the two 32-bit counts that precede the strings.
  xls::FragmentCursor cursor(record->fragments, 0, 8);
  EXPECT_EQ(xls::read_biff_string(cursor, true, platform::encoding::Encoding::Windows1252, false, true),
            std::optional<std::string>("ab\xD0\xB6"));
}

TEST(XlsRecords, Biff5StringsUseTheCodePage) {
  // The first byte is the length, 3, and the rest are characters in the code page.
  const std::vector<std::string_view> fragments{std::string_view("\x03\xCF\xF0\xE8", 4)};
  xls::FragmentCursor cursor(fragments);
  EXPECT_EQ(xls::read_biff_string(cursor, false, xls::codepage_encoding(1251), true),
            std::optional<std::string>("\xD0\x9F\xD1\x80\xD0\xB8"));  // "При"
  EXPECT_EQ(xls::codepage_encoding(1252), platform::encoding::Encoding::Windows1252);
  // A code page without a mapping here falls back to Windows-1252.
  EXPECT_EQ(xls::codepage_encoding(437), platform::encoding::Encoding::Windows1252);
}

TEST(XlsRecords, StreamEndsAndBudget) {
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  std::uint64_t counter = 0;
  // Keeps the four header bytes and 6 of the 14 payload bytes.
  const std::string cut = biff(0x0203, std::string(14, '\0')).substr(0, 10);
  auto none = xls::read_biff_record(cut, 0, counter);
  ASSERT_TRUE(none);
  // A cut record counts as the end of the stream, with a warning, so the records before it can
  // still be used.
  EXPECT_FALSE(*none);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"workbook stream ends mid-record at byte 0; output may be partial"});
  // Starting the counter at the limit makes the very next record fail without building a huge
  // stream.
  counter = 16'000'000;
  const std::string eof = biff(0x000A, "");
  EXPECT_EQ(xls::read_biff_record(eof, 0, counter).error().display(),
            "resource limit exceeded (max_records): workbook stream exceeds 16000000 records");
}

}  // namespace
}  // namespace dovrel::sheet
