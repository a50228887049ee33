// Quarter-turned pieces stacked into column runs by the range tree, against
// the one-piece-at-a-time search.
#include "document/passes/rotated_column_runs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kNaN;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Drawn {
  float x, height, rotation;
};

RotatedPiece piece_of(const Drawn& d, std::size_t id) {
  Word w;
  w.text = std::to_string(id);
  w.bbox = {d.x, 0, 5, d.height};
  return RotatedPiece{{w}, d.rotation};
}

// Each run as "rotation x: ids", NaN and signed zeros kept apart by bits.
std::vector<std::string> describe(const std::vector<RotatedRun>& runs) {
  std::vector<std::string> out;
  for (const RotatedRun& r : runs) {
    std::string s = std::to_string(std::bit_cast<std::uint32_t>(r.rotation)) + " " +
                    (std::isnan(r.x) ? std::string("nan") : std::to_string(std::bit_cast<std::uint32_t>(r.x))) + ":";
    for (const Word& w : r.words) s += " " + w.text;
    out.push_back(s);
  }
  return out;
}

std::vector<RotatedRun> one_at_a_time(const std::vector<Drawn>& drawn, bool column_match) {
  std::vector<RotatedRun> runs;
  RunIndex index;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    RotatedPiece p = piece_of(drawn[i], i);
    place_rotated_piece(runs, index, std::move(p.words), p.rotation, column_match);
  }
  return runs;
}

std::vector<RotatedRun> all_at_once(const std::vector<Drawn>& drawn, bool column_match) {
  std::vector<RotatedPiece> pieces;
  for (std::size_t i = 0; i < drawn.size(); ++i) pieces.push_back(piece_of(drawn[i], i));
  std::vector<RotatedRun> runs;
  place_rotated_pieces(std::move(pieces), column_match, runs);
  return runs;
}

TEST(RotatedColumnRuns, BoundaryCases) {
  // The second piece against a first at x 100, height 10 (so t 5), 90 degrees.
  struct Case {
    const char* name;
    Drawn second;
    std::size_t runs;
  };
  const Case cases[] = {
      {"x apart by exactly t", {105, 10, 90}, 1},
      {"x just past t", {105.00001f, 10, 90}, 2},
      {"x below by exactly t", {95, 10, 90}, 1},
      {"the later piece's own height decides", {130, 60, 90}, 1},
      {"a height under 1 counts as 1", {100.5f, 0.2f, 90}, 1},
      {"rotation 0.5 apart opens a run", {100, 10, 90.5f}, 2},
      {"rotation just under 0.5 apart joins", {100, 10, 90.49999f}, 1},
      {"rotation below by just under 0.5", {100, 10, 89.50001f}, 1},
      {"the other quarter turn", {100, 10, -90}, 2},
      {"a NaN x never joins", {kNaN, 10, 90}, 2},
      {"a NaN height never joins", {100, kNaN, 90}, 2},
      {"an infinite height reaches any finite x", {1e30f, kInf, 90}, 1},
      {"an infinite x with an infinite height", {kInf, kInf, 90}, 1},
      {"an infinite x with a finite height", {kInf, 1e30f, 90}, 2},
      {"not a quarter turn: a run of its own", {100, 10, 45}, 2},
  };
  for (const Case& c : cases) {
    const std::vector<Drawn> drawn = {{100, 10, 90}, c.second};
    const auto fast = all_at_once(drawn, true);
    EXPECT_EQ(fast.size(), c.runs) << c.name;
    EXPECT_EQ(describe(fast), describe(one_at_a_time(drawn, true))) << c.name;
  }
  // A piece joins the earliest run that fits, not the nearest.
  const std::vector<Drawn> three = {{100, 10, 90}, {103, 2, 90}, {103, 10, 90}};
  EXPECT_EQ(describe(all_at_once(three, true)), describe(one_at_a_time(three, true)));
  EXPECT_EQ(all_at_once(three, true)[0].words.size(), 2u);
}

// Random pieces on a small grid of positions, heights and rotations (their
// exact boundaries included) and hostile values: both placements give the
// same runs in the same order.
TEST(RotatedColumnRuns, SameRunsAsOneAtATime) {
  const float xs[] = {100, 105, 95, 100.5f, 101, 99.995f, 100.005f, 110, 0, -0.0f, -3, 1e8f, 1e8f + 8,
                      3e38f, -3e38f, kInf, -kInf, kNaN};
  const float heights[] = {0.5f, 1, 2, 10, 11, 20, 1e7f, kInf, kNaN, 0, -5};
  const float rotations[] = {90, 90.2f, 89.5f, 90.5f, 89.6f, 90.49999f, -90, -89.7f, -90.5f, 30, kNaN, 0, 180};
  std::mt19937 rng(33);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = 1 + rng() % (round % 100 == 0 ? 600 : 40);
    std::vector<Drawn> drawn;
    for (std::size_t i = 0; i < n; ++i) {
      Drawn d;
      d.x = rng() % 3 == 0 ? static_cast<float>(rng() % 200) * 0.25f : xs[rng() % std::size(xs)];
      d.height = heights[rng() % std::size(heights)];
      d.rotation = rotations[rng() % std::size(rotations)];
      drawn.push_back(d);
    }
    const bool column_match = rng() % 8 != 0;
    ASSERT_EQ(describe(all_at_once(drawn, column_match)), describe(one_at_a_time(drawn, column_match)))
        << "round " << round;
  }
}

TEST(RotatedColumnRuns, TallPiecesOverManyColumns) {
  // Narrow columns each opening a run, then as many tall pieces that reach
  // all of them: each tall one joins the first column.
  std::vector<RotatedPiece> pieces;
  const std::size_t n = 100000;
  for (std::size_t i = 0; i < n; ++i) {
    const bool tall = i >= n / 2;
    const float x = static_cast<float>(tall ? i - n / 2 : i) * 20.0f;
    pieces.push_back(piece_of({x, tall ? 1e7f : 10.0f, 90}, i));
  }
  std::vector<RotatedRun> runs;
  place_rotated_pieces(std::move(pieces), true, runs);
  ASSERT_EQ(runs.size(), n / 2);
  EXPECT_EQ(runs[0].words.size(), n / 2 + 1);
}

}  // namespace
}  // namespace pdf_kolim
