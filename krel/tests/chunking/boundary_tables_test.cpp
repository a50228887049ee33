#include "text/chunking/boundary_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/unicode/graphemes.h"
#include "text/unicode/segment.h"

namespace krel {
namespace {

// Pieces that exercise every restart rule: Prepend before spaces, CR LF,
// emoji sequences, regional indicators, Indic conjuncts, mid-word
// punctuation, quotes, terminators, and long stretches with nothing ASCII.
const char* const kPieces[] = {
    "a", "Z", "9", " ", "  ", "\n", "\r\n", "\r", "\t", ".", ",", ";", ":", "'", "\"", "_", "#", "!", "?", "(", ")",
    "\xC3\xA9",                          // e acute
    "e\xCC\x81",                         // e + combining acute
    "\xCC\x81",                          // combining acute alone
    "\xD8\x80",                          // U+0600, Prepend
    "\xD8\x80 ",                         // Prepend before a space
    "\xF0\x91\x82\xBD",                  // U+110BD, Prepend
    "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7",  // Devanagari conjunct
    "\xE0\xA5\x8D",                      // virama
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",  // ZWJ sequence
    "\xE2\x80\x8D",                      // ZWJ
    "\xF0\x9F\x87\xAB",                  // regional indicator
    "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",  // flag
    "\xE6\x9D\xB1\xE4\xBA\xAC",          // CJK
    "\xE3\x80\x82",                      // ideographic full stop
    "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE",  // Cyrillic word
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85",  // line and paragraph separators, NEL
    "\xE2\x80\x9D",                      // closing quote
    "\xEA\xB0\x80",                      // Hangul syllable
    "\xE1\x84\x80\xE1\x85\xA1",          // Hangul L V
    "Mr. ", "e.g. ", "3.14", "a'b", "\xD7\x90\"\xD7\x91",  // Hebrew with a quote
};

std::string random_text(std::mt19937& rng, std::size_t pieces, bool long_stretch) {
  std::string t;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (std::size_t i = 0; i < pieces; ++i) {
    if (long_stretch && rng() % 97 == 0) {
      // More than the restart search reaches without an ASCII character.
      for (int k = 0; k < 700; ++k) t += (k % 3 == 0) ? "\xE3\x80\x81" : "\xD0\xB6";
    }
    t += kPieces[pick(rng)];
  }
  return t;
}

// The tables of the whole-text passes.
struct Reference {
  std::vector<std::uint64_t> grapheme, nonwhite, word, sentence;
};

Reference reference(const std::string& text, std::uint64_t n) {
  Reference r;
  r.nonwhite.assign(n / 64 + 1, 0);
  r.grapheme = grapheme_boundary_bitmap(text, n, &r.nonwhite).words;
  r.word.assign(n / 64 + 1, 0);
  r.sentence.assign(n / 64 + 1, 0);
  WordSegmenter ws(text);
  for_each_segment_end(ws, [&](const SegmentEnd& e) { r.word[e.cp >> 6] |= std::uint64_t{1} << (e.cp & 63); });
  SentenceSegmenter ss(text);
  for_each_segment_end(ss, [&](const SegmentEnd& e) { r.sentence[e.cp >> 6] |= std::uint64_t{1} << (e.cp & 63); });
  for (std::size_t w = 0; w < r.word.size(); ++w) {
    r.word[w] &= r.grapheme[w];
    r.sentence[w] &= r.grapheme[w];
  }
  return r;
}

TEST(BoundaryTables, EveryBlockEqualsTheWholeTextPassInAnyOrder) {
  std::mt19937 rng(48);
  for (int round = 0; round < 600; ++round) {
    const std::string text = random_text(rng, 20 + rng() % 700, round % 4 == 0);
    const std::uint64_t n = count_code_points(text);
    const Reference ref = reference(text, n);
    BoundaryTables t(text);
    ASSERT_EQ(t.size(), n);
    ASSERT_EQ(t.ascii(), is_ascii(text));
    std::vector<std::size_t> order(n / 64 + 1);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    switch (round % 3) {
      case 0: std::shuffle(order.begin(), order.end(), rng); break;
      case 1: std::reverse(order.begin(), order.end()); break;
      default: break;
    }
    for (std::size_t w : order) {
      // Alternate the tables asked first, as the chunkers do.
      if (w % 2) {
        ASSERT_EQ(t.bits(BoundaryTables::kSentenceCut, w), ref.sentence[w]) << round << " block " << w;
      }
      ASSERT_EQ(t.bits(BoundaryTables::kWordCut, w), ref.word[w]) << round << " block " << w;
      ASSERT_EQ(t.bits(BoundaryTables::kGrapheme, w), ref.grapheme[w]) << round << " block " << w;
      ASSERT_EQ(t.bits(BoundaryTables::kNonWhiteEnd, w), ref.nonwhite[w]) << round << " block " << w;
      ASSERT_EQ(t.bits(BoundaryTables::kSentenceCut, w), ref.sentence[w]) << round << " block " << w;
    }
  }
}

TEST(BoundaryTables, Queries) {
  const std::string text = "ab cd\xCC\x81 ef";  // a b _ c d acute _ e f: 9 code points
  BoundaryTables t(text);
  EXPECT_EQ(t.highest_in(BoundaryTables::kWordCut, 0, 9), 9u);
  EXPECT_EQ(t.highest_in(BoundaryTables::kWordCut, 0, 5), 3u);  // "cd" + acute ends at 6
  EXPECT_EQ(t.highest_in(BoundaryTables::kWordCut, 3, 3), BoundaryTables::kNone);
  EXPECT_EQ(t.highest_at_or_below(BoundaryTables::kNonWhiteEnd, 5), 4u);
  EXPECT_EQ(t.snap_to_grapheme(3, 5), 4u);
  EXPECT_EQ(t.snap_to_grapheme(4, 5), 6u);  // no boundary past 4 within 5: the next one
}

TEST(BoundaryTables, SnapAlwaysMakesProgress) {
  BoundaryTables t("e\xcc\x81\xcc\x81\xcc\x81xy");  // clusters [0,4) [4,5) [5,6)
  EXPECT_EQ(t.snap_to_grapheme(0, 2), 4u);  // one cluster wider than the budget
  EXPECT_EQ(t.snap_to_grapheme(0, 5), 5u);
  EXPECT_EQ(t.snap_to_grapheme(4, 100), 6u);
  const std::string big(300, 'a');
  BoundaryTables t2(big);
  EXPECT_EQ(t2.snap_to_grapheme(10, 130), 130u);
  EXPECT_EQ(t2.snap_to_grapheme(130, 20), 131u);
}

TEST(CodePointBlocks, MatchesAWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::string text = round % 5 ? random_text(rng, rng() % 400, false) : std::string(rng() % 300, 'x');
    const std::uint64_t n = count_code_points(text);
    const CodepointBlocks blocks = scan_code_point_blocks(text, round % 2 == 0);
    ASSERT_EQ(blocks.n, n);
    ASSERT_EQ(blocks.ascii, is_ascii(text));
    const auto& got = blocks.offsets;
    ASSERT_EQ(got.size(), n / 64 + 1);
    std::uint64_t cp = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      if (cp % 64 == 0) {
        ASSERT_EQ(got[cp / 64], i) << round;
      }
      ++cp;
    }
  }
}

}  // namespace
}  // namespace krel
