// Structured pages: span roles, the two-column test, region building, the
// JSON form, the document's structured page on small files and a real one,
// header and footer band erasing, a span's page rectangle and the font size
// of a default-appearance string.
#include "pdf_kolim/structured_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/appearance_font_size.h"
#include "pdf_kolim/filters.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using testing::kNaN;
using testing::make_span;
using testing::SpanSpec;

// The second member is the heading level, which stays 0 for roles other than StructuralHeading.
const PageRegionKind kBody{PageRegionRole::BodyBlock, 0};
const PageRegionKind kLabel{PageRegionRole::MarginalLabel, 0};

// The defaults put each span at the origin with width 10. The height is left to the builder, which
// gives 10, as the JSON and bounding box checks below rely on.
TextSpan text_span(std::string text, float x = 0, float y = 0, float width = 10) {
  return make_span({.text = std::move(text), .x = x, .y = y, .width = width});
}

TEST(StructuredRegionKind, RolesFromArtifactHeadingAndText) {
  struct Case {
    std::string text;
    std::optional<ArtifactType> artifact;
    std::optional<std::uint8_t> heading;
    PageRegionKind expected;
  };
  // Spaces around a number don't stop it from being a label, and a lowercase roman numeral counts
  // as one too. Uppercase "XIV", the mixed "12a" and the five-digit "12345" stay body text. An
  // artifact type beats a heading level: "Intro" with both set is a footer at level 0.
  const Case cases[] = {
      {" 12 ", {}, {}, kLabel},
      {"xiv", {}, {}, kLabel},
      {"XIV", {}, {}, kBody},
      {"12a", {}, {}, kBody},
      {"12345", {}, {}, kBody},
      {"   ", {}, {}, kBody},
      {"Intro", {}, 2, {PageRegionRole::StructuralHeading, 2}},
      {"Intro", ArtifactType::PaginationFooter, 2, {PageRegionRole::Footer, 0}},
      {"x", ArtifactType::PaginationHeader, {}, {PageRegionRole::Header, 0}},
      {"3", ArtifactType::PaginationPageNumber, {}, {PageRegionRole::PageNumber, 0}},
      {"x", ArtifactType::PaginationWatermark, {}, {PageRegionRole::Artifact, 0}},
      {"x", ArtifactType::Background, {}, {PageRegionRole::Artifact, 0}},
  };
  for (const Case& c : cases) {
    TextSpan s = text_span(c.text);
    s.artifact_type = c.artifact;
    s.heading_level = c.heading;
    // The text is printed in quotes so that the blank case can still be told apart in a failure
    // message.
    EXPECT_EQ(structured_region_kind(s), c.expected) << "'" << c.text << "'";
  }
}

// Two narrow runs of spans at left_x and right_x on a 612-wide page.
std::vector<TextSpan> two_runs(float left_x, float right_x, float width, int left_count = 3) {
  // Rows step down by 20 from y = 700. The left run is listed in full before the right one. A
  // smaller left_count takes spans from the left side only.
  std::vector<TextSpan> spans;
  for (int i = 0; i < left_count; ++i) spans.push_back(text_span("left words", left_x, 700.0f - 20 * i, width));
  for (int i = 0; i < 3; ++i) spans.push_back(text_span("right words", right_x, 700.0f - 20 * i, width));
  return spans;
}

// The pointers refer to elements of the caller's vector, which must outlive them and not be
// resized. Passing a temporary inside one full expression is fine, since it lives until that
// expression ends.
std::vector<const TextSpan*> refs(const std::vector<TextSpan>& spans) {
  std::vector<const TextSpan*> out;
  for (const TextSpan& s : spans) out.push_back(&s);
  return out;
}

TEST(TwoColumnGutter, Thresholds) {
  {
    // The left run covers 50 to 250 and the right one starts at 320. The gap is 70 wide and its
    // middle is (250 + 320) / 2 = 285.
    const auto spans = two_runs(50, 320, 200);  // gap 70 centred at 285
    const ColumnGutter g = detect_two_column_gutter(refs(spans), 612);
    EXPECT_TRUE(g.two_column);
    EXPECT_FLOAT_EQ(g.gutter_x, 285);
  }
  // Gap of 7.9 between the halves.
  EXPECT_FALSE(detect_two_column_gutter(refs(two_runs(100, 307.9f, 200)), 612).two_column);
  // The left run ends at 300, so this gap is exactly 8 and is accepted, while the 7.9 above is
  // not.
  EXPECT_TRUE(detect_two_column_gutter(refs(two_runs(100, 308, 200)), 612).two_column);
  // Gutter at 25 % of the page width.
  EXPECT_FALSE(detect_two_column_gutter(refs(two_runs(43, 263, 100)), 880).two_column);
  // One extent left of the gap.
  EXPECT_FALSE(detect_two_column_gutter(refs(two_runs(50, 320, 200, 1)), 612).two_column);
  // Too few spans, a bad page width, NaN boxes.
  EXPECT_FALSE(detect_two_column_gutter(refs(two_runs(50, 320, 200, 0)), 612).two_column);
  // The gutter's place is judged against the page width, so a width of zero or NaN must give no
  // columns, though the spans alone would pass.
  EXPECT_FALSE(detect_two_column_gutter(refs(two_runs(50, 320, 200)), 0).two_column);
  EXPECT_FALSE(detect_two_column_gutter(refs(two_runs(50, 320, 200)), kNaN).two_column);
  // With NaN positions there is no gap to measure, and the answer has to be a plain false.
  EXPECT_FALSE(detect_two_column_gutter(refs(two_runs(kNaN, kNaN, 200)), 612).two_column);
}

std::vector<std::string> texts(const StructuredPage& page) {
  std::vector<std::string> out;
  for (const StructuredBlock& b : page.regions) out.push_back(b.text);
  return out;
}

TEST(BuildStructuredPage, BlocksFromRolesLabelsAndSections) {
  // The third span is blank and has to disappear: it adds neither text nor a span to the region.
  std::vector<TextSpan> spans{text_span(" one "), text_span("two"), text_span("  ")};
  StructuredPage page = build_structured_page(3, 612, 792, spans, {}, {});
  // The outer spaces of " one " are trimmed and a single space joins the two texts.
  EXPECT_EQ(texts(page), (std::vector<std::string>{"one two"}));
  EXPECT_EQ(page.regions[0].spans.size(), 2u);
  EXPECT_EQ(page.page_index, 3u);

  TextSpan heading = text_span("Title", 0, 0, 30);
  heading.heading_level = 1;
  TextSpan sub = heading;
  sub.heading_level = 2;
  // Equal text and position don't merge the two headings, because their levels differ. Each change
  // of kind starts a new region, which gives four.
  page = build_structured_page(0, 612, 792, {text_span("a"), heading, sub, text_span("b")}, {}, {});
  EXPECT_EQ(texts(page), (std::vector<std::string>{"a", "Title", "Title", "b"}));

  // An mcid in the label set makes a label whatever the text; an mcid in
  // the section map splits the run.
  TextSpan labelled = text_span("Long label text");
  labelled.mcid = 7;
  TextSpan sectioned = text_span("s1");
  sectioned.mcid = 9;
  TextSpan sectioned2 = text_span("s2");
  sectioned2.mcid = 9;
  // The last two arguments are the label set, holding MCID 7, and the section map, which puts MCID
  // 9 in section 4.
  page = build_structured_page(0, 612, 792, {labelled, text_span("body"), sectioned, sectioned2}, {7}, {{9, 4}});
  // The regions are the label, the body span without a section, and s1 with s2 merged. The last
  // two are both body text, so just the section keeps them apart.
  ASSERT_EQ(page.regions.size(), 3u);
  EXPECT_EQ(page.regions[0].kind, kLabel);
  EXPECT_EQ(page.regions[1].section_id, std::nullopt);
  EXPECT_EQ(page.regions[2].section_id, 4u);
  EXPECT_EQ(page.regions[2].text, "s1 s2");
}

TEST(BuildStructuredPage, TwoColumnSpansMergePerColumn) {
  std::vector<TextSpan> spans = two_runs(50, 320, 200);
  // The title runs from 40 to 560 and so crosses the gutter at 285. It is inserted after the first
  // left span, which puts it in the middle of the left column's run.
  spans.insert(spans.begin() + 1, text_span("full width title line", 40, 710, 520));
  const StructuredPage page = build_structured_page(0, 612, 792, spans, {}, {});
  // The left column still forms one region of three spans although the title interrupts it.
  // Regions stand in the order of their first span: left column, title, right column.
  ASSERT_EQ(page.regions.size(), 3u);
  EXPECT_EQ(page.regions[0].column_index, 0u);
  EXPECT_EQ(page.regions[0].spans.size(), 3u);
  EXPECT_EQ(page.regions[1].column_index, std::nullopt);
  EXPECT_EQ(page.regions[2].column_index, 1u);
  // The box joins the three left spans: the lowest starts at 660 and the highest ends at 700 + 10
  // = 710, hence the height of 50.
  EXPECT_FLOAT_EQ(page.regions[0].bbox.y, 660);
  EXPECT_FLOAT_EQ(page.regions[0].bbox.height, 50);
}

TEST(StructuredPageJson, KeysAndNumberForms) {
  TextSpan heading = text_span("H", 1, 2, 3);
  heading.heading_level = 2;
  TextSpan sectioned = text_span("S", 1, 2, 3);
  sectioned.mcid = 1;
  // The page width is NaN, which JSON has no number for, so it must be written as null. The
  // section map gives the second span section 5.
  const StructuredPage page = build_structured_page(0, kNaN, 792, {heading, sectioned}, {}, {{1, 5}});
  const std::string json = structured_page_json(page);
  // Whole floats keep a decimal, as in 792.0, while the page index prints as a plain integer. A
  // heading kind is an object with its level, whereas BodyBlock below is just a string.
  EXPECT_TRUE(json.starts_with(
      R"({"page_index":0,"page_width":null,"page_height":792.0,"regions":[{"kind":{"StructuralHeading":{"level":2}},"text":"H","bbox":{"x":1.0,"y":2.0,"width":3.0,"height":10.0},"spans":[{"text":"H")"))
      << json;
  // The first region closes right after column_index. A region without a section leaves the
  // section_id key out, but a missing column is still written as null.
  EXPECT_NE(json.find(R"("column_index":null},{"kind":"BodyBlock","text":"S")"), std::string::npos) << json;
  EXPECT_TRUE(json.ends_with(R"("column_index":null,"section_id":5}]})")) << json;
}

TEST(ElementPageRect, TurnsAboutThePivot) {
  TextSpan s = text_span("x", 10, 20, 30);
  s.bbox.height = 5;
  s.rotation_degrees = 90;
  // The box turns 90 degrees about its corner (10, 20). The corner (40, 20) goes to (10, 50) and
  // (10, 25) goes to (5, 20), so the result covers x from 5 to 10 and y from 20 to 50.
  const Rect r = element_page_rect(s);
  EXPECT_NEAR(r.x, 5, 1e-4);
  EXPECT_NEAR(r.x + r.width, 10, 1e-4);
  EXPECT_NEAR(r.y, 20, 1e-4);
  EXPECT_NEAR(r.height, 30, 1e-4);
  s.rotation_degrees = 0;
  s.page_rotation_applied = 90;
  // Only the span's own rotation turns the box. The page rotation already applied leaves it as it
  // is.
  EXPECT_EQ(element_page_rect(s), s.bbox);
  s.rotation_degrees = kNaN;
  // A NaN direction takes the turned path; every corner is NaN then.
  EXPECT_TRUE(std::isnan(element_page_rect(s).x));
}

// One page of Helvetica text lines at (x, y) with the given page entries.
std::unique_ptr<PdfDocument> text_page(const std::vector<std::tuple<float, float, std::string>>& lines,
                                       std::string_view page_entries = "/MediaBox [0 0 612 792]") {
  std::string content;
  // Every line has its own BT and ET, which resets the text matrix, so each Td is an absolute
  // position. The text goes in unescaped and must not contain unbalanced parentheses or
  // backslashes.
  for (const auto& [x, y, text] : lines) content += fmt::format("BT /F1 10 Tf {} {} Td ({}) Tj ET\n", x, y, text);
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The page entries are inserted as given. Passing an empty string builds a page without a
  // MediaBox, and the tests use that to check the failure path.
  b.object(3, fmt::format("<< /Type /Page /Parent 2 0 R {} /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
                          page_entries));
  b.stream_object(4, "", content);
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // /Size 6 counts objects 1 to 5 and the free entry 0, so it has to grow if an object is added
  // above.
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(platform::SharedBytes(b.take()));
  // ASSERT macros need a void function, so this records the failure and the next line returns null
  // for the caller to check.
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : nullptr;
}

// The plain span path, as opposed to page_texts below, which goes through the structured page. The
// erasing tests compare both.
std::vector<std::string> finished_texts(PdfDocument& doc) {
  auto spans = doc.extract_spans(0);
  EXPECT_TRUE(spans.has_value());
  std::vector<std::string> out;
  if (spans)
    for (const TextSpan& s : *spans) out.push_back(s.text);
  return out;
}

// Flattens the regions into their spans' texts, so a test sees which spans survived and in what
// order, however they were grouped.
std::vector<std::string> page_texts(PdfDocument& doc) {
  auto page = doc.extract_structured(0, false);
  EXPECT_TRUE(page.has_value()) << (page ? "" : page.error().display());
  std::vector<std::string> out;
  if (page)
    for (const StructuredBlock& b : page->regions)
      for (const TextSpan& s : b.spans) out.push_back(s.text);
  return out;
}

TEST(DocumentStructuredPage, CropSlackAndPageSize) {
  // Crop box 100..500 in x: a span ending 1.5 units left of it stays, one
  // ending 2.5 units left goes.
  auto doc = text_page({{60, 400, "kept"}, {300, 300, "inside"}});
  ASSERT_TRUE(doc);
  auto spans = doc->structured_page(0);
  ASSERT_TRUE(spans.has_value());
  ASSERT_EQ(spans->size(), 2u);
  // The right edge of "kept" is measured on the uncropped page, so the test needs no glyph widths
  // of its own.
  const float end = (*spans)[0].bbox.x + (*spans)[0].bbox.width;
  // The text starts at 60 here, so end - 60 is its width. Starting at 100 - gap - width puts its
  // right edge exactly `gap` units left of the crop box.
  auto shifted = [&](float gap) {
    return text_page({{100 - gap - (end - 60), 400, "kept"}, {300, 300, "inside"}},
                     "/MediaBox [0 0 612 792] /CropBox [100 0 500 792]");
  };
  EXPECT_EQ(page_texts(*shifted(1.5f)), (std::vector<std::string>{"kept", "inside"}));
  EXPECT_EQ(page_texts(*shifted(2.5f)), (std::vector<std::string>{"inside"}));

  auto offset = text_page({{50, 400, "x"}}, "/MediaBox [10 20 622 812]");
  auto page = offset->extract_structured(0, false);
  ASSERT_TRUE(page.has_value());
  // The size is the box's upper right corner, 622 by 812, not the 612 by 792 between its corners.
  EXPECT_EQ(page->page_width, 622);
  EXPECT_EQ(page->page_height, 812);

  auto boxless = text_page({{50, 400, "x"}}, "");
  // A page without a MediaBox is an error, not a page of some default size.
  EXPECT_FALSE(boxless->extract_structured(0, false).has_value());
}

TEST(EraseBands, TopAndBottomBands) {
  struct Case {
    std::string box;
    PageBand band;
    std::vector<std::string> left;
  };
  // Helvetica 10: the spans' height is about 10 on baselines 680, 660, 400,
  // 105 and 112.
  const std::vector<std::tuple<float, float, std::string>> lines{
      {50, 680, "top"}, {50, 660, "upper"}, {50, 400, "middle"}, {50, 100, "low"}, {50, 112, "lowish"}};
  // The limits fit 15 % of the page height of 792, which is 118.8. The top band then starts at
  // 673.2, taking "top" at 680 and leaving "upper" at 660. At the bottom, "low" ends near 110 and
  // goes, while "lowish" reaches about 122, past the limit, and stays. The texts come back from
  // top to bottom, so "lowish" precedes "low" although it is drawn later.
  const Case cases[] = {
      {"/MediaBox [0 0 612 792]", PageBand::Top, {"upper", "middle", "lowish", "low"}},
      {"/MediaBox [0 0 612 792]", PageBand::Bottom, {"top", "upper", "middle", "lowish"}},
      // Measured from y = 0: the top band starts above 758.2.
      {"/MediaBox [0 100 612 892]", PageBand::Top, {"top", "upper", "middle", "lowish", "low"}},
      // A box below the origin is measured from its own lower edge (above 581.2).
      {"/MediaBox [0 -92 612 700]", PageBand::Top, {"middle", "lowish", "low"}},
  };
  for (const Case& c : cases) {
    auto doc = text_page(lines, c.box);
    ASSERT_TRUE(doc);
    // With the cache filled beforehand, the checks below show that erasing also affects spans
    // extracted earlier.
    ASSERT_TRUE(doc->extract_spans(0).has_value());  // fills the span cache first
    ASSERT_TRUE(doc->erase_page_band(0, c.band).has_value());
    // Both ways of reading the page must honour the erased band.
    EXPECT_EQ(finished_texts(*doc), c.left) << c.box;
    EXPECT_EQ(page_texts(*doc), c.left) << c.box;
  }
  auto boxless = text_page(lines, "");
  EXPECT_FALSE(boxless->erase_page_band(0, PageBand::Top).has_value());
  // The failed call must leave no region behind that later extractions would apply.
  EXPECT_TRUE(lock_or_recover(boxless->erase_regions())->empty());
}

TEST(EraseBands, NegativeBoxFooterKeepsUpperSpans) {
  auto doc = text_page({{50, -100, "high"}, {50, -780, "foot"}}, "/MediaBox [0 -792 612 0]");
  // Measured from the box's lower edge, the band ends at -792 + 118.8 = -673.2, so "foot" at -780
  // goes. Measured from y = 0, the limit would lie above "high" at -100 and take that as well.
  ASSERT_TRUE(doc->erase_page_band(0, PageBand::Bottom).has_value());
  EXPECT_EQ(finished_texts(*doc), (std::vector<std::string>{"high"}));
}

TEST(StructuredFixture, CrazyOnesRegionsAndHeaderErasing) {
  const fs::path path = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf" / "021-pdfa_crazyones-pdfa.pdf";
  auto doc = PdfDocument::open(path);
  ASSERT_TRUE(doc.has_value());
  auto page = (*doc)->extract_structured(0, false);
  ASSERT_TRUE(page.has_value());
  const std::string json = structured_page_json(*page);
  EXPECT_TRUE(json.starts_with(R"({"page_index":0,"page_width":612.0,"page_height":792.0,"regions":[{"kind":)"));
  // None of this file's regions has a section, so the key must be missing entirely.
  EXPECT_EQ(json.find("\"section_id\""), std::string::npos);
  std::size_t columns = 0;
  // Counts the column_index keys, starting each search one character past the last hit. There must
  // be one for each region, whether or not it has a column.
  for (std::size_t at = json.find("\"column_index\":"); at != std::string::npos;
       at = json.find("\"column_index\":", at + 1))
    ++columns;
  EXPECT_EQ(columns, page->regions.size());
  ASSERT_FALSE(page->regions.empty());
  EXPECT_TRUE(page->regions[0].text.starts_with("The Crazy Ones")) << page->regions[0].text;

  // The document is already extracted once at this point, so the second extraction must not return
  // the earlier result.
  ASSERT_TRUE((*doc)->erase_page_band(0, PageBand::Top).has_value());
  page = (*doc)->extract_structured(0, false);
  ASSERT_TRUE(page.has_value());
  ASSERT_FALSE(page->regions.empty());
  // Every remaining region is checked, because a header text merged into a body region would slip
  // past a look at the first one alone.
  for (const StructuredBlock& b : page->regions) {
    EXPECT_EQ(b.text.find("The Crazy Ones"), std::string::npos);
    EXPECT_EQ(b.text.find("October 14, 1998"), std::string::npos);
  }
  EXPECT_TRUE(page->regions[0].text.starts_with("Here")) << page->regions[0].text;
}

TEST(StructuredHostile, ManySpansAndNaNGeometry) {
  // The fixed seed gives the same sequence of engine values on each run, which helps to repeat a
  // failure.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 600);
  std::vector<TextSpan> spans;
  spans.reserve(100000);
  std::map<std::uint32_t, std::size_t> sections;
  for (std::uint32_t i = 0; i < 100000; ++i) {
    // Every third span is a number, which makes it a label, and every fifth has a NaN width. Index
    // 0 is both, and also gets a NaN y below.
    TextSpan s = text_span(i % 3 ? "word" : "12", pos(rng), pos(rng), i % 5 ? 100 : kNaN);
    if (i % 7 == 0) s.bbox.y = kNaN;
    s.mcid = i;
    // Separate sections keep neighbours from merging, which drives the number of regions as high
    // as the spans allow. Any work that is quadratic in regions would show up as a very slow test.
    sections[i] = i;  // every span its own section
    spans.push_back(std::move(s));
  }
  const StructuredPage page = build_structured_page(0, 612, 792, std::move(spans), {}, sections);
  std::size_t total = 0;
  for (const StructuredBlock& b : page.regions) total += b.spans.size();
  // The total shows that spans with NaN boxes are kept and that none is lost or placed twice.
  EXPECT_EQ(total, 100000u);
  EXPECT_FALSE(structured_page_json(page).empty());
}

TEST(DecryptStreamObject, PlainStreamsForRewriting) {
  auto doc = PdfDocument::open(fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf" /
                               "005-libreoffice-writer-password_libreoffice-writer-password.pdf");
  ASSERT_TRUE(doc.has_value());
  // value_or(false) turns an error into a failed check as well, so the rest runs only on an
  // unlocked document.
  ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false));
  auto page = (*doc)->load_object(*(*doc)->page_ref(0));
  ASSERT_TRUE(page.has_value() && page->dict());
  const Object* contents = page->dict()->get("Contents");
  // The test relies on /Contents being a single reference, not an array, since it needs the object
  // number and generation of one stream.
  ASSERT_TRUE(contents && contents->as_reference());
  const ObjectRef ref = *contents->as_reference();
  auto stored = (*doc)->load_object(ref);
  ASSERT_TRUE(stored.has_value() && stored->is_stream());
  // The object number and generation are passed along because the stream object itself doesn't
  // carry them.
  auto plain = (*doc)->decrypt_stream_object(*stored, ref.id, ref.gen);
  ASSERT_TRUE(plain.has_value());
  const Stream* s = plain->as_stream();
  ASSERT_TRUE(s);
  // Decryption can change the number of bytes, so /Length has to match the plain data for the
  // stream to be written out again.
  EXPECT_EQ(s->dict.get("Length")->as_integer(), static_cast<std::int64_t>(s->data.size()));
  // The free function applies the stream's filters alone, while the document's method below starts
  // from the stored stream. Equal bytes show that only the encryption was removed and the filters
  // still fit.
  auto decoded = decode_stream(*plain);
  auto expected = (*doc)->decode_stream(*stored, ref.id, ref.gen);
  ASSERT_TRUE(decoded.has_value() && expected.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(decoded->begin(), decoded->end()), *expected);

  // Cross-reference streams, non-streams and unencrypted documents pass through.
  Stream xref{Dictionary{}, platform::SharedBytes(std::string("\x01\x02"))};
  xref.dict.set("Type", Object(PdfName{"XRef"}));
  // 99 doesn't match the two data bytes on purpose: a stream that is passed through keeps even
  // this value, whereas a rewritten one would get a new length.
  xref.dict.set("Length", Object(99));
  EXPECT_EQ(*(*doc)->decrypt_stream_object(Object(xref), 5, 0), Object(xref));
  EXPECT_EQ(*(*doc)->decrypt_stream_object(Object(7), 5, 0), Object(7));
  auto clear = text_page({{50, 400, "x"}});
  // The same stored stream goes through a document without encryption and must come back
  // unchanged.
  EXPECT_EQ(*clear->decrypt_stream_object(*stored, ref.id, ref.gen), *stored);
}

TEST(AppearanceFontSize, SizeBeforeTf) {
  // The size is the number right before a Tf operator, and 10 is the fallback. A zero size is
  // passed over, so "/F1 0 Tf /F2 9 Tf" gives 9. 1e40 is beyond the range of a float and falls
  // back like nan does. A number after Tf doesn't count, and "Tfx" is a different token, so the 12
  // before it is ignored and 11 wins.
  const std::pair<std::string, float> cases[] = {
      {"/Helv 12 Tf 0 g", 12}, {"/Helv 0 Tf 0 g", 10},     {"/Helv Tf", 10},          {"", 10},
      {"/F1 0 Tf /F2 9 Tf", 9}, {"/Helv 1e40 Tf", 10},      {"/Helv\t7.5\nTf", 7.5f},  {"Tf 8", 10},
      {"/Helv nan Tf", 10},     {"/Helv 12 Tfx 11 Tf", 11},
  };
  for (const auto& [text, size] : cases) EXPECT_EQ(appearance_font_size(text), size) << text;
}

}  // namespace
}  // namespace pdf_kolim
