// Form XObject text through the page span entry on generated documents:
// the document caches, the limits, clipping to the form box and matrices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_dict_builder.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using testing::FixtureObject;
using testing::PdfFixtureBuilder;

// Pages from object 100 on (one per content), each with font F1 (object 4)
// and the XObjects `xobjects`; further objects from `objects`.
std::unique_ptr<PdfDocument> document(const std::vector<std::string>& contents, const std::string& xobjects,
                                      const std::vector<FixtureObject>& objects, const std::string& media = "[0 0 612 792]") {
  // Each page takes two ids, 100 + 2i for the page and the next one for its contents, so three
  // pages fill 100 to 105. Ids passed in `objects` must keep clear of that range and of 1, 2 and
  // 4.
  PdfFixtureBuilder b;
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) kids += fmt::format("{} 0 R ", 100 + 2 * i);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, contents.size()));
  b.object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::uint32_t size = 5;
  for (const FixtureObject& o : objects) {
    // An object with a stream gives only its dictionary entries, without the angle brackets; one
    // without a stream gives its whole body.
    if (o.stream) b.stream_object(o.id, o.body, *o.stream);
    else b.object(o.id, o.body);
    // `size` stays one above the highest id written, because the trailer's /Size counts from
    // object 0. With one page and a form at 1500 it ends at 1501.
    size = std::max(size, o.id + 1);
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto id = static_cast<std::uint32_t>(100 + 2 * i);
    b.object(id, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox {} /Resources << /Font << /F1 4 0 R >> "
                             "/XObject << {} >> >> /Contents {} 0 R >>",
                             media, xobjects, id + 1));
    b.stream_object(id + 1, "", contents[i]);
    size = std::max(size, id + 2);
  }
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", size)));
  auto doc = PdfDocument::from_bytes(b.take());
  EXPECT_TRUE(doc);
  // A failed parse is recorded but does not stop the test, so callers assert on the pointer before
  // using it.
  return doc ? std::move(*doc) : nullptr;
}

// Runs the page through a new extractor each time, so nothing the extractor holds can pass from
// one page to the next. What the tests see reused between pages has to be kept outside it. The
// index, document and resources are set before the fonts are loaded and the content is read.
std::vector<TextSpan> spans_of(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  auto content = doc.page_content_data(index);
  EXPECT_TRUE(page && content);
  // EXPECT_TRUE does not leave the function, so this return keeps a failed page or content from
  // being dereferenced below.
  if (!page || !content) return {};
  TextExtractor ex;
  ex.set_page_index(static_cast<std::uint32_t>(index));
  ex.set_document(&doc);
  if (const Object* r = page->dict()->get("Resources")) ex.set_resources(*r);
  EXPECT_TRUE(doc.load_page_fonts(index, ex));
  auto spans = extract_page_spans(ex, *content);
  EXPECT_TRUE(spans);
  return spans ? std::move(*spans) : std::vector<TextSpan>{};
}

std::vector<std::string> texts(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

std::size_t count_messages(const platform::log::CaptureSink& sink, std::string_view text) {
  std::size_t n = 0;
  // Adds one for each message equal to the whole text; a message that merely contains it does not
  // count.
  for (const auto& m : sink.messages()) n += m == text;
  return n;
}

// The text starts at y = 10 inside the form, so a placement moved up by 700 puts it at 710.
const FixtureObject kHeader{10, "/Type /XObject /Subtype /Form /BBox [0 0 600 50] /Resources << /Font << /F1 4 0 R >> >>",
                            std::string("BT /F1 10 Tf 10 10 Td (Header) Tj ET")};

// Repairs recorded while reading the documents stay with this test.
class FormText : public ::testing::Test {
 protected:
  void TearDown() override { (void)take_thread_warnings(); }
};

// Pages 0 and 1 place the form identically, while page 2 sets a red fill first. One sink spans all
// three extractions, so the message count shows which of them interpreted the form again.
TEST_F(FormText, HeaderFormIsInterpretedOnceAndTakesTheColourOfItsPlacement) {
  auto doc = document({"q 1 0 0 1 0 700 cm /Fm1 Do Q", "q 1 0 0 1 0 700 cm /Fm1 Do Q",
                       "1 0 0 rg q 1 0 0 1 0 700 cm /Fm1 Do Q"},
                      "/Fm1 10 0 R", {kHeader});
  ASSERT_TRUE(doc);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  const auto first = spans_of(*doc, 0);
  const auto second = spans_of(*doc, 1);
  EXPECT_EQ(count_messages(sink, "Processing Form XObject: Fm1"), 1u);
  EXPECT_EQ(texts(first), (std::vector<std::string>{"Header"}));
  EXPECT_EQ(texts(second), texts(first));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_FLOAT_EQ(second[0].bbox.y, 710);
  // The spans of the second page still carry the form's own reference as their scope, though the
  // form was not interpreted for that page.
  EXPECT_EQ(second[0].mcid_scope, (McidScope{McidScope::Form{ObjectRef(10, 0)}}));
  const auto red = spans_of(*doc, 2);
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0].color, (Color{1, 0, 0}));
  // The count rises from 1 to 2: the result kept for the earlier fill colour is not used for the
  // red placement.
  EXPECT_EQ(count_messages(sink, "Processing Form XObject: Fm1"), 2u);
}

// The form uses F1 but has no /Resources, so the name can only come from the page that draws it.
// Its result therefore depends on the page, and the log shows one run for each.
TEST_F(FormText, FormWithoutResourcesRunsOnEveryPage) {
  const FixtureObject plain{10, "/Type /XObject /Subtype /Form /BBox [0 0 600 50]",
                            std::string("BT /F1 10 Tf 10 10 Td (Shared) Tj ET")};
  auto doc = document({"/Fm1 Do", "/Fm1 Do"}, "/Fm1 10 0 R", {plain});
  ASSERT_TRUE(doc);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_EQ(texts(spans_of(*doc, 0)), (std::vector<std::string>{"Shared"}));
  EXPECT_EQ(texts(spans_of(*doc, 1)), (std::vector<std::string>{"Shared"}));
  EXPECT_EQ(count_messages(sink, "Processing Form XObject: Fm1"), 2u);
}

TEST_F(FormText, SelfDrawingFormsStop) {
  const FixtureObject same{10, "/Type /XObject /Subtype /Form /Resources << /Font << /F1 4 0 R >> /XObject << /Me 10 0 R >> >>",
                           std::string("BT /F1 10 Tf 10 10 Td (Loop) Tj ET /Me Do")};
  auto doc = document({"/Me Do"}, "/Me 10 0 R", {same});
  ASSERT_TRUE(doc);
  EXPECT_EQ(texts(spans_of(*doc, 0)), (std::vector<std::string>{"Loop"}));

  // Every level multiplies the scale by 1.5, so the nested copies differ in size and place: font
  // sizes 15, 22.5, 33.75 and so on. The unscaled form above would repeat its text at the same
  // spot and gives a single span.
  const FixtureObject scaled{10,
                             "/Type /XObject /Subtype /Form /Matrix [1.5 0 0 1.5 0 0] /Resources << /Font << /F1 4 0 R >> "
                             "/XObject << /Me 10 0 R >> >>",
                             std::string("BT /F1 10 Tf 10 10 Td (Deep) Tj ET /Me Do")};
  auto deep = document({"/Me Do"}, "/Me 10 0 R", {scaled});
  ASSERT_TRUE(deep);
  (void)take_thread_warnings();
  auto spans = spans_of(*deep, 0);
  EXPECT_EQ(spans.size(), 10u);  // depths 0 to 9
  // The warnings were drained just before the extraction, so these belong to it alone. The whole
  // chain reports once, not once per level.
  const auto warnings = take_thread_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].category, WarningCategory::Layout);
}

TEST_F(FormText, The501stFormIsNotFollowed) {
  std::vector<FixtureObject> objects;
  std::string names, content = "BT /F1 10 Tf 50 750 Td (Page) Tj ET ";
  for (int i = 0; i < 501; ++i) {
    const auto id = static_cast<std::uint32_t>(1000 + i);
    // Each form writes its own text at its own x, f0 at 0 and f500 at 500, so the spans can be
    // told apart. Ids from 1000 stay clear of the page objects.
    objects.push_back({id, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                       fmt::format("BT /F1 10 Tf {} 100 Td (f{}) Tj ET", i, i)});
    names += fmt::format("/X{} {} 0 R ", i, id);
    content += fmt::format("/X{} Do ", i);
  }
  auto doc = document({content}, names, objects);
  ASSERT_TRUE(doc);
  (void)take_thread_warnings();
  const auto spans = spans_of(*doc, 0);
  std::size_t forms = 0;
  bool page_text = false;
  for (const auto& s : spans) {
    page_text = page_text || s.text == "Page";
    // Form texts begin with a small f, which the page's own "Page" does not, so the prefix
    // separates the two.
    forms += s.text.starts_with("f");
  }
  EXPECT_TRUE(page_text);
  EXPECT_LT(forms, 501u);
  EXPECT_EQ(take_thread_warnings().size(), 1u);
}

// Uses an extractor directly instead of spans_of, since forms_followed() has to be read after the
// run. Reaching the limit is not an error: the extraction still succeeds, and the count ends
// exactly at the limit.
TEST_F(FormText, ManyDistinctFormsStayWithinTheLimits) {
  std::vector<FixtureObject> objects;
  std::string names, content;
  for (int i = 0; i < 10000; ++i) {
    const auto id = static_cast<std::uint32_t>(1000 + i);
    objects.push_back({id, "/Type /XObject /Subtype /Form", std::string("BT /F1 1 Tf (x) Tj ET")});
    names += fmt::format("/X{} {} 0 R ", i, id);
    content += fmt::format("/X{} Do ", i);
  }
  auto doc = document({content}, names, objects);
  ASSERT_TRUE(doc);
  TextExtractor ex;
  ex.set_document(doc.get());
  ex.set_resources(*doc->get_page(0)->dict()->get("Resources"));
  ASSERT_TRUE(doc->load_page_fonts(0, ex));
  ASSERT_TRUE(extract_page_spans(ex, *doc->page_content_data(0)));
  EXPECT_EQ(ex.forms_followed(), kMaxFormsFollowed);
}

TEST_F(FormText, BoxClippingAndMatrices) {
  struct Case {
    const char* name;
    std::string form_entries;
    std::string media;
    std::vector<std::string> expected;
  };
  // Td moves relative to the start of the current line, so "Out" lands at y = 10 + 200 = 210,
  // outside a box that is 100 high. The expected lists name "Out" first where both texts survive.
  const std::string content = "BT /F1 10 Tf 10 10 Td (In) Tj 0 200 Td (Out) Tj ET";
  // In the last case the matrix turns the 100 by 220 box into 200 by 440 and moves "Out" to y =
  // 420. It is kept only if box and text are scaled alike; against the unscaled height of 220 it
  // would be lost.
  const std::vector<Case> cases = {
      {"text outside the box goes", "/BBox [0 0 100 100]", "[0 0 612 792]", {"In"}},
      {"a box of most of the page keeps it", "/BBox [0 0 600 780]", "[0 0 612 792]", {"Out", "In"}},
      {"a non-number in the box disables clipping", "/BBox [0 0 /W 100]", "[0 0 612 792]", {"Out", "In"}},
      {"the matrix scales the box", "/BBox [0 0 100 220] /Matrix [2 0 0 2]", "[0 0 612 792]", {"Out", "In"}},
  };
  for (const Case& c : cases) {
    const FixtureObject form{10, "/Type /XObject /Subtype /Form " + c.form_entries + " /Resources << /Font << /F1 4 0 R >> >>",
                             content};
    auto doc = document({"/Fm1 Do"}, "/Fm1 10 0 R", {form}, c.media);
    ASSERT_TRUE(doc);
    EXPECT_EQ(texts(spans_of(*doc, 0)), c.expected) << c.name;
  }
  // The four-element matrix reads as 2 0 0 2 0 0.
  const FixtureObject doubled{10, "/Type /XObject /Subtype /Form /Matrix [2 0 0 2]",
                              std::string("BT /F1 10 Tf 10 10 Td (Big) Tj ET")};
  auto doc = document({"/Fm1 Do"}, "/Fm1 10 0 R", {doubled});
  const auto spans = spans_of(*doc, 0);
  ASSERT_EQ(spans.size(), 1u);
  // Both the offset of 10 and the font size of 10 are doubled. The form has no /BBox, so clipping
  // plays no part here.
  EXPECT_FLOAT_EQ(spans[0].bbox.x, 20);
  EXPECT_FLOAT_EQ(spans[0].font_size, 20);
}

// The two forms are skipped for different reasons. Fm1 has a font in its resources but only draws
// a rectangle; Fm2 shows text but its resources hold neither fonts nor XObjects.
TEST_F(FormText, TextFreeFormsAreSkippedOnceAndThenSilently) {
  const FixtureObject drawing{10, "/Type /XObject /Subtype /Form /Resources << /Font << /F1 4 0 R >> >>",
                              std::string("0 0 10 10 re f")};
  const FixtureObject colours{11, "/Type /XObject /Subtype /Form /Resources << /ColorSpace << >> >>",
                              std::string("BT /F1 10 Tf (x) Tj ET")};
  auto doc = document({"/Fm1 Do /Fm2 Do", "/Fm1 Do /Fm2 Do"}, "/Fm1 10 0 R /Fm2 11 0 R", {drawing, colours});
  ASSERT_TRUE(doc);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  EXPECT_TRUE(spans_of(*doc, 0).empty());
  EXPECT_TRUE(spans_of(*doc, 1).empty());
  // Both pages draw both forms, yet each message appears once, so the second page skips them
  // without logging. The 14 bytes are the length of the drawing's content stream.
  EXPECT_EQ(count_messages(sink, "Skipping text-free Form XObject 'Fm1' (14 bytes)"), 1u);
  EXPECT_EQ(count_messages(sink, "Skipping Form XObject 'Fm2': no Font/XObject in Resources"), 1u);
}

TEST_F(FormText, ImagesAreNotLoadedAsForms) {
  const FixtureObject image{10, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                            std::string("\xff", 1)};
  auto doc = document({"BT /F1 10 Tf 10 10 Td (Text) Tj ET /Im1 Do"}, "/Im1 10 0 R", {image});
  ASSERT_TRUE(doc);
  // Asked before any extraction, so the answer does not rest on the page having been read.
  EXPECT_FALSE(doc->is_form_xobject(ObjectRef(10, 0)));
  EXPECT_EQ(texts(spans_of(*doc, 0)), (std::vector<std::string>{"Text"}));
}

}  // namespace
}  // namespace pdf_kolim
