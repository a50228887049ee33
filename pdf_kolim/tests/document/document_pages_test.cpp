// Catalog, page tree, page count and the document's encryption set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "document/resolve.h"
#include "document_test_files.h"
#include "pdf_kolim/document.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::PdfFixtureBuilder;

using testing::open_bytes;

// A classic file over the given objects (id, body), /Root 1 0 R.
std::string classic_file(const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                         std::string_view trailer = "/Root 1 0 R") {
  // /Size is the number of objects plus one, which is right only when the ids run from 1 without
  // gaps. The trailer text is a parameter so that tests can leave out /Root, damage it or add
  // /Encrypt.
  PdfFixtureBuilder b;
  for (const auto& [id, body] : objects) b.object(id, body);
  auto at = b.classic_xref(b.pending_rows_with_free_head(),
                           fmt::format("/Size {} {}", objects.size() + 1, trailer));
  b.startxref(at);
  return b.take();
}

TEST(PageTree, InheritanceAndOwnAttributes) {
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  auto count = doc->page_count();
  ASSERT_TRUE(count.has_value()) << count.error().display();
  EXPECT_EQ(*count, 3u);

  auto page0 = doc->get_page(0);
  ASSERT_TRUE(page0.has_value()) << page0.error().display();
  // Pages 0 and 2 of the same file have different boxes, so a value from one page must not leak
  // into another through shared inherited attributes.
  EXPECT_EQ(page0->dict()->get("MediaBox")->debug(), "Array([Integer(0), Integer(0), Integer(612), Integer(792)])");
  EXPECT_EQ(page0->dict()->get("Rotate")->as_integer(), 0);
  auto page1 = doc->get_page(1);
  ASSERT_TRUE(page1.has_value());
  EXPECT_EQ(page1->dict()->get("Rotate")->as_integer(), 90);
  auto page2 = doc->get_page(2);
  ASSERT_TRUE(page2.has_value());
  EXPECT_EQ(page2->dict()->get("MediaBox")->debug(), "Array([Integer(0), Integer(0), Integer(100), Integer(100)])");
  auto page3 = doc->get_page(3);
  ASSERT_FALSE(page3.has_value());
  // The wording shows that an index past the end is not refused at once: the tree lookup fails
  // first, then the scan runs, and the scan's error is the one returned.
  EXPECT_EQ(page3.error().display(), "Invalid PDF: Page index 3 not found by scanning");
}

TEST(PageTree, ObjectStreamFileWithXrefStream) {
  // The same three pages, now stored in object streams and reached through a cross-reference
  // stream, must give the same count and attributes as the classic file.
  auto doc = open_bytes(testing::three_page_object_streams());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->page_count().value_or(0), 3u);
  auto page1 = doc->get_page(1);
  ASSERT_TRUE(page1.has_value());
  EXPECT_EQ(page1->dict()->get("Rotate")->as_integer(), 90);
  EXPECT_TRUE(doc->get_page(0)->dict()->contains("MediaBox"));
}

TEST(PageCount, CountZeroIsEnumerated) {
  auto doc = open_bytes(testing::three_page_classic("0"));
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Info);
  // Zero is not taken at its word. Pages are fetched one by one and counted, which gives 3 here.
  EXPECT_EQ(doc->page_count().value_or(0), 3u);
  EXPECT_TRUE(sink.contains("Page /Count was 0; enumerated 3 pages via get_page"));
}

struct CountCase {
  // Also used as the suffix of the generated test name, so it may hold only letters, digits and
  // underscores.
  std::string name;
  // Written into the file as raw PDF syntax, so "(x)" becomes a string object and not a number.
  std::string count;
  std::uint64_t expect;
  std::string log;
};

class PageCountFallbacks : public ::testing::TestWithParam<CountCase> {};

TEST_P(PageCountFallbacks, Counts) {
  const CountCase& c = GetParam();
  auto doc = open_bytes(testing::three_page_classic(c.count));
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Warn);
  auto n = doc->page_count();
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, c.expect);
  // An empty log text means that no message is expected; that row does not check that the log is
  // silent.
  if (!c.log.empty()) {
    EXPECT_TRUE(sink.contains(c.log)) << c.log;
  }
}

// All rows use the same three-page tree. A /Count of 2 is returned although the tree holds 3
// pages, because a plausible value is not checked against it. 500 exceeds the 7 known objects and
// causes a scan. 8388608 exceeds them too, yet the message is about the fixed maximum, so that
// test comes before the comparison with the object total.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageCountFallbacks,
    ::testing::Values(CountCase{"plausible_is_trusted", "2", 2, ""},
                      CountCase{"above_entries_scans", "500", 3, "/Count 500 exceeds total objects 7, falling back to tree scan"},
                      CountCase{"unreasonable_scans", "8388608", 3,
                                "/Count value 8388608 is unreasonable (max 8388607), falling back to tree scan"},
                      CountCase{"negative_scans", "-1", 3, "is unreasonable (max 8388607)"},
                      CountCase{"string_scans", "(x)", 3, "Failed to get page count from /Count: Invalid PDF: /Count is not an integer"}),
    [](const auto& info) { return info.param.name; });

// A chain of /Pages nodes `levels` deep with one page at the bottom and one
// page directly under the root.
std::string deep_tree(int levels) {
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  objects.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
  const std::uint32_t first_node = 2;
  // With 50 levels the nodes are objects 2 to 51, the bottom page is 52 and the top page is 53.
  // Together with the catalog the ids have no gaps, as classic_file needs.
  const std::uint32_t bottom_page = first_node + levels;
  const std::uint32_t top_page = bottom_page + 1;
  for (int i = 0; i < levels; ++i) {
    const std::uint32_t id = first_node + i;
    const std::uint32_t child = id + 1;
    // Only the root has a second kid. Its page comes after the deep branch, so it is found only if
    // giving up on that branch does not end the whole walk.
    std::string kids = i == 0 ? fmt::format("{} 0 R {} 0 R", child, top_page) : fmt::format("{} 0 R", child);
    // 99999 is far more than the number of objects in the file, which forces page_count to scan
    // the tree instead of using the stored value.
    objects.emplace_back(id, fmt::format("<< /Type /Pages /Kids [{}] /Count 99999 >>", kids));
  }
  objects.emplace_back(bottom_page, "<< /Type /Page >>");
  objects.emplace_back(top_page, "<< /Type /Page >>");
  return classic_file(objects);
}

TEST(PageCount, DeepTreesAreBounded) {
  // Set up before the files are opened, so it covers both documents; the depth warning can only
  // come from the deeper one if the shallow tree stays within the bound.
  CaptureSink sink(Level::Warn);
  // Within 51 levels (depths 0 to 50) both pages count.
  auto shallow = open_bytes(deep_tree(50));
  // The root is at depth 0 and the last of the 50 nodes at depth 49, which puts the bottom page at
  // depth 50, the deepest that still counts.
  ASSERT_TRUE(shallow);
  EXPECT_EQ(shallow->page_count().value_or(0), 2u);
  // Deeper, the bottom page is past the bound.
  auto deep = open_bytes(deep_tree(60));
  ASSERT_TRUE(deep);
  // The page left is the one directly under the root: losing the deep branch costs only that
  // branch.
  EXPECT_EQ(deep->page_count().value_or(0), 1u);
  EXPECT_TRUE(sink.contains("Page tree depth exceeded 50 levels, stopping"));
  // The per-page lookup refuses the deep branch and falls back to the scan.
  auto page = deep->get_page(0);
  EXPECT_TRUE(page.has_value());
}

TEST(PageCount, SelfListingKidsCountOnce) {
  // /Count 9 is more than the objects in the file, so the kids are scanned. Without a record of
  // visited objects the root would enter itself again and page 3 would count twice.
  auto doc = open_bytes(classic_file({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R 3 0 R] /Count 9 >>"},
                                      {3, "<< /Type /Page >>"}}));
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Warn);
  EXPECT_EQ(doc->page_count().value_or(0), 1u);
  EXPECT_TRUE(sink.contains("Circular reference in page tree at object 2 0 R, skipping"));
}

TEST(PageTree, BulkWalkAfterSixtyFourPages) {
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  objects.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 3 + i and carries /N i, so a page returned for the wrong index shows up as a
  // wrong /N.
  for (int i = 0; i < 100; ++i) kids += fmt::format("{} 0 R ", 3 + i);
  objects.emplace_back(2, fmt::format("<< /Type /Pages /Kids [{}] /Count 100 /MediaBox [0 0 1 1] >>", kids));
  for (int i = 0; i < 100; ++i) objects.emplace_back(3 + i, fmt::format("<< /Type /Page /N {} >>", i));
  auto doc = open_bytes(classic_file(objects));
  ASSERT_TRUE(doc);
  // The first 64 lookups are served one at a time and each adds one page to the cache. The done
  // flag is still false afterwards, so no full walk has happened yet.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(doc->get_page(i).has_value());
  EXPECT_FALSE(doc->page_walk_done().load());
  EXPECT_EQ(lock_or_recover(doc->page_cache())->size(), 64u);
  // The 65th lookup switches to a walk of the whole tree, which fills the cache from 64 to all 100
  // pages and sets the flag.
  auto p64 = doc->get_page(64);
  ASSERT_TRUE(p64.has_value());
  EXPECT_EQ(p64->dict()->get("N")->as_integer(), 64);
  EXPECT_TRUE(doc->page_walk_done().load());
  EXPECT_EQ(lock_or_recover(doc->page_cache())->size(), 100u);
  // The bulk walk has to hand down inherited attributes just as the single lookup does: /MediaBox
  // is set only on the root.
  EXPECT_TRUE(doc->get_page(99)->dict()->contains("MediaBox"));
}

TEST(PageTree, MissingPagesRootFallsBackToScan) {
  // /Pages refers to object 9, which does not exist. The scan numbers the pages itself: the typed
  // objects 2 and 4 become pages 0 and 1, and the untyped object 3 comes last although its number
  // lies between them.
  auto doc = open_bytes(classic_file({{1, "<< /Type /Catalog /Pages 9 0 R >>"},
                                      {2, "<< /Type /Page /N 0 >>"},
                                      {3, "<< /Contents 5 0 R >>"},
                                      {4, "<< /Type /Page /N 1 >>"}}));
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Warn);
  auto p1 = doc->get_page(1);
  ASSERT_TRUE(p1.has_value()) << p1.error().display();
  EXPECT_EQ(p1->dict()->get("N")->as_integer(), 1);
  // The page-like dictionary without /Type counts after the typed ones.
  auto p2 = doc->get_page(2);
  ASSERT_TRUE(p2.has_value());
  EXPECT_TRUE(p2->dict()->contains("Contents"));
  EXPECT_EQ(doc->get_page(3).error().display(), "Invalid PDF: Page index 3 not found by scanning");
  EXPECT_TRUE(sink.contains("trying fallback scan method"));
}

TEST(PageTree, CatalogWithoutPages) {
  // Unlike a /Pages reference that leads nowhere, a missing /Pages key is a final error: object 2
  // is a page, but no scan is made for it.
  auto doc = open_bytes(classic_file({{1, "<< /Type /Catalog >>"}, {2, "<< /Type /Page >>"}}));
  ASSERT_TRUE(doc);
  auto p = doc->get_page(0);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().display(), "Invalid PDF: Catalog missing /Pages entry");
}

TEST(PageTree, CountByScanRefusesBadCatalogs) {
  struct Case {
    std::string catalog;
    std::string error;
  };
  // These catalogs give an error and not a count of zero, so a caller can tell a broken tree from
  // an empty document. A direct /Pages dictionary is refused even though its contents are well
  // formed.
  const std::vector<Case> cases = {
      {"<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>", "Invalid PDF: /Pages is not a reference"},
      {"<< /Type /Catalog >>", "Invalid PDF: Catalog missing /Pages entry"},
      {"<< >>", "Invalid PDF: Catalog missing /Pages entry"},
      {"[1 2]", "Invalid object type: expected Dictionary, found Array"},
  };
  for (const Case& c : cases) {
    auto doc = open_bytes(classic_file({{1, c.catalog}}));
    ASSERT_TRUE(doc) << c.catalog;
    // Called directly, because page_count would reach it only after rejecting a /Count value.
    auto count = document_detail::count_pages_by_scan(*doc);
    ASSERT_FALSE(count.has_value()) << c.catalog;
    EXPECT_EQ(count.error().display(), c.error) << c.catalog;
  }
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  auto count = document_detail::count_pages_by_scan(*doc);
  ASSERT_TRUE(count.has_value()) << count.error().display();
  EXPECT_EQ(*count, 3u);
}

TEST(PageTree, InheritedFieldValue) {
  auto doc = open_bytes(classic_file({{1, "<< /Type /Catalog >>"},
                                      {2, "<< /Parent 3 0 R >>"},
                                      {3, "<< /Parent 4 0 R >>"},
                                      {4, "<< /V /Yes >>"}}));
  ASSERT_TRUE(doc);
  // The field is not stored in the file; only its ancestors are. The search climbs 2, 3 and 4
  // until it finds /V, and the name comes back without its slash.
  Object field(Dictionary{{"Parent", Object::reference(2, 0)}});
  EXPECT_EQ(document_detail::inherited_field_value(*doc, field), std::optional<std::string>("Yes"));
}

// ---- Catalog ------------------------------------------------------------------

TEST(Catalog, FoundWithoutRootAndMarkInfo) {
  // The trailer argument is empty, so only /Size is written and the catalog has to be found by
  // other means.
  auto doc = open_bytes(classic_file({{1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true /Suspects 1 >> >>"},
                                      {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
                                     ""));
  ASSERT_TRUE(doc);
  // Opening rebuilds a trailer that lacks /Root; either way the catalog
  // is object 1.
  auto root = doc->catalog();
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(root->dict()->contains("MarkInfo"));
  auto info = doc->mark_info();
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->marked);
  // /Suspects holds the integer 1, which does not count as true; only a boolean does.
  // /UserProperties is absent and also reads as false.
  EXPECT_FALSE(info->suspects);
  EXPECT_FALSE(info->user_properties);
}

TEST(Catalog, DirectRootIsRefused) {
  // The catalog is valid in itself but stands directly in the trailer. Opening succeeds all the
  // same, and the error appears only when the catalog is asked for.
  auto doc = open_bytes(classic_file({{1, "<< /Type /Catalog >>"}}, "/Root << /Type /Catalog >>"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->catalog().error().display(), "Invalid PDF: /Root is not a reference");
}

TEST(Catalog, LowestInUseNumbers) {
  XrefTable t;
  // Inserted out of order on purpose: the result must be sorted and cut to the limit of 3, which
  // drops 7 and 9. Number 2 is low enough but free, so it is left out.
  for (std::uint32_t i : {9u, 3u, 7u, 1u, 5u}) t.insert(i, XrefEntry{XrefEntryType::Uncompressed, 0, 0, true});
  t.insert(2, XrefEntry{XrefEntryType::Free, 0, 0, false});
  EXPECT_EQ(document_detail::lowest_in_use_object_numbers(t, 3), (std::vector<std::uint32_t>{1, 3, 5}));
}

// ---- Encryption -----------------------------------------------------------------

std::string lang_of(PdfDocument& doc) {
  auto root = doc.catalog();
  // The checks run in this order because each relies on the one before. A failure yields a marker
  // text, so a comparison reports a mismatch instead of crashing.
  if (!root || !root->dict() || !root->dict()->get("Lang")) return "<none>";
  return *root->dict()->get("Lang")->as_string();
}

TEST(Encryption, EmptyUserPasswordOpensUnlocked) {
  // With an empty user password, opening the file is enough: the text is readable without a call
  // to authenticate.
  auto doc = open_bytes(testing::encrypted_with_lang(3, "", "owner"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->is_encrypted());
  EXPECT_TRUE(doc->is_unlocked());
  EXPECT_EQ(lang_of(*doc), "Hello");
  EXPECT_EQ(doc->page_count().value_or(0), 1u);
}

TEST(Encryption, UserPasswordUnlocksAndRereads) {
  auto doc = open_bytes(testing::encrypted_with_lang(2, "user", "owner"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->is_encrypted());
  EXPECT_FALSE(doc->is_unlocked());
  // Opening a locked file is not an error; the caller learns of it from this warning and from
  // is_unlocked.
  auto warnings = doc->warning_list().snapshot();
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const StructuredWarning& w) {
    return w.category == WarningCategory::Encryption && w.spec_section == std::optional<std::string_view>("7.6");
  }));
  // Read while locked: the stored bytes.
  EXPECT_NE(lang_of(*doc), "Hello");
  ASSERT_TRUE(doc->get_page(0).has_value());
  // The fallback is the opposite of the expected value, so an error fails the check too: a wrong
  // password must be a plain false.
  EXPECT_EQ(doc->authenticate("wrong").value_or(true), false);
  EXPECT_FALSE(doc->is_unlocked());
  EXPECT_EQ(doc->authenticate("user").value_or(false), true);
  EXPECT_TRUE(doc->is_unlocked());
  EXPECT_EQ(lang_of(*doc), "Hello");
  EXPECT_TRUE(lock_or_recover(doc->page_cache())->empty());
  // Authenticating again on an unlocked document still reports success.
  EXPECT_EQ(doc->authenticate("user").value_or(false), true);
}

std::string decoded_content(PdfDocument& doc) {
  // Object 5 is the content stream of the encrypted test file. Its number and generation are
  // passed on because PDF encryption can derive the key of a stream from them. A failure to load
  // and a failure to decode give the same marker.
  auto stream = doc.load_object(ObjectRef{5, 0});
  if (!stream) return "<error>";
  auto data = doc.decode_stream(*stream, 5, 0);
  return data ? std::string(data->begin(), data->end()) : "<error>";
}

TEST(Encryption, StreamsDecodeWithTheKeyOnceUnlocked) {
  auto doc = open_bytes(testing::encrypted_with_lang(3, "user", "owner"));
  ASSERT_TRUE(doc);
  // Locked: the handler has no key, so decryption fails.
  EXPECT_EQ(decoded_content(*doc), "<error>");
  // The failed attempt above must leave nothing behind that blocks this one: after unlocking, the
  // same call returns the plain content.
  ASSERT_TRUE(doc->authenticate("user").value_or(false));
  EXPECT_EQ(decoded_content(*doc), "BT ET");
}

TEST(Encryption, MissingIdUsesAnEmptyFileIdentifier) {
  // The missing /ID is noticed while the file is being opened, so the sink has to exist before
  // that.
  CaptureSink sink(Level::Warn);
  auto doc = open_bytes(testing::encrypted_with_lang(3, "", "owner", false));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(sink.contains("Missing or invalid /ID entry in trailer, using empty file ID"));
  EXPECT_TRUE(doc->is_unlocked());
  // The file identifier is part of the key derivation, so readable text proves that the empty one
  // gave the right key.
  EXPECT_EQ(lang_of(*doc), "Hello");
}

TEST(Encryption, EncryptEntryThatIsNoDictionaryReadsAsUnencrypted) {
  auto doc = open_bytes(classic_file({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                      {3, "<< /Type /Page >>"}},
                                     "/Root 1 0 R /Encrypt 5"));
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->is_encrypted());
  EXPECT_TRUE(doc->is_unlocked());
  // With no encryption to unlock, any password is accepted.
  EXPECT_EQ(doc->authenticate("x").value_or(false), true);
  EXPECT_EQ(doc->page_count().value_or(0), 1u);
  auto warnings = doc->warning_list().snapshot();
  // Exactly one warning: the damaged entry is reported once, not again by the calls above that ask
  // about encryption, authentication or pages.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].category, WarningCategory::Encryption);
  EXPECT_EQ(warnings[0].message,
            "/Encrypt is Integer instead of an encryption dictionary (damaged); the document is read as unencrypted");
}

TEST(Encryption, ConcurrentReadersOfOneDocument) {
  auto doc = open_bytes(testing::encrypted_with_lang(3, "", "owner"));
  ASSERT_TRUE(doc);
  std::vector<std::thread> threads;
  // Atomic because all eight threads add to it. A round counts only if the catalog text, the page
  // count and the decrypted stream are all right, so 8 x 50 rounds must give 400; a single bad
  // read under contention lowers the sum.
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (lang_of(*doc) == "Hello" && doc->page_count().value_or(0) == 1 && decoded_content(*doc) == "BT ET") ++good;
    });
  // Joining comes before the total is read, and it also keeps the document and the counter alive
  // for as long as the threads use them.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 400);
}

TEST(Encryption, UnencryptedDocumentAuthenticates) {
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->authenticate("anything").value_or(false), true);
  EXPECT_TRUE(doc->is_unlocked());
}

// ---- Real-world fixtures --------------------------------------------------------------

namespace fs = std::filesystem;

// Page counts listed in files.json, by fixture file name.
std::vector<std::pair<std::string, std::uint64_t>> fixture_page_counts() {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  std::ifstream in("../shared/fixtures/pdf/files.json");
  // A missing list gives an empty result, which the caller treats as a reason to skip the test and
  // not as a failure. The path is relative to the working directory.
  if (!in) return out;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The part between the two keys may not cross a closing brace, so an entry without a page count
  // cannot borrow the count of the next one.
  std::regex entry(R"re("path":\s*"([^"]+)"[^}]*?"pages":\s*(\d+))re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
    std::string path = (*it)[1];
    // Listed paths have a directory, while the stored files are flat, with an underscore for each
    // slash: "a/b.pdf" is looked up as "a_b.pdf".
    std::replace(path.begin(), path.end(), '/', '_');
    out.emplace_back(path, std::stoull((*it)[2]));
  }
  return out;
}

TEST(DocumentFixtures, PageCountsMatchTheList) {
  auto counts = fixture_page_counts();
  if (counts.empty()) GTEST_SKIP() << "fixtures not present";
  CaptureSink quiet(Level::Off);
  for (const auto& [name, pages] : counts) {
    SCOPED_TRACE(name);
    const fs::path path = fs::path("../shared/fixtures/pdf") / name;
    // A listed file that is not on disk is passed over, so a partial set of fixtures can still be
    // tested.
    if (!fs::exists(path)) continue;
    auto doc = PdfDocument::open(path);
    if (!doc) {
      // Records the failure and goes on, so one file that cannot be opened does not hide the
      // results for the rest.
      ADD_FAILURE() << doc.error().display();
      continue;
    }
    // This fixture needs its password before its pages can be counted.
    if (name.starts_with("005-")) {
      ASSERT_TRUE((*doc)->authenticate("openpassword").value_or(false));
    }
    auto n = (*doc)->page_count();
    ASSERT_TRUE(n.has_value()) << n.error().display();
    if (name.starts_with("017-")) {
      // Its /Pages node and one page lie in bytes overwritten with zeros;
      // the three pages left are found by scanning.
      EXPECT_EQ(*n, 3u);
      continue;
    }
    EXPECT_EQ(*n, pages);
  }
}

TEST(DocumentFixtures, PasswordFixture) {
  const fs::path path = "../shared/fixtures/pdf/005-libreoffice-writer-password_libreoffice-writer-password.pdf";
  if (!fs::exists(path)) GTEST_SKIP() << "fixtures not present";
  auto doc = PdfDocument::open(path);
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE((*doc)->is_encrypted());
  EXPECT_FALSE((*doc)->is_unlocked());
  // The wrong password comes first, to show that a failed attempt does not stop the right one from
  // working afterwards.
  EXPECT_EQ((*doc)->authenticate("not it").value_or(true), false);
  EXPECT_EQ((*doc)->authenticate("openpassword").value_or(false), true);
  EXPECT_TRUE((*doc)->is_unlocked());
}

}  // namespace
}  // namespace pdf_kolim
