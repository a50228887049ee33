/*
 * Checks the phonetic encoders against fixed codes, empty and mixed-case input, a table read from
 * disk, and a long word built to branch. Each table row is split on tabs, its name is reduced to
 * ASCII letters, and the codes computed from those letters are compared with the row's columns. An
 * encoder that returns several codes has them joined into one string first, so they fit one
 * column.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/phonetic.h"
#include "platform/thread.h"

namespace ph = platform::phonetic;

namespace {

// N separators give N + 1 fields, and empty fields are kept: "a\t\tb" yields "a", "" and "b". A
// row whose code is empty therefore still has its full number of columns.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

std::string joined(const std::vector<std::string>& codes) {
  std::string out;
  for (const auto& c : codes) out += (out.empty() ? "" : "|") + c;
  return out;
}

}  // namespace

TEST(Phonetic, KnownCodes) {
  EXPECT_EQ(ph::soundex("Robert"), "R163");
  EXPECT_EQ(ph::soundex("Rupert"), "R163");
  EXPECT_EQ(ph::soundex("Ashcraft"), "A261");  // H between two letters of code 2
  EXPECT_EQ(ph::soundex("Lee"), "L000");
  EXPECT_EQ(ph::refined_soundex("Robert"), "R901096");
  EXPECT_EQ(ph::nysiis("Washington"), "WASANG");
  const auto jumped = ph::double_metaphone("jumped");
  EXPECT_EQ(jumped.primary, "JMPT");
  EXPECT_EQ(jumped.alternate, "AMPT");
  // The trailing space belongs to the expected code, so trimming the result would fail here.
  EXPECT_EQ(ph::double_metaphone("Raj").alternate, "R ");
  EXPECT_EQ(ph::daitch_mokotoff("Peters"), (std::vector<std::string>{"734000", "739400"}));
}

TEST(Phonetic, EmptyInputAndCase) {
  EXPECT_EQ(ph::soundex(""), "");
  EXPECT_EQ(ph::refined_soundex(""), "");
  EXPECT_EQ(ph::nysiis(""), "");
  EXPECT_EQ(ph::double_metaphone("").primary, "");
  // Unlike the other encoders, empty input gives one code of six zeros rather than nothing.
  EXPECT_EQ(ph::daitch_mokotoff(""), std::vector<std::string>{"000000"});
  // The two bytes of the non-ASCII letter are dropped along with the quote, digit and spaces,
  // while the "x" after them stays.
  EXPECT_EQ(ph::keep_ascii_letters("O'Brien 2 \xc3\xa4x"), "OBrienx");
  for (auto name : {"Schwarzenegger", "Tchaikovsky", "McLaughlin"}) {
    std::string lower(name), upper(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(c));
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(ph::soundex(lower), ph::soundex(upper));
    EXPECT_EQ(ph::double_metaphone(lower).alternate, ph::double_metaphone(upper).alternate);
    EXPECT_EQ(ph::nysiis(lower), ph::nysiis(upper));
    EXPECT_EQ(ph::daitch_mokotoff(lower), ph::daitch_mokotoff(upper));
  }
}

// The committed reference table (made with the reference implementation).
TEST(Phonetic, AgreesWithTheReferenceTable) {
  std::ifstream in("tests/fixtures/phonetic/oracle.tsv");
  ASSERT_TRUE(in) << "run from the project root";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) continue;
    const auto f = split(line, '\t');
    // A malformed row ends the test at once, since the columns read below would not exist; a wrong
    // code only records a failure and the loop goes on.
    ASSERT_EQ(f.size(), 8u) << line;
    const std::string letters = ph::keep_ascii_letters(f[0]);
    const auto dm = ph::double_metaphone(letters);
    EXPECT_EQ(ph::soundex(letters), f[1]) << f[0];
    EXPECT_EQ(ph::refined_soundex(letters), f[2]) << f[0];
    EXPECT_EQ(dm.primary, f[4]) << f[0];
    EXPECT_EQ(dm.alternate, f[5]) << f[0];
    EXPECT_EQ(ph::nysiis(letters), f[6]) << f[0];
    EXPECT_EQ(joined(ph::daitch_mokotoff(letters)), f[7]) << f[0];
    ++rows;
  }
  // Keeps an empty or truncated table from passing without comparing much.
  EXPECT_GT(rows, 400);
}

// Branching stays bounded: a long run of letters with two readings each
// gives a handful of codes, not an exponential number.
TEST(Phonetic, BranchingIsBounded) {
  std::string word;
  for (int i = 0; i < 2000; ++i) word += "chjarsck"[i % 8];
  const auto codes = ph::daitch_mokotoff(word);
  EXPECT_LE(codes.size(), 1000u);
  for (const auto& c : codes) EXPECT_EQ(c.size(), 6u);
}
