#include <gtest/gtest.h>

#include "text/hyphenation.h"

namespace pdf_kolim {
namespace {

constexpr HyphenationConfig kConverters{2, true};

TEST(HyphenationTest, JoinsWordBreaksAndKeepsCompounds) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"exam-\nple of text\n", "exam-\nple of text\n"},  // lower-case seam, 'example' is no known word
      {"self-\nesteem", "self-\nesteem"},            // compound prefix
      {"well-\nknown", "well-\nknown"},
      {"Anti-\nmatter", "Anti-\nmatter"},            // prefix test is on the lower-cased fragment
      {"Content-\nType: text", "Content-\nType: text"},  // compound pair
      {"user-\nagents", "user-\nagents"},
      {"govern-\nment", "government"},               // known joined word
      {"Manage-\nment", "Management"},
      {"docu-\nment", "docu-\nment"},                // lower-case seam, unknown word
      {"Jean-\nPierre", "JeanPierre"},                // seam not lower case on both sides
      {"ABC-\ndef", "ABCdef"},
      {"Ver\u00AD\nsion", "Version"},                 // soft hyphen always joins
      {"self\u00AD\nesteem", "selfesteem"},
      {"a-\nb", "a-\nb"},                             // next word of one byte
      {"word-\n7", "word-\n7"},
      {"word-\n   \nnext", "word-\n   \nnext"},       // blank next line
      {"Year 2019-\nending", "Year 2019-\nending"},   // no letter before the hyphen
      {"x -\ny", "x -\ny"},
      {"-\nabc", "-\nabc"},
      {"the govern-   \n   ment office", "the government office"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"", ""},
      {"\n", "\n"},
      {"caf\u00E9-\nbar", "caf\u00E9-\nbar"},          // non-ASCII letters count as lower case
  };
  for (const Case& c : cases) EXPECT_EQ(join_hyphenated_lines(c.in, kConverters), c.out) << c.in;
}

TEST(HyphenationTest, WithoutCompoundRulesEveryBreakJoins) {
  constexpr HyphenationConfig kJoinAll{2, false};
  EXPECT_EQ(join_hyphenated_lines("exam-\nple of text\n", kJoinAll), "example of text\n");
  EXPECT_EQ(join_hyphenated_lines("This is an exam-\nple", kJoinAll), "This is an example");
  EXPECT_EQ(join_hyphenated_lines("   exam-\nple", kJoinAll), " example");  // a blank prefix still gives its space
  EXPECT_EQ(join_hyphenated_lines("self-\nesteem", kJoinAll), "selfesteem");
  EXPECT_EQ(join_hyphenated_lines("a-\nb", kJoinAll), "a-\nb");  // the length test still holds
}

TEST(HyphenationTest, JoinedLineIsNotTestedAgain) {
  // Without the compound rules the first break joins; the result's own
  // hyphen is left for the reader, with 'ly' on its own line.
  EXPECT_EQ(join_hyphenated_lines("inter-\nnational-\nly", {2, false}), "international-\nly");
  // With them 'inter' is a compound prefix and nothing changes.
  EXPECT_EQ(join_hyphenated_lines("inter-\nnational-\nly", kConverters), "inter-\nnational-\nly");
}

TEST(HyphenationTest, MinimumNextWordLength) {
  EXPECT_EQ(join_hyphenated_lines("exam-\nple", {4, true}), "exam-\nple");
  EXPECT_EQ(join_hyphenated_lines("exam-\nple", {3, false}), "example");
}

TEST(HyphenationTest, EntryTestAndPair) {
  EXPECT_TRUE(ends_with_letter_hyphen("exam-  "));
  EXPECT_TRUE(ends_with_letter_hyphen("Ver\u00AD"));
  EXPECT_TRUE(ends_with_letter_hyphen("\u05E9-"));  // any alphabetic letter
  EXPECT_FALSE(ends_with_letter_hyphen("\u00AD"));
  EXPECT_FALSE(ends_with_letter_hyphen("-"));
  EXPECT_FALSE(ends_with_letter_hyphen("--"));
  EXPECT_FALSE(ends_with_letter_hyphen("a\u2010"));  // other dashes are not hyphens here
  EXPECT_EQ(join_hyphenated_pair("the govern-", "ment and more", kConverters),
            (std::pair<std::string, bool>{"the government and more", true}));
  EXPECT_EQ(join_hyphenated_pair("an exam-", "ple", kConverters), (std::pair<std::string, bool>{"an exam-", false}));
  EXPECT_EQ(join_hyphenated_pair("plain", "text", kConverters), (std::pair<std::string, bool>{"plain", false}));
}

}  // namespace
}  // namespace pdf_kolim
