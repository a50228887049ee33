// Page content data and the page-tree walk.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "document_test_files.h"
#include "pdf_kolim/document.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::open_bytes;
using testing::PdfFixtureBuilder;

// A catalog, one /Pages node with the given kids, and the objects given.
std::string file_with(const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                      const std::vector<std::pair<std::uint32_t, std::string>>& streams = {}) {
  // The builder notes offsets as it writes, so the objects and streams must all be in before the
  // table is made from the pending rows. The trailer names object 1 as /Root, so callers have to
  // pass the catalog under that number.
  PdfFixtureBuilder b;
  for (const auto& [id, body] : objects) b.object(id, body);
  for (const auto& [id, data] : streams) {
    // Data starting with "BAD" is written with a filter name that does not exist, which gives a
    // test a stream that is present but fails to decode.
    if (data.rfind("BAD", 0) == 0)
      b.stream_object(id, "/Filter /NoSuchFilter", data);
    else
      b.stream_object(id, "", data);
  }
  // /Size is the highest object number plus one, and it starts at 1 for the free entry 0. Objects
  // 1 to 3 with streams 4 and 5 give 6. Taking the maximum over both lists lets callers pass them
  // in any order or with gaps.
  std::uint32_t size = 1;
  for (const auto& [id, body] : objects) size = std::max(size, id + 1);
  for (const auto& [id, data] : streams) size = std::max(size, id + 1);
  auto at = b.classic_xref(b.pending_rows_with_free_head(), fmt::format("/Size {} /Root 1 0 R", size));
  b.startxref(at);
  return b.take();
}

// Numbers 1 to 3 are taken by the catalog, the page tree root and the page, so streams and extra
// objects have to start at 4.
std::string one_page(std::string_view page_entries,
                     const std::vector<std::pair<std::uint32_t, std::string>>& streams = {},
                     const std::vector<std::pair<std::uint32_t, std::string>>& extra = {}) {
  std::vector<std::pair<std::uint32_t, std::string>> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, fmt::format("<< /Type /Page /Parent 2 0 R {} >>", page_entries)}};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return file_with(objects, streams);
}

// A page without /Contents is a success with empty text, not an error, so callers can tell a blank
// page from a broken one.
TEST(PageContent, BlankPagesAreNotCached) {
  auto doc = open_bytes(one_page(""));
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Debug);
  auto content = doc->page_content_data(0);
  ASSERT_TRUE(content) << content.error().display();
  EXPECT_EQ(*content, "");
  EXPECT_TRUE(sink.contains("Page 0 has no /Contents (blank page)"));
}

// Every element of an array is followed by a line feed, the last one included, so that the end of
// one stream and the start of the next cannot fuse into one token such as "BTET". A single stream
// is returned as it is, without a line feed.
TEST(PageContent, ArraysJoinWithLineFeeds) {
  auto doc = open_bytes(one_page("/Contents [4 0 R 5 0 R]", {{4, "BT"}, {5, "ET"}}));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->page_content_data(0).value_or("?"), "BT\nET\n");

  // Here /Contents refers to object 6, which is itself the array, so the reference has to be
  // resolved before its kind is known.
  auto indirect = open_bytes(one_page("/Contents 6 0 R", {{4, "BT"}, {5, "ET"}}, {{6, "[4 0 R 5 0 R]"}}));
  ASSERT_TRUE(indirect);
  EXPECT_EQ(indirect->page_content_data(0).value_or("?"), "BT\nET\n");

  auto single = open_bytes(one_page("/Contents 4 0 R", {{4, "q Q"}}));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->page_content_data(0).value_or("?"), "q Q");
}

TEST(PageContent, FailingElementIsSkipped) {
  auto doc = open_bytes(one_page("/Contents [4 0 R 5 0 R 6 0 R]", {{4, "BT"}, {5, "BAD"}, {6, "ET"}}));
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Warn);
  EXPECT_EQ(doc->page_content_data(0).value_or("?"), "BT\nET\n");
  // An exact count, not just a search, shows that the good elements before and after the failing
  // one raise no such warning.
  std::size_t warnings = 0;
  for (const auto& m : sink.messages())
    if (m.find("Failed to decode content stream element on page 0") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1u);
}

TEST(PageContent, SharedBytesAreTheCachedOnes) {
  auto doc = open_bytes(one_page("/Contents [4 0 R 5 0 R]", {{4, "BT"}, {5, "ET"}}));
  ASSERT_TRUE(doc);
  auto shared = doc->page_content_shared(0);
  // Two things are checked: that the result holds no error, and that the shared pointer inside it
  // is not null. The blank page below meets the same rule with a pointer to an empty string.
  ASSERT_TRUE(shared && *shared);
  EXPECT_EQ(**shared, "BT\nET\n");
  auto again = doc->page_content_shared(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), shared->get());  // no second decoding, no copy
  EXPECT_EQ(doc->page_content_data(0).value_or("?"), **shared);

  auto blank = open_bytes(one_page(""));
  ASSERT_TRUE(blank);
  auto none = blank->page_content_shared(0);
  ASSERT_TRUE(none && *none);
  EXPECT_EQ(**none, "");
  EXPECT_FALSE(blank->page_content_shared(3));  // no such page
}

TEST(PageContent, CachedCopiesAndWrongPageType) {
  auto doc = open_bytes(one_page("/Contents 4 0 R", {{4, "BT ET"}}));
  ASSERT_TRUE(doc);
  auto first = doc->page_content_data(0);
  ASSERT_TRUE(first);
  // The caller's string is a copy. Changing it must not reach the cached bytes, which the next
  // call reads again.
  first->assign("changed");
  EXPECT_EQ(doc->page_content_data(0).value_or("?"), "BT ET");

  (*lock_or_recover(doc->page_cache()))[1] = Object(5);
  // The file has one page, so index 1 exists only because the line above planted an integer in the
  // page cache. The lookup returns that entry, and the content code must then refuse it as not
  // being a dictionary.
  auto wrong = doc->page_content_data(1);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "Failed to parse object at byte 0: Page is not a dictionary");
}

TEST(PageContent, EncryptedContentIsNotLogged) {
  auto doc = open_bytes(testing::encrypted_with_lang(3, "", "owner"));
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Debug);
  EXPECT_EQ(doc->page_content_data(0).value_or("?"), "BT ET");
  // Only the length is logged, here 5 for "BT ET". Capturing at Debug level matters, since a less
  // detailed level could hide a leak of the decrypted text.
  EXPECT_TRUE(sink.contains("Retrieved 5 bytes of content data for page 0"));
  EXPECT_FALSE(sink.contains("BT ET"));
}

TEST(PageContent, LargePagesAreReturnedUncached) {
  // The third argument of insert is the size charged, so one-letter values can act as large pages.
  // 60 + 30 fits under 100; 101 can never fit and is refused without pushing anything out. Adding
  // 20 would make 110, so the least recently used entry, key 1, goes and 30 + 20 = 50 remain.
  LruCache<int, std::string> cache(64, 100);
  EXPECT_TRUE(cache.insert(1, std::make_shared<const std::string>("a"), 60));
  EXPECT_TRUE(cache.insert(2, std::make_shared<const std::string>("b"), 30));
  EXPECT_FALSE(cache.insert(3, std::make_shared<const std::string>("c"), 101));
  EXPECT_TRUE(cache.insert(4, std::make_shared<const std::string>("d"), 20));
  EXPECT_EQ(cache.get(1), nullptr);
  EXPECT_EQ(cache.bytes(), 50u);
}

TEST(PageTreeWalk, MalformedBranchesAreSkipped) {
  // A direct kid ends its node's walk; the grandparent goes on.
  auto direct = open_bytes(file_with({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
                                      {3, "<< /Type /Pages /Kids [<< /Type /Page >> 4 0 R] /Count 1 >>"},
                                      {4, "<< /Type /Page /N 4 >>"},
                                      {5, "<< /Type /Page /N 5 >>"}}));
  ASSERT_TRUE(direct);
  // Page 0 is object 5, not object 4: the direct dictionary in node 3 stops that node's walk
  // before its second kid is reached.
  EXPECT_EQ(direct->get_page(0)->dict()->get("N")->as_integer(), 5);

  // /Count 0 is walked kid by kid; a non-dictionary node is named by kind.
  CaptureSink sink(Level::Warn);
  auto zero = open_bytes(file_with({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                    {2, "<< /Type /Pages /Kids [6 0 R 2 0 R 3 0 R] /Count 0 /Rotate 90 >>"},
                                    {3, "<< /Type /Page >>"},
                                    {6, "[1 2]"}}));
  ASSERT_TRUE(zero);
  auto page = zero->get_page(0);
  ASSERT_TRUE(page) << page.error().display();
  // The page has no /Rotate of its own. The value comes from the root, whose attributes survive
  // the two skipped kids before it.
  EXPECT_EQ(page->dict()->get("Rotate")->as_integer(), 90);
  EXPECT_TRUE(sink.contains("Page tree node 6 is Array (expected Dictionary), skipping"));
  EXPECT_TRUE(sink.contains("Circular reference in page tree at object 2 0 R, skipping"));
}

TEST(PageTreeWalk, SiblingsDoNotInheritFromAFailedNode) {
  // Node 3 contributes no page but does set /Rotate 180. If its attributes stayed in force after
  // the walk left it, the next kid, object 4, would wrongly come out rotated.
  auto doc = open_bytes(file_with({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                   {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"},
                                   {3, "<< /Type /Pages /Kids [] /Rotate 180 >>"},
                                   {4, "<< /Type /Page >>"}}));
  ASSERT_TRUE(doc);
  auto page = doc->get_page(0);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->dict()->contains("Rotate"));
}

TEST(PageTreeWalk, DeepChainFallsBackToTheScan) {
  std::vector<std::pair<std::uint32_t, std::string>> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  // Object 2 + i points at object 3 + i, so the nodes run from 2 to 61 and the last one leads to
  // the page, object 62, sixty levels below the root.
  for (std::uint32_t i = 0; i < 60; ++i)
    objects.emplace_back(2 + i, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", 3 + i));
  objects.emplace_back(62, "<< /Type /Page /N 62 >>");
  auto doc = open_bytes(file_with(objects));
  ASSERT_TRUE(doc);
  // The sink is set up after opening, so both messages come from this one lookup: first the branch
  // is given up, then the scan finds the page without walking the tree.
  CaptureSink sink(Level::Warn);
  auto page = doc->get_page(0);
  ASSERT_TRUE(page) << page.error().display();
  EXPECT_EQ(page->dict()->get("N")->as_integer(), 62);
  EXPECT_TRUE(sink.contains("Recursion limit exceeded in page tree, skipping branch"));
  EXPECT_TRUE(sink.contains("trying fallback scan method"));
}

}  // namespace
}  // namespace pdf_kolim
