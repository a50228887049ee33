// Annotation text and appearance streams over generated pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_dict_builder.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/page_predicates.h"

namespace pdf_kolim {
namespace {

using testing::FixtureObject;
using testing::PdfFixtureBuilder;

// A one-page document: page 3 with `annots` as its /Annots value, font 4,
// and `objects` from id 10.
std::unique_ptr<PdfDocument> page_with(const std::string& annots, const std::vector<FixtureObject>& objects) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + annots + " >>");
  b.object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Ids 1 to 4 are taken by the fixed objects. /Size has to be one above the highest id in use, so
  // objects 10 and 20 give 21.
  std::uint32_t size = 5;
  for (const FixtureObject& o : objects) {
    // With a stream, `body` holds the dictionary entries without their << >>, as in
    // kBoxAppearance; without one it is the whole object text.
    if (o.stream) b.stream_object(o.id, o.body, *o.stream);
    else b.object(o.id, o.body);
    size = std::max(size, o.id + 1);
  }
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", size)));
  auto doc = PdfDocument::from_bytes(b.take());
  // A document that does not open is recorded as a failure here and returned as null, so callers
  // must check before using it.
  EXPECT_TRUE(doc);
  return doc ? std::move(*doc) : nullptr;
}

// Its /F1 refers to object 4, the Helvetica that page_with writes, so it works only on pages built
// there.
const FixtureObject kBoxAppearance{20, "/Resources << /Font << /F1 4 0 R >> >> /BBox [0 0 100 20]",
                                   std::string("BT /F1 10 Tf 2 5 Td (Box) Tj ET")};

// The buffer is taken by value: a test passes in text that stands before the annotations and gets
// back the joined result. The text returned for a missing document equals none of the expected
// values, so such a case fails by name.
std::string annotation_text(const std::string& annots, const std::vector<FixtureObject>& objects,
                            std::string buffer = {}) {
  auto doc = page_with(annots, objects);
  if (!doc) return "<no document>";
  doc->append_annotation_text(0, buffer);
  return buffer;
}

TEST(AnnotationText, Cases) {
  // The spaces around the word are there to be trimmed: the expected text is "Note".
  const FixtureObject free_text{10, "<< /Type /Annot /Subtype /FreeText /Contents (  Note  ) >>", std::nullopt};
  // For a square the text comes from its appearance stream, object 20, and its /Contents must not
  // show up in the result.
  const FixtureObject square{11, "<< /Type /Annot /Subtype /Square /Contents (ignored) /AP << /N 20 0 R >> >>",
                             std::nullopt};
  struct Case {
    const char* name;
    std::string annots;
    std::vector<FixtureObject> objects;
    std::string expected;
  };
  // /F is a bit set: 2 hides the annotation, 32 keeps it from view, and 4 concerns printing and so
  // leaves the text in. A widget gives nothing even with a drawn appearance, and a dictionary
  // written straight into the array is passed over, as the entries have to be references. A pop-up
  // takes its parent's /Contents unless that is blank, then its own. In the last row FEFF marks
  // UTF-16 and 00C4 is the one character.
  const std::vector<Case> cases = {
      {"free text and a drawn square", "[10 0 R 11 0 R]", {free_text, square, kBoxAppearance}, "Note\nBox"},
      {"hidden", "[10 0 R]", {{10, "<< /Subtype /FreeText /F 2 /Contents (x) >>", std::nullopt}}, ""},
      {"no view", "[10 0 R]", {{10, "<< /Subtype /FreeText /F 32 /Contents (x) >>", std::nullopt}}, ""},
      {"print flag shows", "[10 0 R]", {{10, "<< /Subtype /FreeText /F 4 /Contents (x) >>", std::nullopt}}, "x"},
      {"widget with a drawn appearance",
       "[10 0 R]",
       {{10, "<< /Subtype /Widget /Contents (x) /AP << /N 20 0 R >> >>", std::nullopt}, kBoxAppearance},
       ""},
      {"sticky note without appearance", "[10 0 R]", {{10, "<< /Subtype /Text /Contents (note) >>", std::nullopt}},
       ""},
      {"direct dictionary", "[<< /Subtype /FreeText /Contents (x) >>]", {}, ""},
      {"subtype in capitals", "[10 0 R]", {{10, "<< /Subtype /FREETEXT /Contents (Loud) >>", std::nullopt}}, "Loud"},
      {"pop-up takes its parent's text",
       "[10 0 R]",
       {{10, "<< /Subtype /Popup /Parent 12 0 R /Contents (own) >>", std::nullopt},
        {12, "<< /Subtype /Text /Contents (parent) >>", std::nullopt}},
       "parent"},
      {"pop-up with a blank parent",
       "[10 0 R]",
       {{10, "<< /Subtype /Popup /Parent 12 0 R /Contents (own) >>", std::nullopt},
        {12, "<< /Subtype /Text /Contents (   ) >>", std::nullopt}},
       "own"},
      {"appearance without BT or Do",
       "[11 0 R]",
       {square, {20, "/Resources << >> /BBox [0 0 1 1]", std::string("0 0 1 1 re f")}},
       ""},
      {"appearance without resources",
       "[11 0 R]",
       {square, {20, "/BBox [0 0 1 1]", std::string("BT (Box) Tj ET")}},
       ""},
      {"UTF-16 contents", "[10 0 R]",
       {{10, "<< /Subtype /Stamp /Contents <FEFF00C4> >>", std::nullopt}}, "\u00C4"},
  };
  for (const Case& c : cases) EXPECT_EQ(annotation_text(c.annots, c.objects), c.expected) << c.name;
}

// A line break goes between old and new text only if the buffer does not already end in one, and
// nothing is added when there is no annotation text. An /Annots value that is no array, here 5,
// counts as no annotations.
TEST(AnnotationText, BufferJoining) {
  const std::vector<FixtureObject> one{{10, "<< /Subtype /FreeText /Contents (Note) >>", std::nullopt}};
  EXPECT_EQ(annotation_text("[10 0 R]", one, "page text"), "page text\nNote");
  EXPECT_EQ(annotation_text("[10 0 R]", one, "page text\n"), "page text\nNote");
  EXPECT_EQ(annotation_text("[]", one, "page text"), "page text");
  EXPECT_EQ(annotation_text("5", one, "page text"), "page text");
}

// Despite its name the function answers true for BT as well as Do. Either must stand as a word: a
// bracket before it is a boundary, while a letter on either side, as in "BTX", "/Dog" and "xDo",
// makes it part of another word. A single byte is too short to match.
TEST(AnnotationText, OperatorTest) {
  EXPECT_TRUE(content_has_do_operator("BT"));
  EXPECT_TRUE(content_has_do_operator("q /Im1 Do Q"));
  EXPECT_TRUE(content_has_do_operator("[(a)]BT"));
  EXPECT_FALSE(content_has_do_operator("BTX"));
  EXPECT_FALSE(content_has_do_operator("/Dog"));
  EXPECT_FALSE(content_has_do_operator("xDo"));
  EXPECT_FALSE(content_has_do_operator("B"));
}

}  // namespace
}  // namespace pdf_kolim
