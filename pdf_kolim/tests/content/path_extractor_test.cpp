// Path extraction from content: segments in device space, boxes, stroke
// and fill attributes, graphics state, optional-content groups and forms.
#include "pdf_kolim/extractors/path_extractor.h"

#include <gtest/gtest.h>

#include <random>

#include "content_test_util.h"
#include "font_dict_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/form_content_cache.h"
#include "pdf_kolim/parser.h"
#include "pdf_fixture_builder.h"

namespace pdf_kolim {
namespace {

using testing::document_with;
using Kind = PathSegment::Kind;

// Turns PDF syntax into an object for use as resources. Text that does not parse is recorded as a
// failure and gives a default object.
Object parse(std::string_view text) {
  auto parsed = parse_pdf_object(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(parsed->object) : Object();
}

// Runs the content without resources or a document, which suits streams that use path and state
// operators only.
std::vector<ExtractedPath> paths(std::string_view content) { return extract_content_paths(content, std::nullopt, nullptr); }

TEST(PathExtraction, SegmentsBoxesAndStyles) {
  auto rect = paths("10 20 30 40 re f");
  ASSERT_EQ(rect.size(), 1u);
  ASSERT_EQ(rect[0].operations.size(), 1u);
  EXPECT_EQ(rect[0].operations[0].kind, Kind::Rectangle);
  // A rectangle fills the first four of the six values with x, y, width and height; the rest stay
  // zero.
  EXPECT_EQ(rect[0].operations[0].values, (std::array<float, 6>{10, 20, 30, 40, 0, 0}));
  EXPECT_EQ(rect[0].bbox.x, 10);
  EXPECT_EQ(rect[0].bbox.height, 40);
  EXPECT_EQ(rect[0].fill_color, (Rgb{0, 0, 0}));
  EXPECT_FALSE(rect[0].stroke_color);
  EXPECT_EQ(rect[0].stroke_width, 1.0f);

  // The segments are stored after the transform: 100 becomes 200, and the default line width 1
  // becomes 2 with the same scale.
  auto line = paths("2 0 0 2 0 0 cm 0 0 m 100 0 l S");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].operations[1].kind, Kind::LineTo);
  EXPECT_EQ(line[0].operations[1].values[0], 200);
  EXPECT_EQ(line[0].stroke_width, 2.0f);
  EXPECT_FALSE(line[0].fill_color);

  // The matrix maps y to 100 - y, so the rectangle from 0 to 10 lands between 90 and 100. The box
  // is put in order, with its lower edge at 90 and a positive height.
  auto flipped = paths("1 0 0 -1 0 100 cm 0 0 10 10 re f");
  EXPECT_EQ(flipped[0].bbox.y, 90);
  EXPECT_EQ(flipped[0].bbox.height, 10);

  // The operator n drops the first path, so the second must hold only its own two segments.
  auto discarded = paths("0 0 m 10 10 l n 5 5 m 6 6 l S");
  ASSERT_EQ(discarded.size(), 1u);
  EXPECT_EQ(discarded[0].operations.size(), 2u);

  // The first Q has nothing to restore and is ignored. The red fill set between q and the second Q
  // is undone, which leaves the initial black.
  auto restored = paths("Q q 1 0 0 rg Q 0 0 10 10 re f");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].fill_color, (Rgb{0, 0, 0}));

  // The operator s closes the path before stroking, so a closing segment is added to the drawn
  // ones. B strokes and fills, so the second path has both colours.
  auto closed = paths("0 0 m 5 0 l 5 5 l s 3 w 1 J 2 j 0 0 1 RG 0 0 m 1 1 l B");
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].operations.back().kind, Kind::ClosePath);
  EXPECT_TRUE(closed[0].stroke_color);
  EXPECT_EQ(closed[1].stroke_width, 3);
  EXPECT_EQ(closed[1].line_cap, 1);
  EXPECT_EQ(closed[1].line_join, 2);
  EXPECT_EQ(closed[1].stroke_color, (Rgb{0, 0, 1}));
  EXPECT_TRUE(closed[1].fill_color);

  // With v the current point serves as the first control point, here (0, 0) as nothing has been
  // drawn. With y the end point is also the second control point, so 3 4 appears twice.
  auto curve = paths("5 6 7 8 v S 1 0 0 1 0 0 k 0 0 m 1 2 3 4 y f");
  EXPECT_EQ(curve[0].operations[0].values, (std::array<float, 6>{0, 0, 5, 6, 7, 8}));
  EXPECT_EQ(curve[1].operations[1].values, (std::array<float, 6>{1, 2, 3, 4, 3, 4}));
  // The simple formula (1 - c)(1 - k) would give pure black here, so this value pins down the
  // library's own conversion.
  EXPECT_EQ(curve[1].fill_color, (Rgb{0, 0.0588f, 0.1412f}));  // cmyk (1, 0, 0, 1)

  EXPECT_TRUE(paths("0 0 m 10 10 l").empty());  // never painted
  EXPECT_TRUE(paths("S f").empty());
}

TEST(PathExtraction, ClipTransformAndGrey) {
  EXPECT_TRUE(paths("").empty());
  EXPECT_TRUE(paths("0 0 10 10 re W n").empty());  // a clip draws nothing
  auto moved = paths("q 1 0 0 1 50 50 cm 0 0 10 10 re S Q 0 0 10 10 re S");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].bbox, (Rect{50, 50, 10, 10}));
  EXPECT_EQ(moved[1].bbox, (Rect{0, 0, 10, 10}));  // the transform came back with Q
  EXPECT_TRUE(moved[0].stroke_color);
  EXPECT_FALSE(moved[0].fill_color);
  auto grey = paths("0.5 g 0 0 10 10 re f");
  ASSERT_EQ(grey.size(), 1u);
  EXPECT_EQ(grey[0].fill_color, (Rgb{0.5f, 0.5f, 0.5f}));
}

TEST(PathExtraction, OptionalContentGroupsAndForms) {
  auto doc = document_with({
      {5, "<< /Type /OCG /Name (Layer1) >>"},
      {6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", std::string("0 0 5 5 re f")},
      {7, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me 7 0 R >> >>",
       std::string("0 0 m 1 1 l S /Me Do")},
  });
  const Object resources = parse("<< /Properties << /L1 5 0 R >> /XObject << /F 6 0 R /Loop 7 0 R >> >>");
  // The inner BMC has to be counted too. Otherwise its EMC would close the layer early and the
  // rest of the marked content would be matched wrongly.
  auto layered = extract_content_paths("/OC /L1 BDC /P BMC 0 0 1 1 re f EMC EMC 0 0 1 1 re f", resources, doc.get());
  ASSERT_EQ(layered.size(), 2u);
  EXPECT_EQ(layered[0].optional_content_group, "Layer1");
  EXPECT_FALSE(layered[1].optional_content_group);

  auto twice = extract_content_paths("/F Do /F Do q 1 0 0 1 50 0 cm /F Do Q", resources, doc.get());
  ASSERT_EQ(twice.size(), 2u);  // the same place once; 50 points over once more
  EXPECT_EQ(twice[1].bbox.x, 50);
  auto near = extract_content_paths("q 1 0 0 1 100 0 cm /F Do Q q 1 0 0 1 100.04 0 cm /F Do Q", resources, doc.get());
  EXPECT_EQ(near.size(), 1u);  // placements compared to a tenth of a point
  // At 100.05 the placement falls into the next tenth, whereas 100.04 still counted as 100.
  auto moved = extract_content_paths("q 1 0 0 1 100 0 cm /F Do Q q 1 0 0 1 100.05 0 cm /F Do Q", resources, doc.get());
  EXPECT_EQ(moved.size(), 2u);

  // A form drawing itself stops at the cycle.
  auto loop = extract_content_paths("/Loop Do", resources, doc.get());
  EXPECT_EQ(loop.size(), 1u);
}

TEST(PathExtraction, FormNestingIsBounded) {
  // 101 forms each drawing the next: the 101st is not entered.
  std::vector<testing::FixtureObject> objects;
  // Ids run from 10 to 110 and each form names the following id, with 111 closing the chain.
  for (std::uint32_t i = 0; i < 101; ++i) {
    const std::uint32_t id = 10 + i;
    objects.push_back({id,
                       fmt::format("/Type /XObject /Subtype /Form /Resources << /XObject << /N {} 0 R >> >>", id + 1),
                       std::string("0 0 1 1 re f /N Do")});
  }
  objects.push_back({111, "/Type /XObject /Subtype /Form", std::string("0 0 1 1 re f")});
  auto doc = document_with(objects);
  auto nested = extract_content_paths("/N Do", parse("<< /XObject << /N 10 0 R >> >>"), doc.get());
  // Every form that is entered adds exactly one rectangle before it calls the next, so the number
  // of paths equals the depth reached.
  EXPECT_EQ(nested.size(), 100u);
}

TEST(PathExtraction, FormEntryPoints) {
  auto doc = document_with({
      {5, "<< /Type /OCG /Name (Layer1) >>"},
      {6, "/Type /XObject /Subtype /Form", std::string("0 0 5 5 re f")},
      {7, "[1 2 3]"},
      {8, "/Type /XObject /Subtype /Form /Filter /FlateDecode", std::string("not deflate data")},
      {9, "/Type /XObject /Subtype /Image /Width 1 /Height 1", std::string("x")},
      {10, "<< /Type /OCMD /OCGs [5 0 R] >>"},
  });
  const Object resources =
      parse("<< /XObject << /F 6 0 R /Arr 7 0 R /Bad 8 0 R /Img 9 0 R /Direct << /Subtype /Form >> >> "
            "/Properties << /L1 5 0 R /M 10 0 R >> >>");
  PathExtractor ex;
  ex.set_resources(resources);
  EXPECT_EQ(ex.lookup_xobject("F", doc.get()), (ObjectRef{6, 0}));
  EXPECT_FALSE(ex.lookup_xobject("Direct", doc.get()));  // only references count
  EXPECT_FALSE(ex.lookup_xobject("None", doc.get()));
  // The name table built for the first lookups must not outlive its resources, or F would still be
  // found.
  ex.set_resources(parse("<< /XObject << /G 6 0 R >> >>"));  // a new table for new resources
  EXPECT_FALSE(ex.lookup_xobject("F", doc.get()));
  EXPECT_EQ(ex.lookup_xobject("G", doc.get()), (ObjectRef{6, 0}));

  struct Case { const char* name; bool ok; std::size_t paths; };
  const Case cases[] = {
      {"None", true, 0},   // resolves to nothing
      {"Img", true, 0},    // not a form
      {"Arr", false, 0},   // "XObject is not a dictionary"
      {"Bad", false, 0},   // undecodable content, returned
      {"F", true, 1},
  };
  for (const Case& c : cases) {
    // A new extractor for each case keeps the path count and the recorded placements of one form
    // from affecting the next.
    PathExtractor one;
    one.set_resources(resources);
    auto done = extract_form_xobject_paths(*doc, c.name, one);
    EXPECT_EQ(done.has_value(), c.ok) << c.name;
    EXPECT_EQ(one.paths().size(), c.paths) << c.name;
  }
  PathExtractor arr;
  arr.set_resources(resources);
  EXPECT_NE(extract_form_xobject_paths(*doc, "Arr", arr).error().display().find("XObject is not a dictionary"),
            std::string::npos);
  // A failed form is not recorded: it is tried (and fails) again at the same place.
  EXPECT_FALSE(extract_form_xobject_paths(*doc, "Bad", arr));
  EXPECT_FALSE(extract_form_xobject_paths(*doc, "Bad", arr));

  const std::optional<Object> props = resources;
  EXPECT_EQ(resolve_optional_content_name(doc.get(), props, Object::name("L1")), "Layer1");
  EXPECT_EQ(resolve_optional_content_name(doc.get(), props, Object::name("M")), "Layer1");  // through the OCMD
  // An inline dictionary is used directly, and its /Name may be a name object as well as a string.
  EXPECT_EQ(resolve_optional_content_name(doc.get(), props, parse("<< /Type /OCG /Name /Inline >>")), "Inline");
  EXPECT_FALSE(resolve_optional_content_name(doc.get(), props, Object::name("Missing")));
}

TEST(PathExtraction, PagePathsAndSharedFormContent) {
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
              "/Resources << /XObject << /F 5 0 R >> >> >>");
  b.stream_object(4, "", "10 20 30 40 re f q 1 0 0 1 50 0 cm /F Do Q");
  b.stream_object(5, "/Type /XObject /Subtype /Form", "0 0 m 5 0 l S");
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc);
  auto page = (*doc)->extract_paths(0);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  // The form's line ends at x 5 and is drawn under a shift of 50, which gives 55.
  EXPECT_EQ((*page)[1].operations[1].values[0], 55);
  // The document has one page, so index 1 is past the end and gives an error.
  EXPECT_FALSE((*doc)->extract_paths(1));
  // The form's decoded content now sits in the document's cache.
  EXPECT_TRUE((*doc)->template state<FormContentCache>().find(ObjectRef{5, 0}));

  FormContentCache cache;
  // Leaves exactly 10 bytes of the budget. An entry of 11 is still returned to the caller but not
  // stored, and it must not use up any room, since the entry of 10 after it has to fit.
  const std::string big(kFormContentCacheBytes - 10, 'x');
  EXPECT_EQ(cache.insert(ObjectRef{1, 0}, big)->size(), big.size());
  EXPECT_TRUE(cache.find(ObjectRef{1, 0}));
  EXPECT_EQ(cache.insert(ObjectRef{2, 0}, std::string(11, 'y'))->size(), 11u);  // over the budget: handed back only
  EXPECT_FALSE(cache.find(ObjectRef{2, 0}));
  cache.insert(ObjectRef{3, 0}, std::string(10, 'z'));  // exactly at the budget
  EXPECT_TRUE(cache.find(ObjectRef{3, 0}));
}

TEST(PathExtraction, UnbalancedRestoreKeepsTheInitialState) {
  PathExtractor ex;
  // Nothing was saved, so both calls must leave the initial state alone: black stroke, width 1.
  ex.restore_state();
  ex.restore_state();
  ex.rect(0, 0, 1, 1);
  ex.paint_path(true, false);
  // Takes the paths out of the extractor, which is not used again afterwards.
  auto out = std::move(ex).into_paths();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].stroke_color, (Rgb{0, 0, 0}));
  EXPECT_EQ(out[0].stroke_width, 1.0f);
}

// Short streams are walked as they are read, long ones (near the operator
// cap) read whole first: both give the same paths on random pages.
TEST(PathExtraction, StreamedWalkMatchesTheWholeReading) {
  auto doc = document_with({
      {6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 5 5]", std::string("1 0 0 RG 0 0 4 4 re S")},
  });
  const Object resources = parse("<< /XObject << /F 6 0 R >> >>");
  // Mixes valid operators with stray operands, malformed numbers and unknown words, so that both
  // readings also have to agree on faulty input. The comment piece needs its line break, or it
  // would swallow whatever follows it.
  const std::vector<std::string> pieces = {
      "m", "l", "c", "v", "y", "re", "h", "S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n", "q", "Q", "cm", "w",
      "J", "j", "g", "G", "rg", "RG", "k", "K", "W n", "/F Do", "BT /F1 12 Tf (x) Tj ET", "/P BMC", "EMC", "(str)",
      "[1 2]", "<00>", "/Name", "% note\n", "true", "sc", "1.5.2", "+3", "-.25", "zz", "\xff",
  };
  // The fixed seed keeps the pages the same from run to run for a given standard library.
  std::mt19937 rng(44);
  auto number = [&] {
    std::uniform_int_distribution<int> v(-2000, 2000), kind(0, 3);
    const int n = v(rng);
    // Covers the ways a number can be written. For -37 the four forms are -37, -3.7, -.37 and
    // -37.125.
    switch (kind(rng)) {
      case 0: return std::to_string(n);
      case 1: return std::to_string(n / 10) + "." + std::to_string(std::abs(n) % 10);
      case 2: return std::string(n < 0 ? "-." : ".") + std::to_string(std::abs(n));
      default: return std::to_string(n) + ".125";
    }
  };
  // Compares every listed attribute exactly and in order, with no tolerance, because both readings
  // are expected to do the same arithmetic.
  auto same = [](const std::vector<ExtractedPath>& a, const std::vector<ExtractedPath>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const ExtractedPath &x = a[i], &y = b[i];
      if (x.operations != y.operations || x.optional_content_group != y.optional_content_group ||
          x.stroke_color != y.stroke_color || x.fill_color != y.fill_color || !(x.bbox == y.bbox) ||
          x.stroke_width != y.stroke_width || x.line_cap != y.line_cap || x.line_join != y.line_join)
        return false;
    }
    return true;
  };
  std::size_t painted = 0;
  for (int round = 0; round < 300; ++round) {
    std::string content;
    std::uniform_int_distribution<std::size_t> count(1, 120), pick(0, pieces.size() - 1), operands(0, 6);
    // Operators get 0 to 6 operands at random, so they often have too few or too many.
    for (std::size_t i = count(rng); i > 0; --i) {
      for (std::size_t k = operands(rng); k > 0; --k) content += number() + " ";
      content += pieces[pick(rng)] + " ";
    }
    const auto streamed = extract_content_paths(content, resources, doc.get());
    std::vector<ExtractedPath> whole;
    {
      // A cap that reaches no page's operation count but sends it down the
      // whole-stream road.
      testing::CapGuard cap(static_cast<std::int64_t>(content.size()) + 2);
      whole = extract_content_paths(content, resources, doc.get());
    }
    EXPECT_TRUE(same(streamed, whole)) << content;
    painted += streamed.size();
  }
  // Shows that the comparison was not made between empty lists: on average each of the 300 rounds
  // has to give more than one path.
  EXPECT_GT(painted, 300u);
}

}  // namespace
}  // namespace pdf_kolim
