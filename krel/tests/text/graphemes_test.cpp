#include "text/unicode/graphemes.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "text/unicode/unicode_props.h"

namespace krel {
namespace {

std::vector<std::uint64_t> set_bits(const GraphemeBitmap& bm) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t k = 0; k <= bm.n; ++k)
    if (bm.is_boundary(k)) out.push_back(k);
  return out;
}

// The ASCII fast path must give the same bitmap as the cluster walk; a
// non-ASCII character far from the end forces the walk.
TEST(Graphemes, BitmapAsciiPathMatchesWalk) {
  const std::string ascii = "a\r\nb";
  EXPECT_EQ(set_bits(grapheme_boundary_bitmap(ascii, 4)), (std::vector<std::uint64_t>{0, 1, 3, 4}));
  for (std::size_t len : {1u, 62u, 63u, 64u, 65u, 127u, 128u, 200u}) {
    std::string t;
    for (std::size_t i = 0; i < len; ++i) t += (i % 7 == 3) ? '\r' : (i % 7 == 4 ? '\n' : 'x');
    const auto fast = grapheme_boundary_bitmap(t, count_code_points(t));
    // Same text plus a combining acute on the first letter, shifted by one.
    std::string u = "e\xcc\x81" + t;
    const auto slow = grapheme_boundary_bitmap(u, count_code_points(u));
    ASSERT_EQ(slow.n, fast.n + 2);
    for (std::uint64_t k = 0; k <= fast.n; ++k) EXPECT_EQ(fast.is_boundary(k), slow.is_boundary(k + 2)) << len << " " << k;
    EXPECT_FALSE(slow.is_boundary(1));
    // Bits above n are clear.
    const std::uint64_t top = fast.n & 63;
    if (top != 63) {
      EXPECT_EQ(fast.words.back() >> (top + 1), 0u);
    }
  }
}

TEST(Graphemes, ClustersKeepMarksFlagsAndJoinedEmoji) {
  // e + acute, a flag (two regional indicators), a family joined by ZWJ.
  const std::string t = "e\xcc\x81" "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7" "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9" "z";
  EXPECT_EQ(set_bits(grapheme_boundary_bitmap(t, count_code_points(t))),
            (std::vector<std::uint64_t>{0, 2, 4, 7, 8}));
  const auto gs = grapheme_starts_upto(t, 5);
  EXPECT_EQ(gs.codepoints, (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_EQ(gs.bytes, (std::vector<std::uint64_t>{0, 3, 11}));
}

TEST(Graphemes, MergeOnlyAtNonBoundaries) {
  const std::string t = "ae\xcc\x81 b";  // a e + acute space b: boundary missing at 2
  const auto bm = grapheme_boundary_bitmap(t, count_code_points(t));
  std::vector<CodepointSpan> spans{{0, 2}, {2, 3}, {3, 4}, {4, 5}};
  EXPECT_EQ(merge_spans_at_non_boundaries(spans, bm), (std::vector<CodepointSpan>{{0, 3}, {3, 4}, {4, 5}}));
  std::vector<CodepointSpan> clean{{0, 3}, {3, 4}};
  EXPECT_EQ(merge_spans_at_non_boundaries(clean, bm), clean);
}

TEST(Graphemes, CountsAndSafeEnds) {
  EXPECT_EQ(count_code_points("h\xc3\xa9llo w\xf0\x9f\x98\x80rld, long enough for the wide path"), 42u);
  EXPECT_TRUE(is_ascii(std::string(100, 'a')));
  EXPECT_FALSE(is_ascii(std::string(70, 'a') + "\xc3\xa9"));
  std::vector<CodepointSpan> seg{{0, 2}, {2, 5}, {5, 9}};
  EXPECT_EQ(grapheme_safe_ends(seg, {0, 1, 2, 4, 5, 6}), (std::vector<std::uint64_t>{2, 5}));
  // The ASCII count against the walk.
  for (const std::string t : {"", "abc", "a\r\nb", "\r\r\n\n", "\r\n\r\n", "\n\r", "\x01\x7f\t"}) {
    std::uint64_t walked = 0;
    for_each_grapheme(t, [&](std::size_t, std::size_t) { return ++walked, true; });
    EXPECT_EQ(count_graphemes(t), walked) << t;
  }
  EXPECT_EQ(count_graphemes("\r\r\n\n"), 3u);
}

// The packed table against the database, for every code point.
TEST(Graphemes, PropertyTableMatchesDatabase) {
  const UCPTrie* t = uprops::table();
  std::size_t bad = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    if (uprops::lookup(t, c) != uprops::compute(c) && ++bad < 5) ADD_FAILURE() << std::hex << static_cast<std::uint32_t>(c);
  EXPECT_EQ(bad, 0u);
}

std::vector<std::size_t> walker_ends(const std::string& s) {
  std::vector<std::size_t> out;
  GraphemeWalker w(s);
  for (std::size_t e = w.next(); e != GraphemeWalker::npos; e = w.next()) out.push_back(e);
  return out;
}

std::vector<std::size_t> icu_ends(const std::string& s) {
  std::vector<std::size_t> out;
  UErrorCode st = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &st);
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, s.data(), static_cast<int64_t>(s.size()), &st);
  ubrk_setUText(it, &ut, &st);
  EXPECT_TRUE(U_SUCCESS(st));
  ubrk_first(it);
  for (int32_t p = ubrk_next(it); p != UBRK_DONE; p = ubrk_next(it)) out.push_back(static_cast<std::size_t>(p));
  ubrk_close(it);
  utext_close(&ut);
  return out;
}

void append_utf8(std::string& s, char32_t c) {
  char buf[4];
  int32_t len = 0;
  UBool err = false;
  U8_APPEND(buf, len, 4, static_cast<UChar32>(c), err);
  ASSERT_FALSE(err);
  s.append(buf, static_cast<std::size_t>(len));
}

// Every line of the conformance file, boundaries exact (byte offsets).
TEST(Graphemes, ConformanceFileExact) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  if (!in) GTEST_SKIP() << "GraphemeBreakTest.txt not installed";
  std::string line;
  std::size_t cases = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream tok(line);
    std::string t, text;
    std::vector<std::size_t> want;
    bool surrogate = false;
    while (tok >> t) {
      if (t == "\xc3\xb7") {
        if (!text.empty()) want.push_back(text.size());
      } else if (t != "\xc3\x97") {
        const auto c = static_cast<char32_t>(std::stoul(t, nullptr, 16));
        surrogate = surrogate || (c >= 0xD800 && c <= 0xDFFF);
        append_utf8(text, c);
      }
    }
    if (text.empty() || surrogate) continue;
    ++cases;
    EXPECT_EQ(walker_ends(text), want) << line;
  }
  EXPECT_GT(cases, 500u);
}

// Random text over code points of every Grapheme_Cluster_Break class (and
// ill-formed bytes): the same cluster ends as the library's iterator.
TEST(Graphemes, MatchesCharacterBreakIterator) {
  const std::vector<char32_t> pool = {
      'a', ' ', '\r', '\n', '\t', 0x01, 0x7F, 0x85, 0xAD, 0xA9, 0x0300, 0x0308, 0x0600, 0x0605, 0x070F,
      0x0903, 0x093F, 0x0915, 0x094D, 0x0E33, 0x1100, 0x1160, 0x11A8, 0xAC00, 0xAC01, 0x200B, 0x200C,
      0x200D, 0x2028, 0x231A, 0x2764, 0xFE0F, 0xFEFF, 0x1F1E6, 0x1F1FA, 0x1F3FB, 0x1F466, 0x1F468,
      0x1F469, 0x1F6D1, 0xE0020, 0xE007F, 0x110BD, 0x111C2, 0x3000, 0x4E00, 0x0E40, 0x1F600};
  // Conjuncts: consonants and viramas of the joining scripts and of others,
  // nukta, vowel signs, ZWJ / ZWNJ.
  const std::vector<char32_t> indic = {0x0915, 0x0924, 0x0930, 0x094D, 0x093C, 0x093F, 0x0940, 0x0995, 0x09CD,
                                       0x0A95, 0x0ACD, 0x0B15, 0x0B4D, 0x0C15, 0x0C4D, 0x0D15, 0x0D4D, 0x0D3B,
                                       0x0B95, 0x0BCD, 0x0C95, 0x0CCD, 0x0A15, 0x0A4D, 0x200D, 0x200C, 0x0301,
                                       0x0958, 0x0905, 0x0CBC, 0x1B05, 0x1B44};
  std::mt19937 rng(20261217);
  for (int round = 0; round < 40000; ++round) {
    std::string s;
    const int len = static_cast<int>(rng() % 12) + 1;
    for (int i = 0; i < len; ++i) {
      const unsigned pick = rng() % 100;
      if (pick < 50) {
        append_utf8(s, pool[rng() % pool.size()]);
      } else if (pick < 80) {
        append_utf8(s, indic[rng() % indic.size()]);
      } else if (pick < 95) {
        char32_t c = rng() % 0x110000;
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        append_utf8(s, c);
      } else {
        static const char* bad[] = {"\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFF", "\xED\xA0\x80"};
        s += bad[rng() % 6];
      }
    }
    ASSERT_EQ(walker_ends(s), icu_ends(s)) << ::testing::PrintToString(s);
  }
}

// The bitmap's companion: ends of clusters that are not all White_Space.
TEST(Graphemes, NonWhiteEnds) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> ends;
  };
  // U+3000 is White_Space; a combining mark makes its cluster not white.
  const Case cases[] = {{"a  b\r\n c", {1, 4, 8}}, {"a \xe3\x80\x80" "b\xcc\x81 \r\n", {1, 5}}, {" \xcc\x81 ", {2}}};
  for (const auto& c : cases) {
    const std::uint64_t n = count_code_points(c.text);
    std::vector<std::uint64_t> nw(n / 64 + 1, 0);
    grapheme_boundary_bitmap(c.text, n, &nw);
    std::vector<std::uint64_t> got;
    for (std::uint64_t k = 0; k <= n; ++k)
      if ((nw[k >> 6] >> (k & 63)) & 1u) got.push_back(k);
    EXPECT_EQ(got, c.ends) << c.text;
  }
}

}  // namespace
}  // namespace krel
