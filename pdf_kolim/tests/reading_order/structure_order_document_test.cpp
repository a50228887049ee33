// A tagged file's structure tree, read by the document, orders the page:
// the authored order wins over geometry, and a tree that zigzags between
// columns is refused for the XY-cut order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/reading_order/structure_tree.h"
#include "span_builders.h"
#include "structure_test_util.h"

namespace pdf_kolim {
namespace {

using testing::texts;

// Ten rows of two columns, drawn row by row: mcid 2r on the left, 2r + 1
// on the right.
std::vector<TextSpan> two_column_spans() {
  std::vector<TextSpan> spans;
  for (std::uint32_t r = 0; r < 10; ++r) {
    for (const std::uint32_t side : {0u, 1u}) {
      TextSpan s = testing::at((side == 0 ? "L" : "R") + std::to_string(r), side == 0 ? 72.0f : 320.0f,
                               700 - 14 * static_cast<float>(r), 200);
      s.mcid = 2 * r + side;
      spans.push_back(std::move(s));
    }
  }
  return spans;
}

std::vector<OrderedSpan> order_with_tree(const std::string& kids) {
  auto f = testing::tagged_with_root("[100 0 R]");
  f.add(100, "<< /S /Sect /Pg " + testing::TaggedPdf::page_ref(0) + " /K [" + kids + "] >>");
  auto doc = testing::open_bytes(f.build());
  EXPECT_TRUE(doc);
  if (!doc) return {};
  const auto tree = doc->structure_tree();
  EXPECT_TRUE(tree);
  if (!tree) return {};
  ReadingOrderContext context;
  context.structure_order = doc->page_structure_order(*tree, 0);
  context.has_structure_order = !context.structure_order->empty();
  return *create_reading_order_strategy(ReadingOrderKind::StructureTree)->order(two_column_spans(), context);
}

TEST(StructureOrderFromDocument, AuthoredOrderWinsOverGeometry) {
  // The author put the right column first.
  std::string kids;
  for (int r = 0; r < 10; ++r) kids += std::to_string(2 * r + 1) + " ";
  for (int r = 0; r < 10; ++r) kids += std::to_string(2 * r) + " ";
  const auto ordered = order_with_tree(kids);
  ASSERT_EQ(ordered.size(), 20u);
  EXPECT_EQ(ordered.front().span.text, "R0");
  EXPECT_EQ(ordered[10].span.text, "L0");
  for (const auto& o : ordered) EXPECT_EQ(o.source, OrderSource::StructureTree);
}

TEST(StructureOrderFromDocument, ZigzagTreeFallsBackToXYCut) {
  // Row by row across both columns: the tree hops columns on every line.
  std::string kids;
  for (int m = 0; m < 20; ++m) kids += std::to_string(m) + " ";
  const auto ordered = order_with_tree(kids);
  std::vector<std::string> expected;
  for (int r = 0; r < 10; ++r) expected.push_back("L" + std::to_string(r));
  for (int r = 0; r < 10; ++r) expected.push_back("R" + std::to_string(r));
  EXPECT_EQ(texts(ordered), expected);
  EXPECT_EQ(ordered.front().source, OrderSource::XYCut);
}

}  // namespace
}  // namespace pdf_kolim
