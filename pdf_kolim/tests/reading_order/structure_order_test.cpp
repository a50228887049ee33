// The structure-tree order of tagged pages with its zigzag guard and
// fallbacks, and the article-thread order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline/reading_order/article_thread.h"
#include "pipeline/reading_order/structure_tree.h"
#include "platform/log.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::texts;
using testing::at;
using testing::kNaN;

TextSpan marked(std::string text, float x, float y, std::uint32_t mcid) {
  TextSpan s = at(std::move(text), x, y, 20);
  s.mcid = mcid;
  return s;
}

McidKey page_key(std::uint32_t mcid, std::uint32_t page = 0) { return McidKey{0, page, 0, mcid}; }

ReadingOrderContext with_order(std::vector<McidKey> order) {
  ReadingOrderContext context;
  context.has_structure_order = true;
  context.structure_order = std::move(order);
  return context;
}

std::vector<OrderedSpan> structure_order(std::vector<TextSpan> spans, const ReadingOrderContext& context) {
  return *StructureTreeStrategy(XYCutParameters{}).order(std::move(spans), context);
}

TEST(StructureOrder, FollowsTheMarkedContentOrderThenTheRestByGeometry) {
  // The tree reads the lower span first; the running header and the page
  // number carry no mcid.
  std::vector<TextSpan> spans{at("header", 0, 780, 40), marked("upper", 0, 700, 1), marked("lower", 0, 600, 2),
                              at("page 3", 0, 20, 40)};
  const auto ordered = structure_order(spans, with_order({page_key(2), page_key(1)}));
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"lower", "upper", "header", "page 3"}));
  for (std::size_t k = 0; k < ordered.size(); ++k) EXPECT_EQ(ordered[k].order, k);
  EXPECT_EQ(ordered[0].source, OrderSource::StructureTree);
  EXPECT_FLOAT_EQ(ordered[0].confidence, 1.0f);
  EXPECT_FALSE(ordered[0].group);
  EXPECT_EQ(ordered[2].source, OrderSource::StructureFallback);
  EXPECT_FLOAT_EQ(ordered[2].confidence, 0.65f);
  EXPECT_EQ(ordered[2].group, 0u);

  // No span carries an mcid: all by XY-cut, as fallback records.
  const auto none = structure_order({at("a", 0, 700), at("b", 0, 600)}, with_order({page_key(1)}));
  EXPECT_EQ(texts(none), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(none[0].source, OrderSource::StructureFallback);
  // An empty page stays empty.
  EXPECT_TRUE(structure_order({}, with_order({page_key(1)})).empty());
}

TEST(StructureOrder, SuspectOrAbsentOrdersFallBackToGeometry) {
  const std::vector<TextSpan> spans{marked("lower", 0, 600, 2), marked("upper", 0, 700, 1)};
  auto suspect = with_order({page_key(2), page_key(1)});
  suspect.structure_suspect = true;
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  const auto ordered = structure_order(spans, suspect);
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"upper", "lower"}));
  EXPECT_EQ(ordered[0].source, OrderSource::XYCut);
  EXPECT_FLOAT_EQ(ordered[0].confidence, 0.9f);
  EXPECT_EQ(sink.messages(), std::vector<std::string>{"Structure tree marked as suspect, falling back to geometric ordering"});
  // Present but empty behaves as absent, silently.
  const auto empty = structure_order(spans, with_order({}));
  EXPECT_EQ(empty[0].source, OrderSource::XYCut);
  EXPECT_EQ(sink.messages().size(), 1u);
  // With beads the fallback is the article-thread order.
  suspect.article_beads = std::vector<Rect>{{-10, 550, 100, 100}};
  const auto beads = structure_order(spans, suspect);
  EXPECT_EQ(beads[0].source, OrderSource::ArticleThread);
  EXPECT_EQ(beads[0].span.text, "lower");
}

TEST(StructureOrder, ZigzagAcrossColumnsIsRefused) {
  // Keys alternating between columns centred at 100 and 400.
  const auto alternating = [](std::uint32_t count) {
    std::vector<TextSpan> spans;
    std::vector<McidKey> order;
    for (std::uint32_t k = 0; k < count; ++k) {
      spans.push_back(marked("s" + std::to_string(k), k % 2 == 0 ? 90 : 390, 700 - 14 * static_cast<float>(k / 2), k));
      order.push_back(page_key(k));
    }
    return std::pair{spans, with_order(order)};
  };
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  auto [ten, ten_context] = alternating(10);
  EXPECT_EQ(structure_order(ten, ten_context)[0].source, OrderSource::XYCut);
  EXPECT_EQ(sink.messages(), std::vector<std::string>{"MCID order zigzags across columns, falling back to geometric ordering"});
  auto [nine, nine_context] = alternating(9);
  EXPECT_EQ(structure_order(nine, nine_context)[0].source, OrderSource::StructureTree);
}

TEST(StructureOrder, ZigzagCountsTransitions) {
  const std::vector<float> three{100, 100, 100, 400, 400, 400, 100, 100, 400, 400};
  const std::vector<float> four{100, 100, 400, 400, 100, 100, 400, 400, 100, 100};
  EXPECT_FALSE(mcid_order_zigzags(three));
  EXPECT_TRUE(mcid_order_zigzags(four));
  // A range of exactly 50 and a widest gap of exactly 30 go on to count.
  EXPECT_TRUE(mcid_order_zigzags(std::vector<float>{0, 50, 0, 50, 0, 50, 10, 20, 10, 20}));
  // A narrower range or gap stops the test.
  EXPECT_FALSE(mcid_order_zigzags(std::vector<float>{0, 49, 0, 49, 0, 49, 0, 49, 0, 49}));
  EXPECT_FALSE(mcid_order_zigzags(std::vector<float>{0, 29, 58, 0, 29, 58, 0, 29, 58, 0}));
  // A NaN centre counts as right of the split.
  EXPECT_TRUE(mcid_order_zigzags(std::vector<float>{100, kNaN, 100, kNaN, 100, 400, 100, 400, 100, 400}));
}

TextSpan in_form(TextSpan span, std::uint32_t object) {
  span.mcid_scope = McidScope{McidScope::Form{ObjectRef(object, 0)}};
  return span;
}

TEST(StructureOrder, ScopesResolveWhenTheMcidIsUnambiguous) {
  // A form-scoped span, the order naming the mcid under the page: matched.
  const auto resolved =
      structure_order({at("free", 0, 800), in_form(marked("form", 0, 100, 4), 12)}, with_order({page_key(4)}));
  EXPECT_EQ(texts(resolved), (std::vector<std::string>{"form", "free"}));
  EXPECT_EQ(resolved[0].source, OrderSource::StructureTree);

  // The page's spans carry mcid 4 under two scopes: only the exact key matches.
  const auto ambiguous = structure_order(
      {in_form(marked("form", 0, 100, 4), 12), marked("page", 0, 50, 4), at("free", 0, 800)}, with_order({page_key(4)}));
  EXPECT_EQ(texts(ambiguous), (std::vector<std::string>{"page", "free", "form"}));
  EXPECT_EQ(ambiguous[1].source, OrderSource::StructureFallback);

  // A key listed twice places its spans at the later position.
  const auto twice = structure_order({marked("a", 0, 700, 1), marked("b", 0, 600, 2)},
                                     with_order({page_key(1), page_key(2), page_key(1)}));
  EXPECT_EQ(texts(twice), (std::vector<std::string>{"b", "a"}));

  // Spans of one marked-content sequence keep their input order.
  const auto sequence = structure_order({marked("x", 0, 100, 3), marked("y", 0, 900, 3)}, with_order({page_key(3)}));
  EXPECT_EQ(texts(sequence), (std::vector<std::string>{"x", "y"}));
}

TEST(StructureOrder, KeysFollowTheSpanScope) {
  TextSpan s = marked("p", 0, 0, 7);
  EXPECT_EQ(span_mcid_key(s, 3), (McidKey{0, 3, 0, 7}));
  s.mcid_scope = McidScope{McidScope::Page{5}};
  EXPECT_EQ(span_mcid_key(s, 3), (McidKey{0, 5, 0, 7}));
  s.mcid_scope = McidScope{McidScope::Pattern{ObjectRef(9, 2)}};
  EXPECT_EQ(span_mcid_key(s, 3), (McidKey{2, 9, 2, 7}));
  EXPECT_NE(span_mcid_key(s, 3), (McidKey{2, 9, 1, 7}));
  s.mcid.reset();
  EXPECT_FALSE(span_mcid_key(s, 3));
}

TEST(StructureOrder, PositionsNumberEachKeyAtItsLastPosition) {
  // One page's keys (read through a table over their mcids, the last two
  // on either side of its density limit), and orders that also name other
  // pages or streams (read through a sort).
  const McidKey form{1, 12, 1, 3};
  const std::vector<std::vector<McidKey>> orders{
      {page_key(3), page_key(1), page_key(3), page_key(0)},
      {page_key(3), page_key(1), page_key(3), page_key(0), form},
      {page_key(3, 2), page_key(1, 2), page_key(3, 2), page_key(0, 2), page_key(1, 0)},
      {page_key(1035), page_key(5), page_key(1035)},
      {page_key(1036), page_key(5), page_key(1036)},
  };
  for (const auto& order : orders) {
    const McidPositions positions(order);
    std::vector<McidKey> distinct;
    for (const McidKey& key : order)
      if (std::find(distinct.begin(), distinct.end(), key) == distinct.end()) distinct.push_back(key);
    ASSERT_EQ(positions.size(), distinct.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
      const std::size_t slot = positions.slot_at(p);
      EXPECT_EQ(positions.slot(order[p]), slot);
      EXPECT_EQ(positions.key(slot), order[p]);
      const auto last = std::find(order.rbegin(), order.rend(), order[p]);
      EXPECT_EQ(positions.value(slot), static_cast<std::size_t>(order.rend() - last - 1));
    }
    // Entries are numbered in key order: page content first, by mcid.
    for (std::size_t k = 1; k < positions.size(); ++k) {
      const McidKey a = positions.key(k - 1), b = positions.key(k);
      EXPECT_TRUE(std::tie(a.kind, a.id, a.mcid) < std::tie(b.kind, b.id, b.mcid));
    }
    const McidKey top = positions.key(positions.size() - 1);
    for (const McidKey& absent : {page_key(2), page_key(3, 1), page_key(4000), McidKey{1, 12, 0, 3}})
      EXPECT_FALSE(positions.slot(absent));
    EXPECT_FALSE(positions.slot(McidKey{top.kind, top.id, top.generation, top.mcid + 1}));
  }
}

ReadingOrderContext with_beads(std::vector<Rect> beads) {
  ReadingOrderContext context;
  context.article_beads = std::move(beads);
  return context;
}

TEST(ArticleThreads, BeadsAreReadInThreadOrder) {
  // Two columns; the thread lists the right one first.
  const std::vector<TextSpan> spans{at("L1", 50, 700, 100), at("R1", 300, 700, 100), at("L2", 50, 680, 100),
                                    at("R2", 300, 680, 100)};
  const auto ordered = order_by_article_threads({}, spans, with_beads({{290, 600, 120, 200}, {40, 600, 120, 200}}));
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"R1", "R2", "L1", "L2"}));
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(ordered[k].order, k);
    EXPECT_EQ(ordered[k].source, OrderSource::ArticleThread);
    EXPECT_FLOAT_EQ(ordered[k].confidence, 0.95f);
    EXPECT_FALSE(ordered[k].group);
  }
  // No beads, or an empty list: the XY-cut order.
  EXPECT_EQ(order_by_article_threads({}, spans, {})[0].source, OrderSource::XYCut);
  EXPECT_EQ(order_by_article_threads({}, spans, with_beads({}))[0].source, OrderSource::XYCut);
}

TEST(ArticleThreads, EdgesOverlapsAndOrphans) {
  // Centres: (10, 5) on the first bead's right edge; (30, 5) inside both
  // overlapping beads; (500, 5) and a NaN box in none.
  const std::vector<TextSpan> spans{at("edge", 0, 0, 20), at("both", 20, 0, 20), at("orphan", 490, 0, 20),
                                    at("nan", kNaN, 0, 20), at("inner", 25, 20, 10)};
  EXPECT_EQ(assign_spans_to_beads(spans, std::vector<Rect>{{0, 0, 10, 100}, {25, 0, 50, 100}, {0, 0, 100, 100}}),
            (std::vector<std::size_t>{0, 1, kNoBead, kNoBead, 1}));
  // Three spans in beads, two orphans.
  const auto ordered = order_by_article_threads({}, spans, with_beads({{0, 0, 10, 100}, {25, 0, 50, 100}}));
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"edge", "inner", "both", "orphan", "nan"}));
  const float confidences[] = {0.95f, 0.95f, 0.95f, 0.9f, 0.9f};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(ordered[k].order, k);
    EXPECT_FLOAT_EQ(ordered[k].confidence, confidences[k]);
  }
}

}  // namespace
}  // namespace pdf_kolim
