#include "text/graphemes.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(Graphemes, SnapAlwaysMakesProgress) {
  const std::string t = "e\xcc\x81\xcc\x81\xcc\x81xy";  // clusters [0,4) [4,5) [5,6)
  const auto bm = grapheme_boundary_bitmap(t, count_code_points(t));
  EXPECT_EQ(snap_to_grapheme_boundary(bm, 0, 2), 4u);   // one cluster wider than the budget
  EXPECT_EQ(snap_to_grapheme_boundary(bm, 0, 5), 5u);
  EXPECT_EQ(snap_to_grapheme_boundary(bm, 4, 100), 6u);
  std::string big(300, 'a');
  const auto bm2 = grapheme_boundary_bitmap(big, 300);
  EXPECT_EQ(snap_to_grapheme_boundary(bm2, 10, 130), 130u);
  EXPECT_EQ(snap_to_grapheme_boundary(bm2, 130, 20), 131u);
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
}

}  // namespace
}  // namespace krel
