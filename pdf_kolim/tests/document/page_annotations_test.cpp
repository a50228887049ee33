// Annotation records of generated pages and real files: fields of the
// wrong kind stay empty, unreadable entries drop out, destinations and
// actions of links, form-field values of widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "annotation_page_pdf.h"
#include "pdf_kolim/annotations.h"

namespace pdf_kolim {
namespace {

using testing::AnnotationPagePdf;

// The record of one annotation (object 10) with the given dictionary body
// and further objects from 11 on.
std::optional<PageAnnotation> one(const std::string& body, std::vector<std::pair<std::uint32_t, std::string>> more = {}) {
  // Object 10 is the sole entry of the page's /Annots, so the further objects must not use that
  // number.
  AnnotationPagePdf f;
  f.annots = "[10 0 R]";
  f.objects = std::move(more);
  f.objects.emplace_back(10, body);
  auto doc = f.open();
  if (!doc) return std::nullopt;
  auto list = doc->get_annotations(0);
  if (!list) {
    // The ASSERT macros need a function that returns void, so the failure is recorded here and the
    // caller gets an empty result, on which its own ASSERT_TRUE stops the test.
    ADD_FAILURE() << list.error().display();
    return std::nullopt;
  }
  // An annotation that was dropped from the list also ends as an empty result.
  if (list->size() != 1) return std::nullopt;
  return std::move(list->front());
}

Destination explicit_dest(std::uint32_t page, std::string fit, std::vector<float> params = {}) {
  return Destination{Destination::Explicit{page, std::move(fit), std::move(params)}};
}

TEST(PageAnnotations, PageLevel) {
  AnnotationPagePdf f;
  // With annots left at its default the page has an empty list, whereas an index past the last
  // page is an error.
  auto none = f.open();
  ASSERT_TRUE(none);
  ASSERT_TRUE(none->get_annotations(0));
  EXPECT_TRUE(none->get_annotations(0)->empty());
  EXPECT_FALSE(none->get_annotations(1));  // past the last page

  // A name where the array belongs gives an empty list, not an error.
  f.annots = "/Annots";
  auto name = f.open();
  ASSERT_TRUE(name && name->get_annotations(0));
  EXPECT_TRUE(name->get_annotations(0)->empty());

  // A direct dictionary is skipped; an Integer annotation object drops out.
  f.annots = "[12 0 R << /Subtype /Link >> 13 0 R 14 0 R]";
  f.objects = {{12, "<< /Subtype /Square >>"}, {13, "42"}, {14, "<< /Subtype /Text >>"}};
  auto mixed = f.open();
  ASSERT_TRUE(mixed);
  auto list = mixed->get_annotations(0);
  ASSERT_TRUE(list);
  // Four entries leave two records, objects 12 and 14, in the order of the array.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].subtype, AnnotationSubtype::Square);
  EXPECT_EQ((*list)[1].subtype, AnnotationSubtype::Text);
  // Read on its own, object 13 reports the error that the page's list passes over in silence.
  auto bad = mixed->read_annotation(ObjectRef{13, 0});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "Invalid PDF: Annotation is not a dictionary");
}

TEST(PageAnnotations, CommonFields) {
  auto a = one("<< /Type /Annot /Subtype /3D /Rect [10 (x) 100 50] /C [1 /x 0.5] /Border [0 0 2 [3 1]] /F 4 "
               "/CA 0.5 /Contents <FEFF00480069> /T (Ann) /Subj (S) /M (D:2024) /IC [] >>");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->annotation_type, "Annot");
  EXPECT_EQ(a->subtype, AnnotationSubtype::ThreeD);
  EXPECT_EQ(annotation_subtype_text(a->subtype), "ThreeD");
  // The string (x) counts as 0, so the other coordinates keep their places.
  EXPECT_EQ(a->rect, (std::array<double, 4>{10, 0, 100, 50}));
  // Colours work differently from /Rect: the name /x is left out and the array shrinks from three
  // entries to two.
  EXPECT_EQ(a->color, (std::vector<double>{1, 0.5}));
  // The dash array in fourth place is ignored.
  EXPECT_EQ(a->border, (std::array<double, 3>{0, 0, 2}));
  EXPECT_EQ(a->flags, 4u);
  EXPECT_EQ(a->opacity, 0.5);
  EXPECT_EQ(a->contents, "Hi");  // UTF-16 with its byte-order mark
  EXPECT_EQ(a->author, "Ann");
  EXPECT_EQ(a->subject, "S");
  EXPECT_EQ(a->modification_date, "D:2024");
  // An empty /IC array reads as no colour at all.
  EXPECT_FALSE(a->interior_color);
  // The record keeps the whole dictionary, with its 12 keys from /Type to /IC, whether or not a
  // key also fills a field.
  EXPECT_EQ(a->dictionary.size(), 12u);

  struct Case {
    const char* body;
    std::function<bool(const PageAnnotation&)> holds;
  };
  // Rules behind the expected values: subtype names are case-sensitive, but an unknown one keeps
  // its name; /Rect needs exactly four numbers and its corners are not reordered; /F must be an
  // integer, so 4.0 leaves 0; /Contents given by reference stays empty even though object 11 is a
  // string. Quad points are taken in groups of eight, so 12 numbers give one quad and the last
  // four are dropped. A Square gets no quad points, destination or action even when its dictionary
  // has the keys.
  const Case cases[] = {
      {"<< /Subtype /link >>", [](auto& r) { return r.subtype == AnnotationSubtype::Unknown && r.subtype_name == "link"; }},
      {"<< >>", [](auto& r) { return r.annotation_type == "Unknown" && !r.subtype_name && r.flags == 0; }},
      {"<< /Rect [0 0 100] >>", [](auto& r) { return !r.rect; }},
      {"<< /Rect [0 0 100 50 7] >>", [](auto& r) { return !r.rect; }},
      {"<< /Rect [100 50 10 0] >>", [](auto& r) { return r.rect == std::array<double, 4>{100, 50, 10, 0}; }},
      {"<< /C [/Red] >>", [](auto& r) { return !r.color; }},
      {"<< /Border [0 0] >>", [](auto& r) { return !r.border; }},
      {"<< /F 4.0 >>", [](auto& r) { return r.flags == 0; }},
      {"<< /Contents 11 0 R >>", [](auto& r) { return !r.contents; }},
      {"<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] >>",
       [](auto& r) { return r.quad_points && r.quad_points->size() == 1 && (*r.quad_points)[0][7] == 8; }},
      {"<< /Subtype /Square /QuadPoints [1 2 3 4 5 6 7 8] /Dest [3 0 R] /A << /S /URI /URI (x) >> >>",
       [](auto& r) { return !r.quad_points && !r.destination && !r.action; }},
  };
  for (const Case& c : cases) {
    auto r = one(c.body, {{11, "(text)"}});
    ASSERT_TRUE(r) << c.body;
    EXPECT_TRUE(c.holds(*r)) << c.body;
  }
}

TEST(PageAnnotations, LinkTargets) {
  struct Case {
    const char* entries;
    std::optional<Destination> destination;
    std::optional<LinkAction> action;
  };
  // The page of a destination is the object number of a reference (5 0 R gives 5) or the integer
  // as written; [null] gives page 0, and an absent fit name becomes Fit. A null parameter is
  // dropped, so /XYZ null 700 0 yields {700, 0} and no longer tells which value was null. A GoTo
  // without a readable destination is no action, while a GoToR needs its file but may lack the
  // destination. Kinds without a form of their own keep their /S name in Other.
  const Case cases[] = {
      {"/Dest [5 0 R /XYZ null 700 0]", explicit_dest(5, "XYZ", {700, 0}), std::nullopt},
      {"/Dest [3 0 R]", explicit_dest(3, "Fit"), std::nullopt},
      {"/Dest [7 /FitH 20]", explicit_dest(7, "FitH", {20}), std::nullopt},
      {"/Dest []", std::nullopt, std::nullopt},
      {"/Dest (chap1)", Destination{Destination::Named{"chap1"}}, std::nullopt},
      {"/Dest 11 0 R", explicit_dest(0, "Fit"), std::nullopt},
      {"/Dest 12 0 R", std::nullopt, std::nullopt},  // 12 and 13 name each other
      {"/Dest 14 0 R", std::nullopt, std::nullopt},  // a chain of 40 references
      {"/A << /S /URI /URI (docs/a b.html) >>", std::nullopt, LinkAction{LinkAction::Uri{"docs/a b.html"}}},
      {"/A << /S /URI >>", std::nullopt, std::nullopt},
      {"/A << /S /Launch /F (x.exe) >>", std::nullopt, LinkAction{LinkAction::Other{"Launch"}}},
      {"/A << /S /GoTo /D (chap1) >>", std::nullopt,
       LinkAction{LinkAction::GoTo{Destination{Destination::Named{"chap1"}}}}},
      {"/A << /S /GoTo /D 12 0 R >>", std::nullopt, std::nullopt},
      {"/A << /S /GoToR /F << /F (other.pdf) >> /D [0 /Fit] >>", std::nullopt,
       LinkAction{LinkAction::GoToR{"other.pdf", explicit_dest(0, "Fit")}}},
      {"/A << /S /GoToR /F (other.pdf) /D << /D [0 /Fit] >> >>", std::nullopt,
       LinkAction{LinkAction::GoToR{"other.pdf", std::nullopt}}},
      {"/A << /S /GoToR >>", std::nullopt, std::nullopt},
      {"/A 60 0 R", std::nullopt, LinkAction{LinkAction::Uri{"https://example.com/a b"}}},
      {"/A (not an action)", std::nullopt, std::nullopt},
      {"/Dest [1 0 R /Fit] /A << /S /Named /N /NextPage >>", explicit_dest(1, "Fit"),
       LinkAction{LinkAction::Other{"Named"}}},
  };
  std::vector<std::pair<std::uint32_t, std::string>> objects = {
      {11, "[null]"}, {12, "13 0 R"}, {13, "12 0 R"}, {60, "<< /S /URI /URI (https://example.com/a b) >>"}};
  // Objects 14 to 52 each refer to the next one and 53 holds the array. Counting the reference in
  // /Dest itself, 40 steps lead to it, more than are followed.
  for (std::uint32_t i = 0; i < 40; ++i) objects.emplace_back(14 + i, i + 1 < 40 ? fmt::format("{} 0 R", 15 + i) : "[2 0 R]");
  for (const Case& c : cases) {
    auto r = one(fmt::format("<< /Subtype /Link /Rect [0 0 10 10] {} >>", c.entries), objects);
    ASSERT_TRUE(r) << c.entries;
    EXPECT_EQ(r->destination, c.destination) << c.entries;
    EXPECT_EQ(r->action, c.action) << c.entries;
  }
}

TEST(PageAnnotations, DestinationErrors) {
  AnnotationPagePdf f;
  f.objects = {{11, "12 0 R"}, {12, "11 0 R"}};
  auto doc = f.open();
  ASSERT_TRUE(doc);
  // A loop of references, an empty array, an empty dictionary, a default-built object and an
  // integer share one error text. In an annotation record the same faults just leave the field
  // empty.
  for (const Object& bad : {Object::reference(11, 0), Object(Array{}), Object(Dictionary{}), Object(), Object(3)}) {
    auto d = doc->read_destination(bad);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().display(), "Invalid PDF: Invalid destination format");
  }
  EXPECT_EQ(doc->read_link_action(Object(Dictionary{})).error().display(), "Invalid PDF: Action missing /S field");
  EXPECT_EQ(doc->read_link_action(Object(3)).error().display(), "Invalid PDF: Action is not a dictionary");
}

TEST(PageAnnotations, WidgetFields) {
  struct Case {
    std::string body;
    std::optional<WidgetFieldKind> kind;
    std::optional<std::string> value;
  };
  using K = WidgetFieldKind;
  // For buttons the expected kinds fix the precedence: 32768 alone gives a radio button, 65536 a
  // push button, and 98304, the sum of both, a push button again. A checkbox is on when /AS is a
  // name other than Off. Choice options take the first string of a pair, plain strings and names,
  // and skip the integer 7. An unknown /FT leaves the kind empty but still yields the value, and a
  // /Parent that is a direct dictionary is not followed.
  const Case cases[] = {
      {"/Parent 11 0 R", K{K::Text{}}, "Hello"},
      {"/FT /Tx /V 3.0", K{K::Text{}}, "3"},
      {"/FT /Tx /V [(a)]", K{K::Text{}}, std::nullopt},
      {"/FT /Btn /Ff 32768", K{K::RadioButton{}}, std::nullopt},
      {"/FT /Btn /Ff 65536 /AS /On", K{K::PushButton{"On"}}, std::nullopt},
      {"/FT /Btn /Ff 98304", K{K::PushButton{}}, std::nullopt},
      {"/FT /Btn /AS /Off", K{K::Checkbox{false}}, std::nullopt},
      {"/FT /Btn /AS /Yes", K{K::Checkbox{true}}, std::nullopt},
      {"/FT /Btn", K{K::Checkbox{false}}, std::nullopt},
      {"/FT /Ch /Opt [[(e1) (Display 1)] (e2) /e3 7] /V (e2)", K{K::Choice{{"e1", "e2", "e3"}, "e2"}}, "e2"},
      {"/FT /Sig", K{K::Signature{}}, std::nullopt},
      {"/FT /Xx /V (v)", std::nullopt, "v"},
      {"/Parent 12 0 R", std::nullopt, std::nullopt},  // the field sits 11 levels up
      {"/Parent << /FT /Tx /V (direct) >>", std::nullopt, std::nullopt},
  };
  std::vector<std::pair<std::uint32_t, std::string>> objects = {{11, "<< /FT /Tx /V (Hello) /T (parent) >>"}};
  // Objects 12 to 22 form the chain and 22 alone has /FT and /V. From parent 12 it is level 11 and
  // out of reach; from parent 13 it is level 10 and still found.
  for (std::uint32_t i = 0; i < 11; ++i)
    objects.emplace_back(12 + i, i + 1 < 11 ? fmt::format("<< /Parent {} 0 R >>", 13 + i) : "<< /FT /Tx /V (far) >>");
  for (const Case& c : cases) {
    auto r = one("<< /Subtype /Widget /Rect [0 0 10 10] " + c.body + " >>", objects);
    ASSERT_TRUE(r) << c.body;
    EXPECT_EQ(r->field_kind, c.kind) << c.body;
    EXPECT_EQ(r->field_value, c.value) << c.body;
    EXPECT_FALSE(r->field_name) << c.body;  // /T is never inherited
  }
  auto ten = one("<< /Subtype /Widget /Parent 13 0 R >>", objects);  // 10 levels up
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->field_value, "far");
}

std::unique_ptr<PdfDocument> fixture(const char* name) {
  // Binary mode keeps the bytes unchanged, and with them the byte offsets that the cross-reference
  // data relies on.
  std::ifstream in(std::filesystem::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf" / name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return testing::open_bytes(bytes.str());
}

TEST(PageAnnotations, RealFiles) {
  auto link = fixture("016-libre-office-link_libre-office-link.pdf");
  ASSERT_TRUE(link);
  auto list = link->get_annotations(0);
  ASSERT_TRUE(list);
  std::vector<std::string> uris;
  for (const PageAnnotation& a : *list)
    if (a.subtype == AnnotationSubtype::Link && a.action && a.action->uri()) uris.push_back(*a.action->uri());
  // Compares the whole list, so a second URI link on the page would fail the test too.
  EXPECT_EQ(uris, std::vector<std::string>{"https://martin-thoma.com/"});

  auto outline = fixture("006-pdflatex-outline_pdflatex-outline.pdf");
  ASSERT_TRUE(outline);
  std::size_t go_to = 0;
  for (std::uint64_t page = 0; page < 4; ++page) {
    auto links = outline->get_annotations(page);
    ASSERT_TRUE(links);
    for (const PageAnnotation& a : *links) {
      // The links of this file lead inside the document, so a URI action would mean that one was
      // misread.
      EXPECT_FALSE(a.action && a.action->uri());
      // Adds 1 for a link annotation, whatever its target is.
      go_to += a.subtype == AnnotationSubtype::Link;
    }
  }
  EXPECT_GT(go_to, 0u);

  auto form = fixture("012-libreoffice-form_libreoffice-form.pdf");
  ASSERT_TRUE(form);
  auto widgets = form->get_annotations(0);
  ASSERT_TRUE(widgets);
  std::vector<std::string> values;
  for (const PageAnnotation& a : *widgets)
    if (a.field_value) values.push_back(*a.field_value);
  // One field value must match exactly; the page's other values are left open.
  EXPECT_NE(std::find(values.begin(), values.end(), "Alice"), values.end());
}

}  // namespace
}  // namespace pdf_kolim
