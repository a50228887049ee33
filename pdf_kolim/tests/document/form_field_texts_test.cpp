// Texts that form-field widgets show, as spans, on generated pages and on
// a real form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "annotation_page_pdf.h"
#include "pdf_kolim/form_fields.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {
namespace {

using testing::AnnotationPagePdf;

// The default sequence is the one expected for the first entry of /Annots, so a table row names it
// only when the widget stands later in the array.
struct Shown {
  std::string text;
  float font_size;
  std::uint64_t sequence = 1'000'000;
};

// A document that does not open also gives an empty list, so a row that expects nothing cannot
// tell that apart from a field without text.
std::vector<Shown> shown(const AnnotationPagePdf& file) {
  auto doc = file.open();
  if (!doc) return {};
  std::vector<Shown> out;
  for (const TextSpan& s : doc->form_field_texts(0, std::nullopt)) out.push_back({s.text, s.font_size, s.sequence});
  return out;
}

// One widget (object 10) at [100 700 300 720] with the given entries.
AnnotationPagePdf widget(const std::string& entries, std::vector<std::pair<std::uint32_t, std::string>> more = {}) {
  AnnotationPagePdf f;
  f.annots = "[10 0 R]";
  f.objects = std::move(more);
  // The widget takes number 10, so `more` has to use other numbers.
  f.objects.emplace_back(10, "<< /Type /Annot /Subtype /Widget /Rect [100 700 300 720] " + entries + " >>");
  return f;
}

// A chain of `levels` parents from object 11 on; only the last holds the field.
AnnotationPagePdf parent_chain(int levels) {
  std::vector<std::pair<std::uint32_t, std::string>> parents;
  for (int i = 0; i < levels; ++i) {
    const auto id = static_cast<std::uint32_t>(11 + i);
    // With 3 levels, 11 points to 12, 12 points to 13, and 13 alone carries the type and value.
    // With 1 level, object 11 is already the last.
    parents.emplace_back(id, i + 1 == levels ? "<< /FT /Tx /V (Deep) >>" : fmt::format("<< /Parent {} 0 R >>", id + 1));
  }
  return widget("/Parent 11 0 R", std::move(parents));
}

TEST(FormFieldTexts, DisplayTextTable) {
  // The widget written straight into the array yields no span but still uses up a place, so the
  // referenced one after it gets 1,000,001.
  AnnotationPagePdf direct_first = widget("/FT /Tx /V (Second)");
  direct_first.annots = "[<< /Subtype /Widget /FT /Tx /V (First) /Rect [0 0 50 50] >> 10 0 R]";
  // The widget has no /DA of its own, so the size 9 has to come from the form dictionary in the
  // catalog.
  AnnotationPagePdf acroform = widget("/FT /Tx /V (Form)");
  acroform.catalog_entries = "/AcroForm << /DA (/Helv 9 Tf 0 g) >>";
  // The appearance draws at size 12, yet the row using it expects 14: the text is taken from the
  // appearance, the size is not.
  const std::string drawn =
      "stream:/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /F1 5 0 R >> >>\n"
      "BT /F1 12 Tf 2 5 Td (Drawn) Tj ET";
  struct Case {
    const char* name;
    AnnotationPagePdf file;
    std::vector<Shown> expected;
  };
  // The box is 20 high. Without /DA the size is 14, a /DA size of 0 gives 10, and another /DA size
  // is used as given. The password row expects eight asterisks for a six-letter value, so the mask
  // does not give away the length. Ten parent levels are still searched and eleven are not, which
  // pins the limit from both sides.
  const Case cases[] = {
      {"text field without /DA", widget("/FT /Tx /V (Hello)"), {{"Hello", 14}}},
      {"/DA size", widget("/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g)"), {{"Hello", 12}}},
      {"/DA size 0", widget("/FT /Tx /V (Hello) /DA (/Helv 0 Tf 0 g)"), {{"Hello", 10}}},
      {"/DA from /AcroForm", acroform, {{"Form", 9}}},
      {"password", widget("/FT /Tx /Ff 8192 /V (secret)"), {{"********", 14}}},
      {"UTF-16 value", widget("/FT /Tx /V <FEFF00480069>"), {{"Hi", 14}}},
      {"real value", widget("/FT /Tx /V 0.00001"), {{"0.00001", 14}}},
      {"integral real", widget("/FT /Tx /V 3.0"), {{"3", 14}}},
      {"check box on", widget("/FT /Btn /V /Yes"), {{"[x]", 14}}},
      {"check box off", widget("/FT /Btn /V /Off"), {}},
      {"check box OFF", widget("/FT /Btn /V /OFF"), {}},
      {"check box unset", widget("/FT /Btn"), {}},
      {"push button caption", widget("/FT /Btn /Ff 65536 /MK << /CA ( Submit ) >>"), {{"Submit", 14}}},
      {"multi-select list", widget("/FT /Ch /V [(A) 7 (B)]"), {{"A, 7, B", 14}}},
      {"signature", widget("/FT /Sig /V (sig)"), {}},
      {"untyped value", widget("/V ( loose )"), {{"loose", 14}}},
      {"hidden", widget("/FT /Tx /V (Hello) /F 2"), {}},
      {"appearance when no value", widget("/FT /Tx /AP << /N 11 0 R >>", {{11, drawn}}), {{"Drawn", 14}}},
      {"inherited type and value", parent_chain(1), {{"Deep", 14}}},
      {"ten parent levels", parent_chain(10), {{"Deep", 14}}},
      {"eleven parent levels", parent_chain(11), {}},
      {"direct entry counts for the sequence", direct_first, {{"Second", 14, 1'000'001}}},
  };
  for (const Case& c : cases) {
    const std::vector<Shown> got = shown(c.file);
    // The sizes must match before the loop, because it indexes `expected` with positions taken
    // from `got`.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text) << c.name;
      EXPECT_FLOAT_EQ(got[i].font_size, c.expected[i].font_size) << c.name;
      EXPECT_EQ(got[i].sequence, c.expected[i].sequence) << c.name;
    }
  }
}

TEST(FormFieldTexts, WidgetBoxes) {
  // The boxes are, in turn, too narrow, one number short, and holding a string where a number
  // belongs. None of them yields a span.
  for (const char* rect : {"[0 0 0.05 10]", "[0 0 100]", "[0 0 (x) 10]"}) {
    AnnotationPagePdf f;
    f.annots = "[10 0 R]";
    f.objects = {{10, fmt::format("<< /Subtype /Widget /FT /Tx /V (x) /Rect {} >>", rect)}};
    EXPECT_TRUE(shown(f).empty()) << rect;
  }
  // Corners in either order; a long value cut to what the box can show.
  AnnotationPagePdf f;
  f.annots = "[10 0 R]";
  // The lower-case subtype is accepted too, and the rectangle is reached through a reference to
  // object 11.
  f.objects = {{10, fmt::format("<< /Subtype /widget /FT /Tx /V ({}) /Rect 11 0 R >>", std::string(100, 'a'))},
               {11, "[30 40 20 30]"}};
  auto doc = f.open();
  ASSERT_TRUE(doc);
  auto spans = doc->form_field_texts(0, std::nullopt);
  ASSERT_EQ(spans.size(), 1u);
  // The area of 100 adds 1.75, rounded down to 1, so 65 of the 100 letters remain.
  EXPECT_EQ(spans[0].text, std::string(65, 'a'));  // 64 + floor(10 x 10 x 0.0175)
  // The corners (30, 40) and (20, 30) are put in order first: the origin is the smaller of each
  // pair and the sides are 30 - 20 and 40 - 30.
  EXPECT_EQ(spans[0].bbox, (Rect{20, 30, 10, 10}));
  // Without /DA the size follows the box height: 10 gives 7 here, as 20 gives 14 in the table
  // above.
  EXPECT_FLOAT_EQ(spans[0].font_size, 7);
  EXPECT_EQ(spans[0].font_weight, FontWeight::Normal);
  EXPECT_TRUE(spans[0].font_name.empty());

  // Turned into the upright frame of a page read a quarter turn round.
  auto hello = widget("/FT /Tx /V (Hello)").open();
  ASSERT_TRUE(hello);
  auto turned = hello->form_field_texts(0, RotatedFrame{0, 0, 612, 792, 90});
  ASSERT_EQ(turned.size(), 1u);
  // The corner (100, 700) moves to (700, 612 - 100), which is (700, 512). Width and height are not
  // swapped, as the text runs along the turned axis.
  EXPECT_EQ(turned[0].bbox, (Rect{700, 512, 200, 20}));
}

TEST(FormFieldTexts, UnreadablePagesGiveNothing) {
  AnnotationPagePdf f;
  f.annots = "/NotAnArray";
  auto doc = f.open();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->form_field_texts(0, std::nullopt).empty());
  // A page index that cannot be read gives an empty list too, with no error to handle.
  EXPECT_TRUE(doc->form_field_texts(7, std::nullopt).empty());
  // Object 10 is a plain number and object 99 is not defined; neither stops the widget between
  // them from being read. Its sequence is 1,000,001 because the unusable first entry is counted as
  // well.
  f.annots = "[10 0 R 11 0 R 99 0 R]";
  f.objects = {{10, "42"}, {11, "<< /Subtype /Widget /FT /Tx /V (ok) /Rect [0 0 10 10] >>"}};
  auto partly = f.open();
  ASSERT_TRUE(partly);
  auto spans = partly->form_field_texts(0, std::nullopt);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].sequence, 1'000'001u);
}

TEST(FormValueText, Kinds) {
  EXPECT_EQ(form_value_text(nullptr), std::nullopt);
  // The function gets no document to look objects up in, so a reference has to be resolved by the
  // caller and otherwise gives no text.
  const Object ref = Object::reference(3, 0);
  EXPECT_EQ(form_value_text(&ref), std::nullopt);
  // Reals are written without an exponent or a trailing ".0", so 1e20 shows all its digits. The
  // single byte E9 comes out as the two UTF-8 bytes of the same letter.
  for (auto [value, text] : std::vector<std::pair<Object, std::string>>{
           {Object::integer(-12), "-12"}, {Object::real(2.0), "2"}, {Object::real(0.25), "0.25"},
           {Object::real(1e20), "100000000000000000000"}, {Object::name("Yes"), "Yes"},
           {Object::string("caf\xE9"), "caf\xC3\xA9"}}) {
    EXPECT_EQ(form_value_text(&value), text);
  }
  // Text of nothing but spaces counts as no text at all, whereas trimming takes spaces from the
  // ends and keeps the inner one.
  EXPECT_EQ(clamped_field_text("   ", 10, 10), std::nullopt);
  EXPECT_EQ(trimmed_text(" a b "), "a b");
}

TEST(FormFieldTexts, RealForm) {
  const auto path = std::filesystem::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf" / "012-libreoffice-form_libreoffice-form.pdf";
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto doc = testing::open_bytes(bytes.str());
  ASSERT_TRUE(doc);
  std::vector<std::string> texts;
  // The values are searched for below instead of compared as a list, so other fields on the form
  // and their order do not matter.
  for (const TextSpan& s : doc->form_field_texts(0, std::nullopt)) texts.push_back(s.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Alice"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Bob"), texts.end());
  // The page's plain text carries the field values after its own text.
  auto text = doc->extract_text_default(0);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Example for a Form"), std::string::npos) << *text;
  EXPECT_NE(text->find("Alice"), std::string::npos) << *text;
  EXPECT_NE(text->find("Bob"), std::string::npos) << *text;
}

TEST(FormFieldTexts, PageTextShowsPasswordsMasked) {
  // Page text is a second way for a field value to get out, so the mask has to hold there as well
  // as in the spans.
  auto doc = widget("/FT /Tx /Ff 8192 /V (hunter2)").open();
  ASSERT_TRUE(doc);
  auto text = doc->extract_text_default(0);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("********"), std::string::npos) << *text;
  // Finding the mask is not enough: the value itself must be absent from the whole page text.
  EXPECT_EQ(text->find("hunter2"), std::string::npos) << *text;
}

}  // namespace
}  // namespace pdf_kolim
