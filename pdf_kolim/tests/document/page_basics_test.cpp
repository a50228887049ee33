// Page lookups (reference, rotation, boxes, /Info text), document state,
// page fonts and their caches, raw spans, characters and the page cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unordered_set>

#include <fmt/format.h>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/extractors/text_presence.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using testing::PdfFixtureBuilder;
const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

// Without a stream, body is the complete text of the object. With one, it holds just the
// dictionary entries, without the enclosing << >>.
struct Obj {
  std::uint32_t id;
  std::string body;
  std::optional<std::string> stream = std::nullopt;
};

// Objects as given (the catalog is object 1), then a classic table.
std::unique_ptr<PdfDocument> make_doc(const std::vector<Obj>& objects, std::string_view trailer_extra = "") {
  PdfFixtureBuilder b;
  // /Size has to be one above the highest object number. It starts at 2 because object 1, the
  // catalog, is always named as /Root; with objects 1, 2 and 9 it ends at 10.
  std::uint32_t size = 2;
  for (const Obj& o : objects) {
    if (o.stream) b.stream_object(o.id, o.body, *o.stream);
    else b.object(o.id, o.body);
    size = std::max(size, o.id + 1);
  }
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(),
                             fmt::format("/Size {} /Root 1 0 R {}", size, trailer_extra)));
  auto doc = PdfDocument::from_bytes(b.take());
  // A document that does not open becomes a null pointer, which the tests check before they use
  // it.
  return doc ? std::move(*doc) : nullptr;
}

// One page (object 3) with `entries`, under a /Pages node (object 2).
std::unique_ptr<PdfDocument> one_page(std::string_view entries, std::vector<Obj> more = {}) {
  // Objects 1 to 3 are taken here, so the further objects must start at 4.
  more.insert(more.begin(), {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, fmt::format("<< /Type /Page /Parent 2 0 R {} >>", entries)}});
  return make_doc(more);
}

// The table rows of `b` plus object `id` at an offset that holds no object.
std::vector<testing::XrefRow> broken_object(PdfFixtureBuilder& b, std::uint32_t id) {
  // The offset is noted before the garbage is written, so the row points at its first byte. raw()
  // adds no row, hence the one appended by hand. Call this after the other objects have been
  // added, because the rows are collected here and a later object would not be among them.
  const std::uint64_t at = b.size();
  b.raw("garbage ] >> endobj\n");
  auto rows = b.pending_rows_with_free_head();
  rows.push_back(testing::XrefRow::in_use(id, at));
  return rows;
}

// --- Page attributes

TEST(PageAttributes, RotationIsReducedToQuarterTurns) {
  // 450 is a full turn plus 90, and -90 wraps to 270. 45 is no quarter turn and gives 0, as does a
  // name. 90.7 loses its fraction. 4294967386 is 2^32 + 90: the expected 90 comes out only if the
  // value is cut to 32 bits before the reduction, since the full number modulo 360 is 346.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"/Rotate 450", 90}, {"/Rotate -90", 270}, {"/Rotate 45", 0},    {"/Rotate 90.7", 90},
      {"/Rotate /R", 0},   {"/Rotate 9 0 R", 180}, {"", 0},            {"/Rotate 4294967386", 90}};
  for (const auto& [entry, expected] : cases) {
    auto doc = one_page(entry, {{9, "180"}});
    ASSERT_TRUE(doc) << entry;
    auto r = doc->page_rotation(0);
    ASSERT_TRUE(r) << entry << ": " << r.error().display();
    EXPECT_EQ(*r, expected) << entry;
  }
}

TEST(PageAttributes, MediaBoxIsNormalisedOrFailsWithItsText) {
  using Box = std::array<float, 4>;
  // The expected value is either the box or the error text. Corners are put in ascending order, a
  // fifth number is ignored, and a name among the numbers counts as 0, which may leave a box
  // without width. Object 9, [0 200 100 0], shows that a referenced array is reordered too.
  const std::vector<std::pair<std::string, std::variant<Box, std::string>>> cases = {
      {"[612 792 0 0]", Box{0, 0, 612, 792}},
      {"[0 0 612]", std::string("Invalid PDF: MediaBox must have at least 4 elements")},
      {"[0 0 612 792 5]", Box{0, 0, 612, 792}},
      {"[0 0 /A 792]", Box{0, 0, 0, 792}},
      {"9 0 R", Box{0, 0, 100, 200}},
      {"(box)", std::string("Invalid PDF: MediaBox not found or not an array")},
  };
  for (const auto& [box, expected] : cases) {
    auto doc = one_page("/MediaBox " + box, {{9, "[0 200 100 0]"}});
    ASSERT_TRUE(doc);
    auto r = doc->page_media_box(0);
    if (const Box* want = std::get_if<Box>(&expected)) {
      ASSERT_TRUE(r) << box << ": " << r.error().display();
      EXPECT_EQ(*r, *want) << box;
    } else {
      ASSERT_FALSE(r) << box;
      EXPECT_EQ(r.error().display(), std::get<std::string>(expected));
      // The crop box depends on the media box, so it fails together with it instead of inventing a
      // page size.
      EXPECT_FALSE(doc->page_crop_box(0)) << box;
    }
  }
}

TEST(PageAttributes, CropBoxIsClippedToTheMediaBox) {
  using Box = std::array<float, 4>;
  // A usable crop box is reordered and cut to the media box. If nothing of it lies inside, or it
  // has no width, the whole media box is returned, so callers do not get an empty area.
  const std::vector<std::pair<std::string, Box>> cases = {
      {"[-10 -10 700 900]", Box{0, 0, 612, 792}},   // larger: clipped
      {"[700 800 900 1000]", Box{0, 0, 612, 792}},  // wholly outside
      {"[0 0 /N 100]", Box{0, 0, 612, 792}},        // a name among its numbers
      {"[0 0 0 100]", Box{0, 0, 612, 792}},         // no width
      {"[300 400 10 20]", Box{10, 20, 300, 400}},   // corners in any order
  };
  for (const auto& [crop, expected] : cases) {
    auto doc = one_page("/MediaBox [0 0 612 792] /CropBox " + crop);
    ASSERT_TRUE(doc);
    auto r = doc->page_crop_box(0);
    ASSERT_TRUE(r) << crop;
    EXPECT_EQ(*r, expected) << crop;
  }
}

TEST(PageAttributes, InfoStringsAreResolvedDecodedAndTrimmed) {
  // A value that is blank after trimming is treated like an absent one, and so is a name in place
  // of a string. The /Creator entry shows that another key does not answer for /Producer.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/Producer (   )", std::nullopt},
      {"/Producer /Maker", std::nullopt},
      {"/Producer 9 0 R", "Indirect"},
      {"/Producer <FEFF00480069>", "Hi"},
      {"/Producer ( Plain \t)", "Plain"},
      {"/Creator (x)", std::nullopt},
  };
  for (const auto& [entry, expected] : cases) {
    // Object 8 is reached through /Info of the trailer, so an empty page tree is enough here.
    auto doc = make_doc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                         {8, "<< " + entry + " >>"},
                         {9, "(Indirect)"}},
                        "/Info 8 0 R");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info_string("Producer"), expected) << entry;
  }
}

// --- Page tree

// The per-index walk from the root, restarted for every index: the answers
// the cached enumeration must reproduce.
PdfResult<ObjectRef> single_walk(PdfDocument& doc, ObjectRef node, std::uint64_t target, std::uint64_t& counter,
                                 std::unordered_set<ObjectRef, ObjectRefHash>& visited, std::uint32_t depth) {
  // The bound is checked before the node is loaded or marked as visited; the root has depth 0.
  if (depth > limits::kMaxPageTreeDepth) return std::unexpected(PdfError::invalid_pdf("deep"));
  // The set holds the nodes met anywhere in this walk, not just the ancestors. It therefore ends
  // cycles and also makes a page listed twice count once: for kids 3, 3, 4 index 1 is object 4.
  if (!visited.insert(node).second) return std::unexpected(PdfError::CircularReference{node});
  auto o = doc.load_object(node);
  if (!o) return std::unexpected(o.error());
  const Dictionary* d = o->dict();
  if (!d) return std::unexpected(PdfError::invalid_pdf(fmt::format("Page tree node {} is not a dictionary", node.id)));
  const Object* t = d->get("Type");
  if (!t || !t->as_name()) return std::unexpected(PdfError::invalid_pdf("Node missing Type"));
  if (t->is_name("Page")) {
    // The counter holds the pages passed so far, so it is compared before it is raised: the first
    // page answers index 0.
    if (counter == target) return node;
    ++counter;
    return std::unexpected(PdfError::invalid_pdf(fmt::format("Page {} not found", target)));
  }
  if (!t->is_name("Pages")) return std::unexpected(PdfError::invalid_pdf("Unknown node type: " + *t->as_name()));
  const Object* kids = d->get("Kids");
  if (!kids || !kids->as_array()) return std::unexpected(PdfError::invalid_pdf("Pages node missing Kids"));
  for (const Object& kid : *kids->as_array()) {
    // A kid that is a number or a direct dictionary is passed over and does not use up an index.
    auto ref = kid.as_reference();
    if (!ref) continue;
    // An error below a kid is dropped and the next kid tried. What remains at the end is the plain
    // "not found" text, so a cycle or a broken kid is not reported by its own cause unless it is
    // the root itself.
    if (auto r = single_walk(doc, *ref, target, counter, visited, depth + 1)) return r;
  }
  return std::unexpected(PdfError::invalid_pdf(fmt::format("Page {} not found", target)));
}

std::vector<std::string> answers(PdfDocument& doc, bool cached) {
  std::vector<std::string> out;
  // Six indexes reach past the end of the small trees in these tests, so the error texts are
  // compared along with the references.
  for (std::uint64_t i = 0; i < 6; ++i) {
    PdfResult<ObjectRef> r = std::unexpected(PdfError::invalid_pdf(""));
    if (cached) {
      r = doc.page_ref(i);
    } else {
      // Counter and set must be new for each index. With a kept set the nodes of the previous
      // walk, the root included, would count as repeated.
      std::uint64_t counter = 0;
      std::unordered_set<ObjectRef, ObjectRefHash> visited;
      // The catalog must load and its /Pages must be a reference, since neither is checked here.
      auto root = doc.catalog()->dict()->get("Pages")->as_reference();
      r = single_walk(doc, *root, i, counter, visited, 0);
    }
    out.push_back(r ? r->debug() : r.error().display());
  }
  return out;
}

// page_ref_answers lists the successful answers from index 0 on, and the index after the last one
// must fail. page_refs holds the object numbers of the bulk call, which may differ from the
// answers by index.
struct TreeCase {
  std::string name;
  std::vector<Obj> objects;
  std::vector<std::string> page_ref_answers;  // indices 0, 1, ... (the rest fail)
  std::variant<std::vector<std::uint32_t>, std::string> page_refs;
};

TEST(PageTree, ReferencesByIndexAndInBulk) {
  const std::string page = "<< /Type /Page >>";
  // The bulk call is expected to take the root's /Kids as they stand when /Count equals their
  // number: kids 3, 3, 4 with /Count 3 keep the repeated page, and with two /Pages kids and /Count
  // 2 the result is those nodes, 5 and 6, not their pages. Without /Count the tree is walked and
  // the repeated page appears once. Lookup by index gives the same pages in both cases.
  const std::vector<TreeCase> cases = {
      {"pages points at a page", {{1, "<< /Type /Catalog /Pages 3 0 R >>"}, {3, page}}, {"3 0 R"},
       std::vector<std::uint32_t>{3}},
      {"a page twice",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>"},
        {3, page}, {4, page}},
       {"3 0 R", "4 0 R"}, std::vector<std::uint32_t>{3, 3, 4}},
      {"a page twice without a matching count",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] >>"},
        {3, page}, {4, page}},
       {"3 0 R", "4 0 R"}, std::vector<std::uint32_t>{3, 4}},
      {"count over two pages nodes",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>"},
        {5, "<< /Type /Pages /Kids [3 0 R] >>"}, {6, "<< /Type /Pages /Kids [4 0 R] >>"}, {3, page}, {4, page}},
       {"3 0 R", "4 0 R"}, std::vector<std::uint32_t>{5, 6}},
      {"kids that are no references, a cycle, a number",
       {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [7 << /Type /Page >> 2 0 R 8 0 R 3 0 R] >>"}, {8, "42"}, {3, page}},
       {"3 0 R"}, std::vector<std::uint32_t>{3}},
  };
  for (const TreeCase& c : cases) {
    auto doc = make_doc(c.objects);
    ASSERT_TRUE(doc) << c.name;
    // The loop runs one index further than there are answers, which checks the error for the first
    // index past the end.
    for (std::size_t i = 0; i <= c.page_ref_answers.size(); ++i) {
      auto r = doc->page_ref(i);
      if (i < c.page_ref_answers.size()) {
        ASSERT_TRUE(r) << c.name << " " << i << ": " << r.error().display();
        EXPECT_EQ(fmt::format("{} {} R", r->id, r->gen), c.page_ref_answers[i]) << c.name;
      } else {
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().display(), fmt::format("Invalid PDF: Page {} not found", i)) << c.name;
      }
    }
    auto all = doc->page_refs();
    ASSERT_TRUE(all) << c.name;
    std::vector<std::uint32_t> ids;
    for (const ObjectRef& r : *all) ids.push_back(r.id);
    EXPECT_EQ(ids, std::get<std::vector<std::uint32_t>>(c.page_refs)) << c.name;
    EXPECT_EQ(answers(*doc, true), answers(*doc, false)) << c.name;
  }
}

TEST(PageTree, AKidThatFailsToLoadIsSkippedByIndexAndFailsTheBulkWalk) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [5 0 R 3 0 R] >>");
  b.object(3, "<< /Type /Page >>");
  // Object 5 is broken last, after the three good objects have been added, so their rows are
  // included.
  auto rows = broken_object(b, 5);
  b.startxref(b.classic_xref(rows, "/Size 6 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc);
  // A loader that repairs the object removes the premise of the test, so it is skipped, not
  // failed.
  if ((*doc)->load_object(ObjectRef(5, 0))) GTEST_SKIP() << "the loader recovered the object";
  auto r = (*doc)->page_ref(0);
  ASSERT_TRUE(r) << r.error().display();
  // The kid that does not load takes up no index: object 3, second in /Kids, is page 0. The bulk
  // call below gives up on the same tree.
  EXPECT_EQ(r->id, 3u);
  EXPECT_FALSE((*doc)->page_refs());
  EXPECT_EQ(answers(**doc, true), answers(**doc, false));
}

TEST(PageTree, DeepChainsFailWithinTheDepthLimit) {
  std::vector<Obj> objects = {{1, "<< /Type /Catalog /Pages 10 0 R >>"}};
  constexpr std::uint32_t kChain = 10000;
  // Objects 10 to 10009 are /Pages nodes with one kid each, and the page itself is object 10010.
  // The test relies on the depth limit being well below this length.
  for (std::uint32_t i = 0; i < kChain; ++i)
    objects.push_back({10 + i, fmt::format("<< /Type /Pages /Kids [{} 0 R] >>", 11 + i)});
  objects.push_back({10 + kChain, "<< /Type /Page >>"});
  auto doc = make_doc(objects);
  ASSERT_TRUE(doc);
  auto r = doc->page_ref(0);
  ASSERT_FALSE(r);
  // By index the depth error is lost on the way up, as with other failing kids, and "not found"
  // remains. The bulk call passes it on, so its text must contain the limit.
  EXPECT_EQ(r.error().display(), "Invalid PDF: Page 0 not found");
  auto all = doc->page_refs();
  ASSERT_FALSE(all);
  EXPECT_NE(all.error().display().find(std::to_string(limits::kMaxPageTreeDepth)), std::string::npos)
      << all.error().display();
}

// --- Document state

TEST(DocumentState, EncryptNamedWithoutAHandlerStillCounts) {
  // The filter name belongs to no handler, so setting up decryption cannot be counted on; its
  // result is dropped below. The document must still report that it is encrypted.
  auto doc = make_doc({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                       {7, "<< /Filter /NoSuchHandler /V 9 /R 9 >>"}},
                      "/Encrypt 7 0 R /ID [<00> <00>]");
  ASSERT_TRUE(doc);
  (void)doc->init_encryption();
  EXPECT_TRUE(doc->is_encrypted());
  EXPECT_EQ(doc->page_count_or_zero(), 0u);
}

TEST(DocumentState, StructuredWarningsTakeTheThreadsPendingRecords) {
  auto doc = one_page("");
  ASSERT_TRUE(doc);
  const auto first = doc->structured_warnings();
  // A second call without new warnings returns the same list, so reading does not use up what the
  // document holds.
  EXPECT_EQ(doc->structured_warnings(), first);
  // This record is put in the thread's list, not in the document. The next call moves it to the
  // end of the document's list, which leaves the thread's list empty.
  push_thread_warning({WarningCategory::Layout, 0, "raised between the calls", std::nullopt});
  const auto second = doc->structured_warnings();
  ASSERT_EQ(second.size(), first.size() + 1);
  EXPECT_EQ(second.back().message, "raised between the calls");
  EXPECT_TRUE(take_thread_warnings().empty());
}

TEST(DocumentState, EncryptedFixtureIsLockedUntilItsPassword) {
  auto doc = PdfDocument::open(kFixtures / "005-libreoffice-writer-password_libreoffice-writer-password.pdf");
  ASSERT_TRUE(doc);
  EXPECT_TRUE((*doc)->is_encrypted());
  EXPECT_FALSE((*doc)->is_unlocked());
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  // A locked document gives an empty list and a warning, not an error, so a caller has to ask
  // is_unlocked() to tell it from a page without text.
  auto spans = (*doc)->extract_raw_spans(0, {}, {}, {});
  ASSERT_TRUE(spans);
  EXPECT_TRUE(spans->empty());
  EXPECT_TRUE(sink.contains("PDF is encrypted and could not be decrypted; returning no spans"));
  // value_or(false) makes an error count like a refused password.
  ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false));
  EXPECT_TRUE((*doc)->is_unlocked());
  // The same page was already read while locked, so this also shows that the empty answer was not
  // kept for later calls.
  auto unlocked = (*doc)->extract_raw_spans(0, {}, {}, {});
  ASSERT_TRUE(unlocked);
  EXPECT_FALSE(unlocked->empty());
}

// --- Page cache and the text test of content bytes

TEST(PageCacheTest, LeastRecentlyUsedPageGoes) {
  PageCache<int> cache(kPageCacheCapacity);
  for (int i = 0; i < 8; ++i) cache.put(static_cast<std::size_t>(i), std::make_shared<const int>(i));
  // This lookup counts as a use. Page 1 is now the one unused for longest, so adding page 8 to the
  // full cache drops page 1 and keeps page 0.
  ASSERT_TRUE(cache.get(0));
  cache.put(8, std::make_shared<const int>(8));
  EXPECT_TRUE(cache.get(0));
  EXPECT_FALSE(cache.get(1));
  EXPECT_EQ(cache.size(), 8u);
  // Storing under a key that is present replaces its value.
  cache.put(0, std::make_shared<const int>(100));
  EXPECT_EQ(*cache.get(0), 100);
  cache.clear();
  EXPECT_FALSE(cache.get(0));
}

TEST(TextPresence, BtOrDoTokens) {
  // A token counts at the start or end of the content and next to blanks or delimiters such as ),
  // [ and ]. A letter beside it spoils it, as in xBT and BTx, and so does a zero byte; the
  // explicit length 4 keeps that byte in the string.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"q 1 0 0 1 0 0 cm Q", false}, {"q Q BT", true},   {"xBT", false},  {std::string("a\0BT", 4), false},
      {"BTx", false},                {"/Im1 Do", true},  {"(a)Do", true}, {"BT", true},
      {"B", false},                  {"", false},        {"[BT]", true},  {"D", false},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(content_has_bt_or_do(content), expected) << content;
}

// --- Raw spans and characters

std::string texts(const std::vector<TextSpan>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

TEST(RawSpans, PagesThatCannotShowTextAreNotInterpreted) {
  struct Case {
    std::string name;
    std::string page_entries;
    std::vector<Obj> more;
    std::string expected_text;
  };
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
  // A page is passed over when its resources offer neither a font nor a form, as with no
  // resources, empty ones or a lone image. A form may bring fonts of its own, so the page that
  // lists one is read, and the text is found inside the form. Resources that name an object the
  // file does not hold prove nothing about the page, so its content is read as well and gives its
  // text even without a font.
  const std::vector<Case> cases = {
      // The content would fail to decode: a warning shows it was read.
      {"no resources", "/Contents 4 0 R", {{4, "/Filter /FlateDecode", std::string("junk")}}, ""},
      {"empty resources", "/Resources << >> /Contents 4 0 R", {{4, "/Filter /FlateDecode", std::string("junk")}}, ""},
      {"only an image",
       "/Resources << /XObject << /Im1 6 0 R >> >> /Contents 4 0 R",
       {{4, "/Filter /FlateDecode", std::string("junk")},
        {6, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
         std::string("x")}},
       ""},
      {"a form by reference",
       "/Resources << /XObject << /Fm1 6 0 R >> >> /Contents 4 0 R",
       {{4, "", std::string("q /Fm1 Do Q")},
        {6, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>", text},
        {5, kHelvetica}},
       "Hello"},
      {"resources naming a missing object",
       "/Resources 40 0 R /Contents 4 0 R",
       {{4, "", text}},
       "Hello"},
  };
  for (const Case& c : cases) {
    auto doc = one_page("/MediaBox [0 0 612 792] " + c.page_entries, c.more);
    ASSERT_TRUE(doc) << c.name;
    // The sink is created for each case, so a warning of one case cannot show up in the next.
    platform::log::CaptureSink sink(platform::log::Level::Warn);
    auto spans = doc->extract_raw_spans(0, {}, {}, {});
    ASSERT_TRUE(spans) << c.name << ": " << spans.error().display();
    EXPECT_EQ(texts(*spans), c.expected_text) << c.name;
    EXPECT_FALSE(sink.contains("Failed to decode content stream")) << c.name;
  }
}

TEST(RawSpans, ResourcesThatFailToLoadStillExtract) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The /Resources of the page point to object 8, the one that gets broken. The content shows text
  // without choosing a font, so it does not depend on those resources.
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 8 0 R /Contents 4 0 R >>");
  b.stream_object(4, "", "BT 72 700 Td (Hello) Tj ET");
  auto rows = broken_object(b, 8);
  b.startxref(b.classic_xref(rows, "/Size 9 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc);
  if ((*doc)->load_object(ObjectRef(8, 0))) GTEST_SKIP() << "the loader recovered the object";
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  auto spans = (*doc)->extract_raw_spans(0, {}, {}, {});
  ASSERT_TRUE(spans) << spans.error().display();
  // Fonts that cannot be loaded cost a warning but not the extraction. On failure the captured
  // messages are printed, joined by a bar.
  EXPECT_TRUE(sink.contains("Failed to load fonts for page 0")) << fmt::format("{}", fmt::join(sink.messages(), "|"));
}

TEST(RawSpans, APageThatIsAnArrayIsAParseError) {
  auto doc = make_doc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "[/Type /Page]"}});
  ASSERT_TRUE(doc);
  // The tree walk only yields typed dictionaries: place the array in the
  // page cache the way a damaged page would arrive.
  (*lock_or_recover(doc->page_cache()))[0] = Object(Array{Object(PdfName{"Type"}), Object(PdfName{"Page"})});
  // The lock taken above lasted until the end of its statement, so the cache is free again when
  // the page is asked for. Getting the array back proves that the planted entry is used.
  auto page = doc->get_page(0);
  ASSERT_TRUE(page && page->is_array());
  // Spans and characters must both refuse the page with the same error, offset 0 and the same
  // reason.
  for (auto r : {doc->extract_raw_spans(0, {}, {}, {}).error(), doc->extract_raw_chars(0, {}, {}).error()}) {
    const auto* e = r.get_if<PdfError::ParseError>();
    ASSERT_TRUE(e) << r.display();
    EXPECT_EQ(e->offset, 0u);
    EXPECT_EQ(e->reason, "Page is not a dictionary");
  }
}

TEST(Characters, SharedSortedAndSkippedWithoutText) {
  // The first page draws cd at height 600, then moves up by 100 and draws ab at 700. The second
  // page has a font as well, but its content draws just a line.
  auto doc = make_doc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                           ">> /Contents 4 0 R >>"},
                       {4, "", std::string("BT /F1 12 Tf 72 600 Td (cd) Tj 0 100 Td (ab) Tj ET")},
                       {5, kHelvetica},
                       {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                           ">> /Contents 7 0 R >>"},
                       {7, "", std::string("0 0 m 100 100 l S")}});
  ASSERT_TRUE(doc);
  auto first = doc->extract_chars(0);
  auto second = doc->extract_chars(0);
  ASSERT_TRUE(first && second);
  // Compares addresses: the second call must hand out the same list, not an equal copy.
  EXPECT_EQ(first->get(), second->get());
  std::u32string order;
  for (const TextChar& c : **first) order += c.ch;
  // The upper line comes first although it was drawn last, so the characters are in reading order,
  // not in content order.
  EXPECT_EQ(order, U"abcd");
  // Trace is used so that messages of the lowest levels are captured as well; a mention of Tf
  // would show that the page without text was interpreted.
  platform::log::CaptureSink sink(platform::log::Level::Trace);
  auto paths = doc->extract_chars(1);
  ASSERT_TRUE(paths);
  EXPECT_TRUE((*paths)->empty());
  for (const auto& m : sink.messages()) EXPECT_EQ(m.find("Tf"), std::string::npos) << m;
}

// --- Fonts

TEST(PageFonts, ResourcesOfTheWrongKindAreEmpty) {
  auto doc = one_page("");
  ASSERT_TRUE(doc);
  TextExtractor ex;
  // The integer is passed as the resources themselves. The call must succeed and leave the
  // extractor without fonts, with a warning as the sole sign.
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  ASSERT_TRUE(doc->load_page_fonts(Object(5), ex));
  EXPECT_TRUE(sink.contains("Resources is not a dictionary (type: Integer), treating as empty"));
  EXPECT_TRUE(ex.fonts().empty());
}

// Two pages whose /Font dictionaries both bind F1 (Helvetica) and F2 (a
// font that fails to build): the second page's set comes from a set cache
// when the build failure is not logged again.
TEST(PageFonts, SharedFontSetsAreBuiltOnce) {
  // Runs once with both pages pointing at dictionary 9 and once with a dictionary of their own on
  // each page. In the second case just the entries match, F1 to object 5 and F2 to object 6, and
  // the set must still be shared.
  for (const bool indirect : {true, false}) {
    const std::string fonts = indirect ? "9 0 R" : "<< /F1 5 0 R /F2 6 0 R >>";
    auto doc = make_doc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font " + fonts + " >> >>"},
                         {4, "<< /Type /Page /Parent 2 0 R /Resources << /Font " + fonts + " >> >>"},
                         {5, kHelvetica},
                         {6, "42"},
                         {9, "<< /F1 5 0 R /F2 6 0 R >>"}});
    ASSERT_TRUE(doc);
    std::vector<SharedFontInfo> bound;
    for (std::uint64_t page = 0; page < 2; ++page) {
      TextExtractor ex;
      // A new sink for each page shows on which one the failure was logged: it must appear for
      // page 0 and not for page 1.
      platform::log::CaptureSink sink(platform::log::Level::Error);
      ASSERT_TRUE(doc->load_page_fonts(page, ex));
      // F2 refers to the integer 42, so it is left out while F1 is kept and the call succeeds.
      ASSERT_EQ(ex.fonts().size(), 1u) << indirect;
      bound.push_back(ex.fonts().at("F1"));
      const bool logged = sink.contains("Failed to load font 'F2'");
      EXPECT_EQ(logged, page == 0) << "indirect " << indirect << " page " << page;
    }
    // Both pages hold the same font object, not two equal ones.
    EXPECT_EQ(bound[0], bound[1]);
  }
}

TEST(PageFonts, DirectFontsWithTheSameNamesAreNotShared) {
  // The fonts stand directly in the resources, so no object number tells them apart. A cache that
  // went by the name F1 alone would give the second page Helvetica in place of Courier.
  auto doc = make_doc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                           "/BaseFont /Helvetica >> >> >> >>"},
                       {4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                           "/BaseFont /Courier >> >> >> >>"}});
  ASSERT_TRUE(doc);
  std::vector<std::string> names;
  for (std::uint64_t page = 0; page < 2; ++page) {
    TextExtractor ex;
    ASSERT_TRUE(doc->load_page_fonts(page, ex));
    ASSERT_TRUE(ex.fonts().contains("F1"));
    names.push_back(ex.fonts().at("F1")->base_font);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Helvetica", "Courier"}));
}

TEST(PageFonts, AFontReferenceThatDoesNotParseFailsTheCall) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
  auto rows = broken_object(b, 5);
  b.startxref(b.classic_xref(rows, "/Size 6 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc);
  // The loader's own error is kept here to compare with later: load_page_fonts has to pass it on
  // unchanged. This differs from a font object that parses but is no font, which is merely left
  // out.
  auto direct = (*doc)->load_object(ObjectRef(5, 0));
  if (direct) GTEST_SKIP() << "the loader recovered the object";
  TextExtractor ex;
  auto r = (*doc)->load_page_fonts(0, ex);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), direct.error().display());
}

std::unique_ptr<PdfDocument> font_doc(const std::string& font, std::vector<Obj> more = {}) {
  // Objects 1, 2, 3 and 5 are taken, so the further objects have to use other numbers.
  more.insert(more.begin(), {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> >>"},
                             {5, font}});
  return make_doc(more);
}

SharedFontInfo bound_font(PdfDocument& doc) {
  TextExtractor ex;
  // Null stands for both a failed call and a font that was not bound, so callers check the pointer
  // before they compare it.
  if (!doc.load_page_fonts(0, ex) || !ex.fonts().contains("F1")) return nullptr;
  return ex.fonts().at("F1");
}

TEST(ProcessFontCacheTest, SharedAcrossDocumentsOnlyForIdenticalGraphs) {
  // The widths live in object 8, so two documents can have the same font dictionary text and still
  // differ in their widths.
  const std::string times = "<< /Type /Font /Subtype /TrueType /BaseFont /Times-Bold /FirstChar 65 /LastChar 66 "
                            "/Widths 8 0 R >>";
  // Same non-subset font in two documents: built once.
  auto a = font_doc(times, {{8, "[500 600]"}});
  auto b = font_doc(times, {{8, "[500 600]"}});
  // A subset font is built again.
  const std::string subset = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Times >>";
  // The prefix ABCDEF+ marks a subset. Two files may use the same prefix for different glyphs, so
  // equal dictionaries are no proof of equal fonts.
  auto c = font_doc(subset);
  auto d = font_doc(subset);
  // Fonts that differ only in an indirect /Widths are never shared.
  auto e = font_doc(times, {{8, "[900 900]"}});
  ASSERT_TRUE(a && b && c && d && e);
  // The five pointers are held until the comparisons are done. Were one released earlier, a later
  // font could be built at the same address and look shared.
  auto fa = bound_font(*a), fb = bound_font(*b), fc = bound_font(*c), fd = bound_font(*d), fe = bound_font(*e);
  ASSERT_TRUE(fa && fb && fc && fd && fe);
  EXPECT_EQ(fa, fb);
  EXPECT_NE(fc, fd);
  EXPECT_NE(fa, fe);
  // A widths array that cannot be resolved keeps the font out of the process cache.
  std::vector<Obj> chain;
  // Objects 40 to 51 are arrays that hold a reference to the next one, and 51 refers to 52, which
  // the file does not contain. The font reaches this chain through its /Encoding.
  for (std::uint32_t i = 40; i < 52; ++i) chain.push_back({i, fmt::format("[{} 0 R]", i + 1)});
  const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding 40 0 R >>";
  auto g = font_doc(courier, chain);
  auto h = font_doc(courier, chain);
  ASSERT_TRUE(g && h);
  auto fg = bound_font(*g), fh = bound_font(*h);
  // Whether such a font can be built at all is left open; the comparison runs only if both
  // documents bound one.
  if (fg && fh) {
    EXPECT_NE(fg, fh);
  }
}

TEST(ProcessFontCacheTest, TheThousandAndTwentyFifthFontEvictsTheFirst) {
  // The byte limit is set to the largest value, so the number of entries alone decides what is
  // dropped.
  ProcessFontCache cache(limits::kFontCacheEntries, std::numeric_limits<std::uint64_t>::max());
  auto font = std::make_shared<const FontInfo>();
  // The bound is inclusive, so one font more than the capacity is inserted. Sharing one font
  // object is fine, because the keys differ.
  for (std::size_t i = 0; i <= limits::kFontCacheEntries; ++i) cache.insert(fmt::format("key{}", i), font);
  EXPECT_FALSE(cache.find("key0"));
  EXPECT_TRUE(cache.find("key1"));
  EXPECT_EQ(cache.size(), limits::kFontCacheEntries);
}

TEST(PageFonts, EmbeddedProgramsKeepTheLongestPerFamily) {
  // The programs are plain filler of 10000 and 12000 bytes, so the test is about their lengths and
  // not about fonts that can be parsed.
  const std::string p1(10000, 'a'), p2(12000, 'b');
  auto page = [](int id, int font) {
    return Obj{static_cast<std::uint32_t>(id),
               fmt::format("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 {} 0 R >> >> >>", font)};
  };
  auto font = [](int id, std::string_view base, int descriptor) {
    return Obj{static_cast<std::uint32_t>(id),
               fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /{} /FontDescriptor {} 0 R >>", base,
                           descriptor)};
  };
  auto descriptor = [](int id, std::string_view base, int file) {
    return Obj{static_cast<std::uint32_t>(id),
               fmt::format("<< /Type /FontDescriptor /FontName /{} /Flags 32 /FontFile2 {} 0 R >>", base, file)};
  };
  // Page 3 leads over font 5 and descriptor 7 to program 9, page 4 over 6 and 8 to program 10. The
  // third kid is an array and no page; it must not make the calls fail.
  auto doc = make_doc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 20 0 R] /Count 3 >>"},
                       page(3, 5),
                       page(4, 6),
                       font(5, "ABCDEF+Arial", 7),
                       font(6, "GHIJKL+Arial", 8),
                       descriptor(7, "ABCDEF+Arial", 9),
                       descriptor(8, "GHIJKL+Arial", 10),
                       {9, "", p1},
                       {10, "", p2},
                       {20, "[/broken page]"}});
  ASSERT_TRUE(doc);
  auto programs = doc->embedded_font_programs();
  ASSERT_TRUE(programs) << programs.error().display();
  // Without their prefixes both fonts are called Arial, so they form one family, and of its two
  // programs the longer one, 12000 bytes, stays.
  ASSERT_EQ(programs->size(), 1u);
  EXPECT_EQ((*programs)[0].first, "Arial");
  EXPECT_EQ((*programs)[0].second.size(), 12000u);
  auto families = doc->document_fonts();
  ASSERT_TRUE(families);
  // The result has one entry per page, with the names bound there; the first page maps F1 to the
  // name without its prefix.
  ASSERT_GE(families->size(), 2u);
  EXPECT_EQ((*families)[0].at("F1"), "Arial");
}

// --- Every page of every fixture, and damaged copies

void sweep(PdfDocument& doc, std::uint64_t max_pages, std::size_t& spans_seen) {
  // An unreadable page count becomes 0 and skips the loop, but the two calls after it still run.
  const std::uint64_t pages = std::min(doc.page_count_or_zero(), max_pages);
  for (std::uint64_t i = 0; i < pages; ++i) {
    auto spans = doc.extract_raw_spans(i, {}, {}, {});
    // Pages that fail are allowed and add nothing; the sum shows whether text was found at all.
    if (spans) spans_seen += spans->size();
    (void)doc.extract_chars(i);
    // A new extractor per page keeps the fonts of one page from standing in for those of the next.
    TextExtractor ex;
    (void)doc.load_page_fonts(i, ex);
    (void)doc.page_rotation(i);
    (void)doc.page_crop_box(i);
    (void)doc.page_ref(i);
  }
  (void)doc.page_refs();
  (void)doc.info_string("Producer");
}

std::vector<fs::path> fixture_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kFixtures))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  // Directory iteration has no fixed order. Sorting makes the list the same on each run, which the
  // choice of mutated sources depends on.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PageBasicsFixtures, EveryPageLoadsOrFailsWithAnError) {
  std::size_t spans = 0;
  std::size_t documents = 0;
  for (const fs::path& path : fixture_files()) {
    auto doc = PdfDocument::open(path);
    // A fixture that does not open is passed over; the lower bounds at the end keep the test from
    // passing on an almost empty set.
    if (!doc) continue;
    if ((*doc)->is_encrypted()) {
      // The encrypted fixtures that open must share this password, because ASSERT ends the whole
      // sweep at the first one that refuses it.
      ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false)) << path;
    }
    ++documents;
    sweep(**doc, std::numeric_limits<std::uint64_t>::max(), spans);
  }
  EXPECT_GE(documents, 30u);
  EXPECT_GT(spans, 1000u);
}

TEST(PageBasicsFixtures, MutatedCopiesDoNotCrash) {
  std::vector<std::string> sources;
  for (const fs::path& path : fixture_files()) {
    // Files above 204800 bytes are left out; each of the 1000 rounds copies and parses a whole
    // source.
    if (fs::file_size(path) > 200 * 1024) continue;
    std::ifstream in(path, std::ios::binary);
    sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(sources.empty());
  // The seed is fixed, so the same build with the same fixtures makes the same copies again, and a
  // crash can be repeated.
  std::mt19937 rng(36);
  std::size_t spans = 0;
  for (int copy = 0; copy < 1000; ++copy) {
    // The sources take turns: with 30 of them, copies 0, 30 and 60 start from the first file.
    std::string bytes = sources[copy % sources.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    // Makes 1 to 8 edits. Deletions can use up a short copy, and the modulo below would then
    // divide by zero, hence the test for empty.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        // Removes 1 to 16 bytes; erase stops at the end of the string by itself, so a position
        // near the end needs no check.
        case 1: bytes.erase(at, 1 + rng() % 16); break;
        // Inserts 1 to 4 copies of one character, picked from ten that carry meaning in PDF syntax
        // and so can upset its structure.
        default: bytes.insert(at, std::string(1 + rng() % 4, "0 R[]<>/BT"[rng() % 10])); break;
      }
    }
    auto doc = PdfDocument::from_bytes(std::move(bytes));
    // A damaged copy may fail to open. Those that do open get the password tried, with the result
    // ignored, before up to three pages are read.
    if (!doc) continue;
    (void)(*doc)->authenticate("openpassword");
    sweep(**doc, 3, spans);
  }
  // Nothing about the results is asserted: reaching this line is the test, and a crash or an
  // escaping exception is what fails it.
  SUCCEED() << spans;
}

}  // namespace
}  // namespace pdf_kolim
