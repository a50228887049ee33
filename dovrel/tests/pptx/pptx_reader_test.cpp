/*
 * Runs generated PPTX packages through the reader and checks the Markdown, the document model, the
 * error text or the log. Most tests describe a deck as shape markup, let the builder zip it, and
 * go through one of two helpers, for output or for errors. Numbering labels and placeholder
 * matching are also called directly, since their rules are hard to see in rendered text. The
 * failure cases separate faults that stop the whole conversion from those that cost a single
 * element.
 */
#include <gtest/gtest.h>

#include <string>

#include "dovrel/markdown.h"
#include "formats/pptx/context.h"
#include "formats/pptx/entry.h"
#include "platform/log.h"
#include "pptx/pptx_builder.h"

namespace dovrel {
namespace {

using testing::build_pptx;
using testing::pptx_paragraph;
using testing::pptx_shape;
using testing::PptxDeck;
using testing::PptxSlide;

PptxDeck deck_of(std::vector<PptxSlide> slides) {
  PptxDeck deck;
  deck.slides = std::move(slides);
  return deck;
}

PptxSlide slide_of(std::string shapes) {
  PptxSlide slide;
  slide.shapes = std::move(shapes);
  return slide;
}

const std::string kTitle = "<p:ph type=\"title\"/>";

// A failed read is recorded with its error text and gives an empty string, so the missing model is
// never dereferenced and the calling test goes on.
std::string markdown_of(const PptxDeck& deck) {
  auto model = read_pptx(build_pptx(deck));
  EXPECT_TRUE(model) << (model ? "" : model.error().display());
  return model ? render_markdown(*model) : "";
}

std::string error_of(const std::string& bytes) {
  auto model = read_pptx(bytes);
  return model ? "" : model.error().display();
}

// `lvl` is the zero-based level as it stands in the XML: "0" is the outermost list and "1" is
// nested inside it.
std::string numbered(std::string_view text, std::string_view lvl, std::string_view type = "arabicPeriod") {
  return pptx_paragraph(text, "<a:pPr lvl=\"" + std::string(lvl) + "\"><a:buAutoNum type=\"" + std::string(type) +
                                  "\"/></a:pPr>");
}

TEST(PptxReader, TitleShapesNotesAndSkippedPlaceholders) {
  PptxSlide slide;
  // Date, footer and slide-number placeholders must leave no trace, while the shape without a
  // placeholder becomes plain text.
  slide.shapes = pptx_shape(kTitle, pptx_paragraph("Hello")) + pptx_shape("", pptx_paragraph("World")) +
                 pptx_shape("<p:ph type=\"dt\"/>", pptx_paragraph("Friday")) +
                 pptx_shape("<p:ph type=\"ftr\"/>", pptx_paragraph("Footer")) +
                 pptx_shape("<p:ph type=\"sldNum\"/>", pptx_paragraph("7"));
  EXPECT_EQ(markdown_of(deck_of({slide})), "## Hello\n\nWorld\n");

  // The notes page repeats the pattern: only its body text reaches the block quote, not the slide
  // image or the page number.
  slide.notes = pptx_shape("<p:ph type=\"sldImg\"/>", pptx_paragraph("image")) +
                pptx_shape("<p:ph type=\"body\" idx=\"1\"/>", pptx_paragraph("Say hi")) +
                pptx_shape("<p:ph type=\"sldNum\"/>", pptx_paragraph("1"));
  PptxSlide second;
  // A centred title counts as a title too. Its two paragraphs are joined with a space, because a
  // Markdown heading has to stay on one line.
  second.shapes = pptx_shape("<p:ph type=\"ctrTitle\"/>", pptx_paragraph("Two") + pptx_paragraph("Lines"));
  EXPECT_EQ(markdown_of(deck_of({slide, second})), "## Hello\n\nWorld\n\n> Say hi\n\n## Two Lines\n");
}

TEST(PptxReader, SlideListFailures) {
  PptxDeck empty = deck_of({slide_of(pptx_shape("", pptx_paragraph("x")))});
  // The list element is still written but has no entries, although the slide part and its
  // relationship exist. The reader must report this and not fall back to the relationships.
  empty.empty_slide_list = true;
  EXPECT_EQ(error_of(build_pptx(empty)),
            "malformed document (ppt/presentation.xml): presentation has no slide list");
  PptxSlide broken;
  // The cut-off tag makes the only slide unreadable, so the error is about the presentation as a
  // whole and names no part.
  broken.raw_part = "<p:sld";
  EXPECT_EQ(error_of(build_pptx(deck_of({broken}))), "malformed document: no slide in the presentation could be read");
}

TEST(PptxReader, RepeatedSlideConvertsOnce) {
  PptxDeck deck = deck_of({slide_of(pptx_shape("", pptx_paragraph("Once")))});
  // All 1000 list entries name slide 1. The text must appear once, and the warning must come once
  // and not for each of the 999 repeats.
  deck.order.assign(1000, 1);
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  EXPECT_EQ(markdown_of(deck), "Once\n");
  std::size_t warnings = 0;
  for (const auto& message : capture.messages()) warnings += message == "skipping repeated slide ppt/slides/slide1.xml";
  EXPECT_EQ(warnings, 1u);
}

TEST(PptxReader, LinksToSlidesGetAnchors) {
  PptxSlide first;
  first.shapes = pptx_shape("", "<a:p><a:r><a:rPr><a:hlinkClick r:id=\"rIdS\"/></a:rPr><a:t>next</a:t></a:r></a:p>");
  // The target has no folder because it is resolved against ppt/slides/, where both slides lie.
  first.extra_rels = {"<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/slide\" Target=\"slide2.xml\"/>"};
  PptxSlide second = slide_of(pptx_shape(kTitle, pptx_paragraph("Target")));
  const std::string md = markdown_of(deck_of({first, second}));
  EXPECT_NE(md.find("](#slide-2)"), std::string::npos) << md;
  // The link itself contains "slide-2", so the first and last match differ only if the text occurs
  // again, as the anchor at the target slide.
  EXPECT_NE(md.find("slide-2"), md.rfind("slide-2")) << "anchor expected: " << md;
}

TEST(PptxReader, AutonumberingNestsAndLabels) {
  PptxSlide slide = slide_of(pptx_shape("", numbered("one", "0") + numbered("inner", "1") + numbered("two", "0")));
  auto model = read_pptx(build_pptx(deck_of({slide})));
  ASSERT_TRUE(model);
  // A single block shows that "two" went back into the outer list after the nested one instead of
  // starting a new list.
  ASSERT_EQ(model->blocks.size(), 1u);
  const List& outer = std::get<List>(model->blocks[0].value);
  EXPECT_EQ(outer.start, 1u);
  ASSERT_EQ(outer.items.size(), 2u);
  // The first item holds its own paragraph and then the nested list, which starts its count at 1
  // again.
  ASSERT_EQ(outer.items[0].blocks.size(), 2u);
  EXPECT_EQ(std::get<List>(outer.items[0].blocks[1].value).start, 1u);

  EXPECT_EQ(pptx::autonumber_label(NumberDelimiter::ParenRight, ListKind::LowerLetter, 3), "c)");
  EXPECT_EQ(pptx::autonumber_label(NumberDelimiter::ParenBoth, ListKind::UpperRoman, 4), "(IV)");
  EXPECT_EQ(pptx::autonumber_label(NumberDelimiter::NoDelimiter, ListKind::Decimal, 7), "7");
  // A decimal number with a period gets no label, as Markdown's own list syntax can express it;
  // the styles above need theirs written out as text.
  EXPECT_EQ(pptx::autonumber_label(NumberDelimiter::Period, ListKind::Decimal, 7), std::nullopt);
}

TEST(PptxReader, TableSpansMergedCells) {
  auto tc = [&](std::string_view attrs, std::string_view text) {
    return "<a:tc" + std::string(attrs) + "><a:txBody><a:bodyPr/>" + pptx_paragraph(text) + "</a:txBody></a:tc>";
  };
  // In the first row a cell two columns wide is followed by the merged cell it covers, which must
  // keep its slot so that both rows have two. The span "abc" in the second row is not a number and
  // must not make the read fail.
  PptxSlide slide = slide_of("<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblPr firstRow=\"1\"/><a:tr>" +
                  tc(" gridSpan=\"2\"", "wide") + tc(" hMerge=\"1\"", "gone") + "</a:tr><a:tr>" + tc("", "a") +
                  tc(" gridSpan=\"abc\"", "b") + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>");
  auto model = read_pptx(build_pptx(deck_of({slide})));
  ASSERT_TRUE(model);
  const Table& table = std::get<Table>(model->blocks.at(0).value);
  ASSERT_EQ(table.rows.size(), 2u);
  ASSERT_EQ(table.rows[0].size(), 2u);
  EXPECT_EQ(std::get<TableSlot::Cell>(table.rows[0][0].value).colspan, 2u);
  EXPECT_TRUE(std::holds_alternative<TableSlot::Covered>(table.rows[0][1].value));
  EXPECT_EQ(table.header_rows, 1u);
}

TEST(PptxReader, PlaceholderMatchesIdxBeforeType) {
  using pptx::PlaceholderInfo;
  using pptx::PlaceholderStyle;
  // The entries are arranged so that the two rules disagree: the first shares the type "body" with
  // the request below, the second shares only the idx "1".
  const std::vector<PlaceholderStyle> layout{{PlaceholderInfo{"body", "10"}, {}}, {PlaceholderInfo{"pic", "1"}, {}},
                                             {PlaceholderInfo{"title", std::nullopt}, {}}};
  // The result points into `layout`, so comparing addresses shows which entry was chosen. Without
  // an idx the type decides, with a centred title accepted as a title and a subtitle as a body.
  EXPECT_EQ(pptx::match_placeholder(layout, {"body", "1"}), &layout[1]);
  EXPECT_EQ(pptx::match_placeholder(layout, {"ctrTitle", std::nullopt}), &layout[2]);
  EXPECT_EQ(pptx::match_placeholder(layout, {"subTitle", std::nullopt}), &layout[0]);

  // The layout's numbering reaches the slide's body placeholder through idx.
  PptxSlide slide = slide_of(pptx_shape("<p:ph idx=\"1\"/>", pptx_paragraph("item")));
  // A match by type would pick the first shape, which turns bullets off. Through idx 1 the slide
  // gets lettering that starts at 3, hence "c)".
  slide.layout = pptx_shape("<p:ph type=\"body\" idx=\"10\"/>", "", "<a:lvl1pPr><a:buNone/></a:lvl1pPr>") +
                 pptx_shape("<p:ph type=\"pic\" idx=\"1\"/>", "",
                            "<a:lvl1pPr><a:buAutoNum type=\"alphaLcParenR\" startAt=\"3\"/></a:lvl1pPr>");
  EXPECT_EQ(markdown_of(deck_of({slide})), "- c) item\n");
}

TEST(PptxReader, LayoutIsReadForSlidesThatShowText) {
  // A layout nested past the depth limit fails only the slides that need it.
  std::string deep;
  // The groups are balanced, so the 300 levels are the only fault in the layout; the limit is 256.
  for (int n = 0; n < 300; ++n) deep += "<p:grpSp>";
  for (int n = 0; n < 300; ++n) deep += "</p:grpSp>";
  // One paragraph holds only end-of-paragraph properties and the other nothing, so the slide shows
  // no text and its layout is left unread.
  PptxSlide blank = slide_of(pptx_shape(kTitle, "<a:p><a:endParaRPr/></a:p>") + pptx_shape("", "<a:p/>"));
  blank.layout = deep;
  // The empty shape comes first, so the search for text has to go on to the second one. The limit
  // error then ends the whole read and is not treated as one unreadable slide.
  PptxSlide text = slide_of(pptx_shape("", "<a:p/>") + pptx_shape(kTitle, pptx_paragraph("Hello")));
  text.layout = deep;
  EXPECT_EQ(error_of(build_pptx(deck_of({blank}))), "");
  EXPECT_EQ(error_of(build_pptx(deck_of({text}))),
            "resource limit exceeded (max_xml_depth): element nesting exceeds 256");
}

TEST(PptxReader, CorruptChartIsSkippedWithWarning) {
  // The chart element declares its own prefix because the shared namespace constant covers only p,
  // a and r. The text shape after it shows that reading continues past the bad chart.
  PptxSlide slide = slide_of(
      "<p:graphicFrame><a:graphic><a:graphicData><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/"
      "chart\" r:id=\"rIdC\"/></a:graphicData></a:graphic></p:graphicFrame>" +
      pptx_shape("", pptx_paragraph("after")));
  slide.extra_rels = {"<Relationship Id=\"rIdC\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/chart\" Target=\"../charts/chart1.xml\"/>"};
  PptxDeck deck = deck_of({slide});
  // The part exists under the name the relationship resolves to, but its XML breaks off in the
  // first tag, so the chart is found and then fails to parse.
  deck.extra_parts = {{"ppt/charts/chart1.xml", "<c:chartSpace"}};
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  auto model = read_pptx(build_pptx(deck));
  ASSERT_TRUE(model);
  EXPECT_EQ(render_markdown(*model), "after\n");
  EXPECT_TRUE(capture.contains("skipping corrupt chart part ppt/charts/chart1.xml"));
}

}  // namespace
}  // namespace dovrel
