// Article threads, and the page references they are mapped through.
#include <gtest/gtest.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "structure_test_util.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::TaggedPdf;

// Bead `id` on page `page` with rectangle `rect`, followed by `next` (0:
// none).
std::string bead(std::uint32_t page_index, std::string_view rect, std::uint32_t next) {
  // Zero stands for no successor, so /N is left out and the chain ends at this bead; the reference
  // 0 0 R is not written.
  std::string n = next ? fmt::format(" /N {} 0 R", next) : "";
  return fmt::format("<< /Type /Bead /P {} /R [{}]{} >>", TaggedPdf::page_ref(page_index), rect, n);
}

// A document that fails to open also gives an empty list, so an empty result alone does not show
// that the threads were read and refused. The other tests expect a definite count and would notice
// a failed open.
std::vector<ArticleThread> threads_of(const TaggedPdf& f) {
  auto doc = testing::open_bytes(f.build());
  if (!doc) return {};
  return read_article_threads(*doc);
}

TEST(ArticleThreads, ClosedChainInOrder) {
  TaggedPdf f;
  f.pages = 3;
  f.catalog_entries = "/Threads [100 0 R]";
  f.add(100, "<< /Type /Thread /F 101 0 R /I << /Title (Story) >> >>");
  f.add(101, bead(1, "0 0 10 10", 102));
  // The corners are given upper right first. The reader has to order them: x runs from 100 to 300
  // and y from 500 to 700, which gives the rectangle at 100, 500 with width and height 200 checked
  // below.
  f.add(102, bead(1, "300 700 100 500", 103));
  // /N leads back to the first bead, so reading has to stop there; following it once more would
  // give a fourth bead.
  f.add(103, bead(2, "5 5 6 6", 101));
  auto threads = threads_of(f);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].title, "Story");
  ASSERT_EQ(threads[0].beads.size(), 3u);
  EXPECT_EQ(threads[0].beads[0].page, 1u);
  EXPECT_EQ(threads[0].beads[1].page, 1u);
  EXPECT_EQ(threads[0].beads[2].page, 2u);
  EXPECT_EQ(threads[0].beads[1].rect, (Rect{100, 500, 200, 200}));
}

TEST(ArticleThreads, BeadsThatCannotBeUsed) {
  TaggedPdf f;
  f.pages = 2;
  // Four entries, of which only thread 100 is expected back. The bare 5 is no reference to a
  // thread and must not stop the ones before it from being read.
  f.catalog_entries = "/Threads [100 0 R 110 0 R 120 0 R 5]";
  // Not a page, a short /R, a name in /R: left out, the chain goes on.
  f.add(100, "<< /F 101 0 R /I 105 0 R >>");
  f.add(101, "<< /P 2 0 R /R [0 0 1 1] /N 102 0 R >>");
  f.add(102, "<< /P 3 0 R /R [0 0 1] /N 103 0 R >>");
  f.add(103, "<< /P 3 0 R /R [0 0 /A 1] /N 104 0 R >>");
  // The only usable bead comes last, so it is reached only if the three before it are dropped
  // while their /N is still followed. Its corners 1.5 2 and 3 4 give width 1.5 and height 2.
  f.add(104, bead(0, "1.5 2 3 4", 0));
  f.add(105, "<< /Title <85> >>");
  // No beads kept: dropped. /F not a reference: skipped.
  f.add(110, "<< /F 111 0 R >>");
  // The one bead names 2 0 R, which is not a page, and has no /N, so the thread ends with nothing
  // kept.
  f.add(111, "<< /P 2 0 R /R [0 0 1 1] >>");
  f.add(120, "<< /F [1] >>");
  auto threads = threads_of(f);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].title, "\uFFFD");
  ASSERT_EQ(threads[0].beads.size(), 1u);
  EXPECT_EQ(threads[0].beads[0].rect, (Rect{1.5f, 2, 1.5f, 2}));

  TaggedPdf dict_threads;
  // /Threads must be an array; a dictionary in its place gives no threads, just like a catalog
  // without the entry.
  dict_threads.catalog_entries = "/Threads << /F 1 0 R >>";
  EXPECT_TRUE(threads_of(dict_threads).empty());
  EXPECT_TRUE(threads_of(TaggedPdf{}).empty());
}

TEST(ArticleThreads, OpenChainStopsAtBeadLimit) {
  TaggedPdf f;
  f.catalog_entries = "/Threads [100 0 R]";
  f.add(100, "<< /F 1000 0 R >>");
  // Beads 1000 to 10999 each point at the next, and the last gets 0. As the chain has no loop,
  // only the limit can cut it short, so the test means something only while the limit is below
  // 10,000.
  for (std::uint32_t i = 0; i < 10'000; ++i) f.add(1000 + i, bead(0, "0 0 1 1", i + 1 < 10'000 ? 1001 + i : 0));
  auto threads = threads_of(f);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].beads.size(), limits::kMaxArticleThreadBeads);
}

TEST(ArticleThreads, OneChainListedManyTimesHitsTheLoadBudget) {
  TaggedPdf f;
  std::string list;
  for (int i = 0; i < 10'000; ++i) list += "100 0 R ";
  f.catalog_entries = "/Threads [" + list + "]";
  f.add(100, "<< /F 1000 0 R >>");
  // The modulo closes the ring: bead 5095 points back at 1000, so each pass over the thread loads
  // exactly 4096 beads.
  for (std::uint32_t i = 0; i < 4096; ++i) f.add(1000 + i, bead(0, "0 0 1 1", 1000 + (i + 1) % 4096));
  // The sink has to be in place before the threads are read, or the warning is not captured.
  CaptureSink sink(Level::Warn);
  auto threads = threads_of(f);
  // 65536 / 4096 = 16 full passes fit the budget. The other 9,984 listings are skipped together
  // under one warning, not one each.
  EXPECT_EQ(threads.size(), 16u);
  for (const auto& t : threads) EXPECT_EQ(t.beads.size(), 4096u);
  EXPECT_EQ(sink.messages(),
            std::vector<std::string>{"Article threads: bead budget of 65536 exhausted, remaining threads skipped"});
}

TEST(PageRefs, PageTreeOrderAndFailures) {
  // /Count equal to the kids takes them without loading; a page listed
  // twice counts once; a node met again adds nothing.
  auto doc = testing::open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  auto refs = doc->page_refs();
  ASSERT_TRUE(refs) << refs.error().display();
  EXPECT_EQ(*refs, (std::vector<ObjectRef>{{3, 0}, {4, 0}, {5, 0}}));

  // Object 1 is the catalog and object 2 the root of the page tree, so the objects passed in must
  // use other numbers. The /Size of 60000 leaves room above the highest one used, 10009.
  auto build = [](std::string pages_body, std::vector<std::pair<std::uint32_t, std::string>> objects) {
    testing::PdfFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, pages_body);
    for (auto& [id, body] : objects) b.object(id, body);
    auto at = b.classic_xref(b.pending_rows_with_free_head(), "/Size 60000 /Root 1 0 R");
    b.startxref(at);
    return b.take();
  };
  // Page 3 is kept, node 4 yields page 5, the second 3 is a duplicate, and 2 is the root listing
  // itself, which must not recurse. That leaves 3 and 5, in the order first met.
  auto twice = testing::open_bytes(build("<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 2 0 R] >>",
                                         {{3, "<< /Type /Page >>"}, {4, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>"},
                                          {5, "<< /Type /Page >>"}}));
  ASSERT_TRUE(twice);
  refs = twice->page_refs();
  ASSERT_TRUE(refs);
  EXPECT_EQ(*refs, (std::vector<ObjectRef>{{3, 0}, {5, 0}}));

  std::vector<std::pair<std::uint32_t, std::string>> chain;
  // Every node holds a single kid, the next node, and no /Count, so the walk has to load each
  // level to go on. The depth limit is met long before the chain runs out.
  for (std::uint32_t i = 0; i < 10'000; ++i)
    chain.emplace_back(10 + i, fmt::format("<< /Type /Pages /Kids [{} 0 R] >>", 11 + i));
  auto deep = testing::open_bytes(build("<< /Type /Pages /Kids [10 0 R] >>", chain));
  ASSERT_TRUE(deep);
  refs = deep->page_refs();
  // Too deep a tree is an error for the whole call; the pages found so far are not handed back as
  // a partial list.
  ASSERT_FALSE(refs);
  EXPECT_EQ(refs.error().display(), "Invalid PDF: Page tree nested deeper than 50 levels");
}

}  // namespace
}  // namespace pdf_kolim
