/*
 * Feeds small chart and diagram XML documents through parsing, text extraction and Markdown
 * rendering, and compares the final Markdown. Because the extracted blocks pass through the real
 * renderer, a change in either the extraction or the Markdown output can fail these tests.
 */
#include <gtest/gtest.h>

#include "dovrel/markdown.h"
#include "shared/officeart/chart_text.h"

namespace dovrel {
namespace {

// The blocks go into an otherwise default model, so nothing but them can add to the output.
std::string render(std::vector<Block> blocks) {
  DocumentModel m;
  m.blocks = std::move(blocks);
  return render_markdown(m);
}

TEST(ChartText, SeriesAcrossCategoriesDown) {
  auto chart = parse_xml(
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>"
      "<c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p><a:p><a:r><a:t>2024</a:t></a:r></a:p>"
      "</c:rich></c:tx></c:title><c:plotArea>"
      "<c:ser><c:tx><c:strRef><c:f>S!A1</c:f><c:strCache><c:pt><c:v>series 1</c:v></c:pt></c:strCache></c:strRef></c:tx>"
      "<c:cat><c:pt><c:v>A</c:v></c:pt><c:pt><c:v>B</c:v></c:pt></c:cat>"
      "<c:val><c:pt><c:v>1</c:v></c:pt><c:pt><c:v>2</c:v></c:pt></c:val></c:ser>"
      "<c:ser><c:tx><c:v>series 2</c:v></c:tx><c:val><c:pt><c:v>3</c:v></c:pt></c:val></c:ser>"
      "<c:catAx><c:title><c:tx><c:rich><a:p><a:r><a:t>axis</a:t></a:r></a:p></c:rich></c:tx></c:title></c:catAx>"
      "</c:plotArea></c:chart></c:chartSpace>");
  ASSERT_TRUE(chart);
  // The title's two paragraphs join with a space, and the category axis title heads the first
  // column. The second series has no categories of its own and a single value, so it shares A and
  // B with the first one and leaves its cell in row B empty.
  EXPECT_EQ(render(drawingml_chart_text(*chart)),
            "**Sales 2024**\n\n| axis | series 1 | series 2 |\n| --- | --- | --- |\n| A | 1 | 3 |\n| B | 2 |  |\n");
  // No categories (a scatter chart): the title only.
  auto scatter = parse_xml(
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:title><c:tx><c:strRef>"
      "<c:f>x</c:f><c:strCache><c:pt><c:v>Cached</c:v></c:pt></c:strCache></c:strRef></c:tx></c:title>"
      "<c:ser><c:xVal><c:pt><c:v>1</c:v></c:pt></c:xVal></c:ser></c:chartSpace>");
  ASSERT_TRUE(scatter);
  // The title comes from the cached string; the "x" in c:f, a reference, does not show.
  EXPECT_EQ(render(drawingml_chart_text(*scatter)), "**Cached**\n");
}

TEST(ChartText, DiagramPointsWithTextBecomeOneBulletList) {
  auto data = parse_xml(
      "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst>"
      "<dgm:pt><dgm:t><a:p><a:r><a:t>Plan</a:t></a:r></a:p></dgm:t></dgm:pt>"
      "<dgm:pt><dgm:t><a:p/></dgm:t></dgm:pt>"
      "<dgm:pt type=\"doc\"><dgm:t><a:p><a:r><a:t>Do</a:t></a:r></a:p></dgm:t></dgm:pt>"
      "</dgm:ptLst></dgm:dataModel>");
  ASSERT_TRUE(data);
  // The point whose paragraph is empty gives no item, while the one of type "doc" still gives one
  // because it has text.
  EXPECT_EQ(render(drawingml_diagram_text(*data)), "- Plan\n- Do\n");
  auto empty = parse_xml("<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>");
  EXPECT_TRUE(drawingml_diagram_text(*empty).empty());
}

}  // namespace
}  // namespace dovrel
