/*
 * Checks the word and sentence segmenters against small tables, against the Unicode conformance
 * files, and against themselves by two routes. The route tests compare ASCII text with the same
 * text forced through the general rules, and single steps with batches. Random texts come from
 * fixed seeds and plain remainders of the generator, so a failing round can be repeated. The
 * conformance tests depend on files installed on the machine and are skipped without them.
 */
#include "text/unicode/segment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace krel {
namespace {

using Spans = std::vector<CodepointSpan>;

struct BoundCase {
  const char* text;
  Spans words;
  Spans sentences;
};

TEST(Segment, WordAndSentenceBounds) {
  // The second and third rows have equal offsets although the accented letter takes two bytes,
  // because spans count code points. An apostrophe between letters and a full stop between digits
  // do not break a word. After "etc. " a lower-case letter keeps the sentence going, while the
  // capital after "U.S. " starts a new one at 5.
  const BoundCase cases[] = {
      {"", {}, {}},
      {"a b", {{0, 1}, {1, 2}, {2, 3}}, {{0, 3}}},
      {"\xC3\xA9 b", {{0, 1}, {1, 2}, {2, 3}}, {{0, 3}}},
      {"Hi. Yo.", {{0, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 7}}, {{0, 4}, {4, 7}}},
      {"can't 3.14", {{0, 5}, {5, 6}, {6, 10}}, {{0, 10}}},
      {"a\r\nb", {{0, 1}, {1, 3}, {3, 4}}, {{0, 3}, {3, 4}}},
      {"etc. and more", {{0, 3}, {3, 4}, {4, 5}, {5, 8}, {8, 9}, {9, 13}}, {{0, 13}}},
      {"U.S. Army.", {{0, 3}, {3, 4}, {4, 5}, {5, 9}, {9, 10}}, {{0, 5}, {5, 10}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_bound_offsets(c.text), c.words) << c.text;
    EXPECT_EQ(sentence_bound_offsets(c.text), c.sentences) << c.text;
    EXPECT_EQ(word_count(c.text), c.words.size()) << c.text;
    EXPECT_EQ(sentence_count(c.text), c.sentences.size()) << c.text;
  }
}

TEST(Segment, NoDictionaryForCjkOrThai) {
  // Ideographs and Hiragana are not joined by the plain rules; Thai letters
  // are ALetter and stay one run.
  EXPECT_EQ(word_bound_offsets("\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAB"),
            (Spans{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  // Katakana runs join (WB13).
  EXPECT_EQ(word_bound_offsets("\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A"), (Spans{{0, 4}}));
}

TEST(Segment, ParseBoundary) {
  EXPECT_EQ(parse_boundary_argument("word"), ChunkBoundary::Word);
  EXPECT_EQ(parse_boundary_argument("sentence"), ChunkBoundary::Sentence);
  EXPECT_EQ(parse_boundary_argument("Word").error(), "boundary must be one of ('word', 'sentence'), not \"Word\"");
  // The input is a letter, a quote and a backslash; the message puts a backslash before each of
  // the last two.
  EXPECT_EQ(parse_boundary_argument("a\"\\").error(),
            "boundary must be one of ('word', 'sentence'), not \"a\\\"\\\\\"");
}

// Only the counts are asserted. A segmenter that rescans the tail at each step would show up as a
// test that takes very long, hence the sizes in the millions.
TEST(Segment, LongTailsStayLinear) {
  // A long run of spaces after an abbreviation must not rescan per space.
  std::string t = "a. " + std::string(2'000'000, ' ') + "X";
  EXPECT_EQ(sentence_count(t), 2u);
  std::string w = "a." + std::string(1'000'000, '.') + "b";
  // The letter, 1,000,001 full stops and the final letter are each a segment, which makes
  // 1,000,003.
  EXPECT_EQ(word_count(w), 1'000'003u);
}

TEST(Segment, AsciiFastPathMatchesTheGeneralRules) {
  // A trailing line feed and a non-ASCII letter send the same text through
  // the general path; the bounds before them must be the same.
  std::mt19937 rng(9);
  const char alphabet[] = "ab1_ .,:;'\"\r\n\t\x0b-!";
  for (int round = 0; round < 2000; ++round) {
    std::string t;
    const int len = 1 + static_cast<int>(rng() % 200);
    // The size is reduced by one to leave out the terminating NUL of the literal.
    for (int i = 0; i < len; ++i) t += alphabet[rng() % (sizeof(alphabet) - 1)];
    Spans fast = word_bound_offsets(t);
    Spans general = word_bound_offsets(t + "\n\xC3\xA9");
    const std::uint64_t n = t.size();
    const bool ends_cr = t.back() == '\r';
    // A CR at the end joins the added LF; otherwise two segments were added.
    ASSERT_GE(general.size(), 2u);
    // Drops the segment of the added letter. For "a\r" the general bounds are {0, 1}, {1, 3}, {3,
    // 4}; after this step the last one is shortened to {1, 2}, which is what the text gives alone.
    general.pop_back();
    if (ends_cr) {
      ASSERT_EQ(general.back().second, n + 1);
      general.back().second = n;
    } else {
      general.pop_back();
    }
    ASSERT_EQ(fast, general) << t;
  }
}

// The Unicode conformance files: "÷ 0061 × 0308 ÷ # comment".
struct ConformanceCase {
  std::string text;
  std::vector<std::uint64_t> breaks;  // interior code-point offsets
};

// Reads one case per line and leaves out lines without code points. A file that cannot be opened
// gives an empty list. In the sample line above, n is 1 at the no-break sign and 2 at the closing
// break sign; that 2 is the end of the text and is removed, so breaks stays empty.
std::vector<ConformanceCase> read_conformance(const char* path, std::size_t& skipped) {
  std::vector<ConformanceCase> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    std::string tok;
    ConformanceCase c;
    std::uint64_t n = 0;
    bool surrogate = false, any = false;
    while (ss >> tok) {
      if (tok == "\xC3\xB7") {  // ÷
        // The break sign that opens a line comes while n is 0 and is not an interior break.
        if (n > 0) c.breaks.push_back(n);
      } else if (tok == "\xC3\x97") {  // ×
      } else {
        const auto cp = static_cast<char32_t>(std::stoul(tok, nullptr, 16));
        // Surrogates have no valid UTF-8 form, so a case that contains one is counted and left out
        // instead of compared.
        if (cp >= 0xD800 && cp <= 0xDFFF) surrogate = true;
        platform::utf8::append_code_point(c.text, cp);
        ++n;
        any = true;
      }
    }
    if (!any) continue;
    if (surrogate) {
      ++skipped;
      continue;
    }
    if (!c.breaks.empty() && c.breaks.back() == n) c.breaks.pop_back();
    out.push_back(std::move(c));
  }
  return out;
}

template <typename Seg>
void check_conformance(const char* path) {
  std::size_t skipped = 0;
  auto cases = read_conformance(path, skipped);
  // The skip returns from this function only, so a test should do nothing after calling it.
  if (cases.empty()) GTEST_SKIP() << path << " not installed";
  std::size_t failures = 0;
  for (const auto& c : cases) {
    Seg seg(c.text);
    SegmentEnd e;
    std::vector<std::uint64_t> got;
    while (seg.next(e))
      if (e.byte < c.text.size()) got.push_back(e.cp);
    // The counter goes up only on a mismatch, and it keeps counting after the tenth while the
    // messages stop.
    if (got != c.breaks && ++failures <= 10) ADD_FAILURE() << "case with " << c.text.size() << " bytes: " << c.text;
  }
  EXPECT_EQ(failures, 0u);
}

// Segment ends come out the same one at a time as in batches of any size
// (a batch that fills up resumes at the character it stopped before).
TEST(Segment, BatchesMatchSingleSteps) {
  std::mt19937 rng(17);
  const std::vector<std::string> pieces = {"a", "b", "1", " ", "  ", ".", "'", ",", "\n", "\r\n", "\xc3\xa9",
                                           "\xcc\x81", "\xe2\x80\x8d", "\xe6\x9d\xb1", "\xe3\x82\xab",
                                           "\xf0\x9f\x87\xab", "\xf0\x9f\x98\x80", "\xd7\x90", "\"", "_"};
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    const int len = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) t += pieces[rng() % pieces.size()];
    std::vector<std::uint64_t> single;
    {
      WordSegmenter seg(t);
      SegmentEnd e;
      while (seg.next(e)) single.push_back(e.cp);
    }
    // Each piece adds at most one segment and there are at most 40 pieces, so 64 has room for the
    // whole text, while 2 and 3 force many resumptions.
    for (std::size_t cap : {2u, 3u, 64u}) {
      std::vector<std::uint64_t> batched;
      WordSegmenter seg(t);
      std::vector<SegmentEnd> buf(cap);
      // A batch of size 0 marks the end of the text.
      while (const std::size_t k = seg.next_batch(buf.data(), cap))
        for (std::size_t i = 0; i < k; ++i) batched.push_back(buf[i].cp);
      ASSERT_EQ(batched, single) << t << " cap " << cap;
    }
  }
}

TEST(Segment, WordBreakConformance) {
  check_conformance<WordSegmenter>("/usr/share/unicode/auxiliary/WordBreakTest.txt");
}
TEST(Segment, SentenceBreakConformance) {
  check_conformance<SentenceSegmenter>("/usr/share/unicode/auxiliary/SentenceBreakTest.txt");
}

}  // namespace
}  // namespace krel
