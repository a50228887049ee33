/*
 * Feeds short fragments of font program text to parse_type1_builtin_encoding and compares the
 * byte-to-character map it returns, where an empty optional means no built-in map was found. Some
 * tests also hold a log sink, created before the parse so that it catches the messages. The last
 * test pins how far into the program the parser reads.
 */
#include "pdf_kolim/fonts/type1_encoding.h"

#include <gtest/gtest.h>

#include "platform/log.h"

namespace pdf_kolim {
namespace {

using Map = ByteCodeMap<char32_t>;

TEST(Type1BuiltinEncoding, StandardEncodingIsAbsent) {
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_FALSE(parse_type1_builtin_encoding("/Encoding StandardEncoding def"));
  EXPECT_FALSE(parse_type1_builtin_encoding("/Encoding   StandardEncoding def"));
  // Compared before the form-feed call below, so whatever that call logs does not count here.
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{"Type 1 font uses StandardEncoding (predefined)",
                                                       "Type 1 font uses StandardEncoding (predefined)"}));
  // A form feed is no whitespace here: the entry scan runs instead.
  EXPECT_EQ(parse_type1_builtin_encoding("/Encoding\fStandardEncoding dup 65 /A put readonly def"), (Map{{65, U'A'}}));
}

TEST(Type1BuiltinEncoding, Entries) {
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  // The .notdef loop has a put but no dup with a literal code, so it adds nothing to the two
  // mappings.
  EXPECT_EQ(parse_type1_builtin_encoding("/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 32 /space "
                                         "put dup 65 /A put readonly def"),
            (Map{{32, U' '}, {65, U'A'}}));
  EXPECT_TRUE(sink.contains("Type 1 built-in encoding parsed: 2 character mappings"));
  struct Case {
    std::string_view body;
    std::optional<Map> expected;
  };
  // Bad entries are skipped without ending the scan: 300 does not fit a byte, yet 66 after it is
  // kept. 065 reads as decimal 65, a repeated code takes its last glyph, and an entry after
  // readonly is not read. When no entry survives, the result is nullopt, not an empty map.
  const Case cases[] = {
      {"dup 300 /A put dup 66 /B put def", Map{{66, U'B'}}},
      {"dup /A put dup 66 /B put def", Map{{66, U'B'}}},
      {"dup 65 /A  put def", Map{{65, U'A'}}},
      {"dup 065 /A put def", Map{{65, U'A'}}},
      {"dup 65 /A put dup 65 /B put def", Map{{65, U'B'}}},
      {"dup 12 /fi put def", Map{{12, 0xFB01}}},
      {"dup 1 /.notdef put dup 2 /nosuchglyph put def", std::nullopt},
      {"dup 65 /A put readonly dup 66 /B put", Map{{65, U'A'}}},
      {"dup 65 /A pu", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_type1_builtin_encoding("/Encoding 256 array " + std::string(c.body)), c.expected) << c.body;
  }
}

TEST(Type1BuiltinEncoding, OnlyTheFirst64KiB) {
  // 65,536 spaces put /Encoding at the first offset past the limit.
  EXPECT_FALSE(parse_type1_builtin_encoding(std::string(65'536, ' ') + "/Encoding 256 array dup 65 /A put def"));
  EXPECT_FALSE(parse_type1_builtin_encoding("no encoding here"));
  // Entries past the limit are cut off too.
  std::string program = "/Encoding 256 array dup 65 /A put ";
  program += std::string(65'536, ' ') + "dup 66 /B put def";
  EXPECT_EQ(parse_type1_builtin_encoding(program), (Map{{65, U'A'}}));
}

}  // namespace
}  // namespace pdf_kolim
