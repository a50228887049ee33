#include "pdf_kolim/page_pass_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "literal_page_passes.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

using testing::Clusters;

Clusters cluster_naively(const std::vector<ClusterPoint>& points) { return testing::literal_cluster_points(points); }

TEST(ClusterPoints, Table) {
  EXPECT_EQ(cluster_points(std::vector<ClusterPoint>{{0, 0}, {39, 0}, {41, 0}}), (Clusters{{0, 1}, {2}}));
  EXPECT_EQ(cluster_points(std::vector<ClusterPoint>{{0, 0}, {0, 25}}), (Clusters{{0}, {1}}));
  EXPECT_EQ(cluster_points(std::vector<ClusterPoint>{{0, 0}, {40, 24}, {-1, 0}}), (Clusters{{0, 1}, {2}}));
  EXPECT_EQ(cluster_points(std::vector<ClusterPoint>{}), Clusters{});
  const float nan = std::nanf("");
  EXPECT_EQ(cluster_points(std::vector<ClusterPoint>{{nan, 0}, {nan, 0}, {1, 1}, {INFINITY, 0}, {2, 2}}),
            (Clusters{{0}, {1}, {2, 4}, {3}}));
  // Cells clamped at the ends of their range still find their neighbours.
  EXPECT_EQ(cluster_points(std::vector<ClusterPoint>{{3e38f, 0}, {3e38f, 10}, {-3e38f, 3e38f}, {-3e38f, 3e38f}}),
            (Clusters{{0, 1}, {2, 3}}));
}

TEST(ClusterPoints, SameAsTryingEveryCluster) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    std::vector<ClusterPoint> points;
    const float spread = static_cast<float>(50 + rng() % 2000);
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      auto coord = [&] { return std::uniform_real_distribution<float>(-spread, spread)(rng); };
      points.push_back({coord(), coord()});
    }
    ASSERT_EQ(cluster_points(points), cluster_naively(points)) << round;
  }
}

TextOccurrence at(float x, float y, std::size_t page, std::string text = "Header") {
  return {{x, y, 100, 10}, page, std::move(text)};
}

TEST(RepeatedText, KeepsTheLargestPositionCluster) {
  RepeatedCandidates candidates{{"Header", {6, 1}}, {"Other", {2, 7}}};
  TextOccurrences occurrences;
  for (std::size_t p = 1; p <= 5; ++p) occurrences["Header"].push_back(at(100, 750, p, p == 2 ? "HEADER" : "Header"));
  occurrences["Header"].push_back(at(300, 40, 6));
  // Two clusters of one each: the later one wins; it shares no page.
  occurrences["Other"] = {at(0, 0, 7, "a"), at(500, 500, 8, "b")};
  RepeatedTextSets text_sets{{"Other", {"kept"}}};
  refine_repeated_text_by_position(candidates, occurrences, {1, 2, 3}, text_sets);

  EXPECT_EQ(candidates["Header"], (RepeatedCandidate{3, 1}));
  ASSERT_EQ(occurrences["Header"].size(), 5u);
  EXPECT_EQ(occurrences["Header"][4].page, 5u);
  EXPECT_EQ(text_sets["Header"], (std::set<std::string>{"HEADER", "Header"}));
  // Left exactly as it was.
  EXPECT_EQ(candidates["Other"], (RepeatedCandidate{2, 7}));
  EXPECT_EQ(occurrences["Other"].size(), 2u);
  EXPECT_EQ(text_sets["Other"], (std::set<std::string>{"kept"}));
}

TEST(RepeatedText, TieGoesToTheLaterCluster) {
  RepeatedCandidates candidates{{"k", {0, 0}}};
  TextOccurrences occurrences{{"k", {at(0, 0, 1, "a"), at(500, 0, 2, "b"), at(10, 0, 3, "a"), at(505, 0, 4, "b")}}};
  RepeatedTextSets text_sets;
  refine_repeated_text_by_position(candidates, occurrences, {1, 2, 3, 4}, text_sets);
  EXPECT_EQ(candidates["k"], (RepeatedCandidate{2, 2}));
  EXPECT_EQ(text_sets["k"], (std::set<std::string>{"b"}));
}

TEST(SelectSpansByText, SkipsBlankAndExcluded) {
  std::vector<TextSpan> spans(4);
  spans[0].text = "  ";
  spans[1].text = " Page 3 ";
  spans[2].text = "Body";
  spans[3].text = "Page 4";
  std::unordered_set<std::size_t> out{9};
  select_spans_by_text({0, 1, 2, 3, 42}, spans, {"Page 3"}, out);
  EXPECT_EQ(out, (std::unordered_set<std::size_t>{2, 3, 9}));
}

TEST(ArrayNames, NamesOnly) {
  auto parsed = parse_pdf_object("[/FlateDecode 5 0 R /DCTDecode (x) 3]");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(array_names(parsed->object.as_array()->items()), (std::vector<std::string>{"FlateDecode", "DCTDecode"}));
  EXPECT_TRUE(array_names({}).empty());
}

}  // namespace
}  // namespace pdf_kolim
