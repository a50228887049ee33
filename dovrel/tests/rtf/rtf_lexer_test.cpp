#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "formats/rtf/lexer.h"

namespace dovrel::rtf {
namespace {

using Kind = RtfToken::Kind;
using namespace std::literals;

std::vector<RtfToken> lex(std::string_view input) {
  std::vector<RtfToken> out;
  RtfLexer lexer(input);
  while (auto t = lexer.next_token()) out.push_back(*t);
  return out;
}

std::string describe(const std::vector<RtfToken>& tokens) {
  std::string out;
  for (const RtfToken& t : tokens) {
    switch (t.kind) {
      case Kind::GroupStart: out += "{ "; break;
      case Kind::GroupEnd: out += "} "; break;
      case Kind::ControlWord:
        out += "W:" + std::string(t.name) + (t.param ? "=" + std::to_string(*t.param) : "") + " ";
        break;
      case Kind::ControlSymbol: out += "S:" + std::string(1, static_cast<char>(t.byte)) + " "; break;
      case Kind::HexByte: out += "H:" + std::to_string(t.byte) + " "; break;
      case Kind::Text: out += "T:" + std::string(1, static_cast<char>(t.byte)) + " "; break;
      case Kind::Binary: out += "B:" + std::string(t.name) + " "; break;
    }
  }
  return out;
}

TEST(RtfLexer, TokenTable) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\\b0", "W:b=0 "},
      {"\\b", "W:b "},
      {"\\b-", "W:b T:- "},
      {"\\u-4064?", "W:u=-4064 T:? "},
      {"\\fs24  x", "W:fs=24 T:  T:x "},
      {"\\par99999999999999999999", "W:par "},
      {"\\li3000000000", "W:li=2147483647 "},
      {"\\li-3000000000", "W:li=-2147483648 "},
      {"\\'4a", "H:74 "},
      {"\\'4g", "T:' T:4 T:g "},
      {"x\\'4", "T:x "},
      {"\\\r", "W:par "},
      {"\\\n", "W:par "},
      {"\\bin5 ab}cd}", "B:ab}cd } "},
      {"\\bin x", "B: T:x "},
      {"\\bin99 ab", "B:ab "},
      {"{\\*\\x}", "{ S:* W:x } "},
      {"a\r\n\0b"sv, "T:a T:b "},
      // Line ends before each kind of token, and at the very end.
      {"\n{\r\n}\n\\b\r\\'41\n\\~\n"sv, "{ } W:b H:65 S:~ "},
      {"\n\n\0"sv, ""},
      {"x\\", "T:x "},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(describe(lex(input)), expected) << input;
}

// Words are read sixteen bytes at a time when that many remain: each word
// is lexed at the end of its input and again with more input after it,
// across lengths that end the letters, the sign or the digits on either
// side of the sixteenth byte; the word's first letters are its head.
TEST(RtfLexer, ControlWordsReadTheSameWithMoreInputAfterThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\u8212?", "W:u=8212 T:? "},
      {"\\abcdefg1", "W:abcdefg=1 "},
      {"\\abcdefgh-2 x", "W:abcdefgh=-2 T:x "},
      {"\\abcdefghijklmn-7", "W:abcdefghijklmn=-7 "},
      {"\\abcdefghijklmno-7", "W:abcdefghijklmno=-7 "},
      {"\\abcdefghijklmnop7", "W:abcdefghijklmnop=7 "},
      {"\\abcdefghijklmnopqrst", "W:abcdefghijklmnopqrst "},
      {"\\ab123456789012345", "W:ab=2147483647 "},
      {"\\ab-12345678901", "W:ab=-2147483648 "},
      {"\\abcdefghijklm-", "W:abcdefghijklm T:- "},
      {"\\abcdefghijklmn-", "W:abcdefghijklmn T:- "},
      {"\\ABCxyz\\b", "W:ABCxyz W:b "},
      {"\\bin3 a}b", "B:a}b "},
      {"\\a\xc3\xa9", "W:a T:\xc3 T:\xa9 "},
      // Only the word "bin" takes data; one space after a word is its end.
      {"\\bin2ab", "B:ab "},
      {"\\bi2 ab", "W:bi=2 T:a T:b "},
      {"\\bins2 ab", "W:bins=2 T:a T:b "},
      {"\\Bin2 ab", "W:Bin=2 T:a T:b "},
      {"\\fs24  x", "W:fs=24 T:  T:x "},
      {"\\fs24x", "W:fs=24 T:x "},
      {"\\abcdefghijklmn x", "W:abcdefghijklmn T:x "},
      {"\\ab-1234567890 x", "W:ab=-1234567890 T:x "},
  };
  const std::string tail(17, '}');
  std::string tail_tokens;
  for (std::size_t k = 0; k < tail.size(); ++k) tail_tokens += "} ";
  for (const auto& [input, expected] : cases) {
    for (const std::string& text : {input, input + tail}) {
      const std::vector<RtfToken> tokens = lex(text);
      EXPECT_EQ(describe(tokens), expected + (text.size() > input.size() ? tail_tokens : "")) << text;
      for (const RtfToken& t : tokens) {
        if (t.kind != Kind::ControlWord) continue;
        std::uint64_t head = 0;
        for (std::size_t k = 0; k < t.name.size() && k < 8; ++k)
          head |= std::uint64_t{static_cast<unsigned char>(t.name[k])} << (8 * k);
        EXPECT_EQ(t.head, head) << text;
      }
    }
  }
}

// Parameters of every length up to fifteen digits, after names of every
// length and either sign, so that the digits start and end at every byte
// of the sixteen read at once; a different digit at each place.
TEST(RtfLexer, ParametersOfEveryLengthAtEveryPlace) {
  const std::string digits = "987654321012345";
  const std::string tail(17, ' ');
  for (std::size_t letters = 1; letters <= 14; ++letters) {
    for (std::size_t count = 1; count <= digits.size(); ++count) {
      for (const bool negative : {false, true}) {
        const std::string number = (negative ? "-" : "") + digits.substr(digits.size() - count);
        const std::string input = "\\" + std::string(letters, 'w') + number + "x" + tail;
        const std::vector<RtfToken> tokens = lex(input);
        ASSERT_GE(tokens.size(), 2u) << input;
        const std::int64_t want = std::clamp<std::int64_t>(std::stoll(number), std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max());
        EXPECT_EQ(tokens[0].name, std::string(letters, 'w')) << input;
        EXPECT_EQ(tokens[0].param, std::optional<std::int32_t>(static_cast<std::int32_t>(want))) << input;
        EXPECT_EQ(tokens[1].kind, Kind::Text) << input;
        EXPECT_EQ(tokens[1].byte, 'x') << input;
      }
    }
  }
}

// A line feed between tokens is stepped over before the end is tested:
// inputs cut right after one end there, whatever the bytes beyond.
TEST(RtfLexer, LineEndsBeforeTheEndOfACutInput) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\n{", ""}, {"\n\n{", ""}, {"\r\n}", ""}, {"x\n}", "T:x "}, {"}\n\\b", "} "}, {"\n\0\n{"sv, ""},
  };
  for (const auto& [input, expected] : cases) {
    const std::string_view cut = input.substr(0, input.size() - 1);
    EXPECT_EQ(describe(lex(cut)), expected) << input;
    // The whole input reads one token more.
    EXPECT_GT(lex(input).size(), lex(cut).size()) << input;
  }
}

TEST(RtfLexer, EndIsSticky) {
  RtfLexer lexer("\\'4");
  EXPECT_FALSE(lexer.next_token());
  EXPECT_FALSE(lexer.next_token());
}

TEST(FindDestinationGroups, SlicesInInputOrderWithoutNesting) {
  EXPECT_EQ(find_destination_groups("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\fonttbl x}}", "fonttbl"),
            (std::vector<std::string_view>{"{\\f0 Arial;}", "x"}));
  EXPECT_EQ(find_destination_groups("{\\info{\\info x}}", "info"), (std::vector<std::string_view>{"{\\info x}"}));
  EXPECT_TRUE(find_destination_groups("{\\info x", "info").empty());
  EXPECT_TRUE(find_destination_groups("{a\\info x}", "info").empty());
}

TEST(FindDestinationGroups, SeveralNamesInOnePass) {
  // A group of one name inside another's is found for each name.
  static constexpr std::string_view names[] = {"fonttbl", "f", "info"};
  const auto groups = find_destination_groups("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}{\\info x}}", names);
  EXPECT_EQ(groups[0], (std::vector<std::string_view>{"{\\f0 Arial;}{\\f1 Times;}"}));
  EXPECT_EQ(groups[1], (std::vector<std::string_view>{"Arial;", "Times;"}));
  EXPECT_EQ(groups[2], (std::vector<std::string_view>{"x"}));
}

TEST(FindDestinationGroups, OnlyRealGroupStartsCount) {
  // Escaped braces and backslashes, \bin data, what may stand between the
  // brace and the word, and where a group's content ends.
  struct Case {
    std::string_view input;
    std::vector<std::string_view> groups;
  };
  const Case cases[] = {
      {"\\{\\info a}", {}},
      {"\\\\{\\info a}", {"a"}},
      {"\\\\\\{\\info a}", {}},
      {"{\\bin9 {\\info a}}{\\info b}", {"b"}},
      {"{\\bin2 \\\\{\\info a}}", {"a"}},
      {"{\\bin0 {\\info a}}", {"a"}},
      {"\\'{\\info a}", {"a"}},
      {"{\r\n\\*\n\\*\\info a\r\n}", {"a"}},
      {"{\\*x\\info a}", {}},
      {"{\\infox a}{\\info7 b}{\\info}", {"b", ""}},
      {"{\\info {\\b x}\\par\n}", {"{\\b x}\\par"}},
      {"{\\info {\\info x}}{\\info y}", {"{\\info x}", "y"}},
      {"{\\info x}}}{\\info y}", {"x", "y"}},
      {"{\\info {x}{\\info y", {}},
      {"{\\info \\bin3 }}}}", {"\\bin3 }}}"}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_destination_groups(c.input, "info"), c.groups) << c.input;
}

TEST(FindDestinationGroups, GroupsFoundAtAnyOffset) {
  // Braces are scanned in blocks: groups are found wherever they start,
  // alone or several in one block, up to the input's last bytes.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    const std::string input = std::string(pad, ' ') + "{\\info a}{\\info b}";
    EXPECT_EQ(find_destination_groups(input, "info"), (std::vector<std::string_view>{"a", "b"})) << pad;
  }
}

TEST(FindDestinationGroups, FirstParameterOfAWordAnywhere) {
  static constexpr std::string_view names[] = {"fonttbl"};
  const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1251 x}", 1251},
      {"{\\ansicpg\\ansicpgx5\\ansicpg-2 \\ansicpg7}", -2},
      {"\\\\ansicpg5 \\ansicpg6", 6},
      {"{\\bin10 \\ansicpg5}\\ansicpg6", 6},
      {"{\\rtf1 x}", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    std::optional<std::int32_t> param;
    find_destination_groups(input, names, "ansicpg", &param);
    EXPECT_EQ(param, expected) << input;
  }
}

TEST(RtfLexer, TextRunsStopAtMarkupAndLineEnds) {
  RtfLexer lexer("ab c\\par d\nef{g");
  EXPECT_EQ(lexer.take_text_run(), "ab c");
  EXPECT_EQ(lexer.take_text_run(), "");
  EXPECT_TRUE(lexer.next_token()->is_word("par"));
  EXPECT_EQ(lexer.take_text_run(), "d");
  EXPECT_EQ(lexer.next_token()->byte, 'e');  // the line feed is skipped as before
  EXPECT_EQ(lexer.take_text_run(), "f");
  EXPECT_EQ(lexer.next_token()->kind, Kind::GroupStart);
}

TEST(RtfLexer, TextRunsTellWhetherTheyArePrintableAscii) {
  // Runs shorter and longer than one vector step, with the odd byte early,
  // late or just past the run's end.
  const std::pair<std::string, bool> cases[] = {
      {"ab c", true},
      {"abcdefghijklmnopqrstuvwxyz0123456789", true},
      {"caf\xe9", false},
      {"abcdefghijklmnopqrstuvwxyz\x7f", false},
      {"\tabcdefghijklmnopqrstuvwxyz", false},
      {"abcdefghijklmnop\x80q", false},
      {"abcdefghijklmno\\\x80" "zzzzzzzzzzzzzzz", true},
      {"abcdefghijklmnopqrstuv{\xff", true},
  };
  for (const auto& [input, expected] : cases) {
    RtfLexer lexer(input);
    bool printable = true;
    lexer.take_text_run(printable);
    EXPECT_EQ(printable, expected) << input;
  }
}

}  // namespace
}  // namespace dovrel::rtf
