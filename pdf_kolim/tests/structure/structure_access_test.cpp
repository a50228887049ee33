// The document's cached structure tree, ActualText index and article
// threads, the element budget of its tree parse, and deep resolution of
// objects.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "structure_test_util.h"
#include "text_page_pdf.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::open_bytes;
using testing::TaggedPdf;

// The tree depends on /StructTreeRoot alone. The first two cases have a root and give a tree
// whatever /MarkInfo says or omits, while /Marked true without a root gives null.
TEST(StructureAccess, WhenTheTreeIsRead) {
  struct Case {
    const char* name;
    std::string catalog_entries;
    bool tree;
  };
  const Case cases[] = {
      {"root without /MarkInfo", "/StructTreeRoot 99 0 R", true},
      {"root with /Marked false", "/StructTreeRoot 99 0 R /MarkInfo << /Marked false >>", true},
      {"marked without a root", "/MarkInfo << /Marked true >>", false},
      {"neither", "", false},
  };
  for (const Case& c : cases) {
    TaggedPdf f = testing::tagged_with_root("[100 0 R]");
    // This replaces all of the catalog's extra entries, so in the last two cases element 100 is
    // still in the file but nothing in the catalog leads to it.
    f.catalog_entries = c.catalog_entries;
    f.add(100, "<< /Type /StructElem /S /P /Pg 3 0 R /K 0 >>");
    auto doc = open_bytes(f.build());
    ASSERT_TRUE(doc) << c.name;
    auto first = doc->structure_tree_shared();
    EXPECT_EQ(first != nullptr, c.tree) << c.name;
    EXPECT_EQ(doc->structure_tree_shared(), first) << c.name;  // cached, absent answers too
    EXPECT_EQ(doc->structure_tree(), first) << c.name;         // one slot for both accessors
  }
}

TEST(StructureAccess, ActualTextIndex) {
  TaggedPdf none = testing::tagged_with_root("[100 0 R]");
  none.add(100, "<< /Type /StructElem /S /P /Pg 3 0 R /K 0 >>");
  auto plain = open_bytes(none.build());
  ASSERT_TRUE(plain);
  // A tree without any /ActualText gives a null index rather than an empty one, so callers test
  // the pointer first. The second call checks that the null answer is stable.
  EXPECT_EQ(plain->structure_tree_index(), nullptr);
  EXPECT_EQ(plain->structure_tree_index(), nullptr);

  // One element over content on pages 0 and 1: page 0 gets the text, page 1
  // is suppressed, both are covered.
  TaggedPdf f = testing::tagged_with_root("[100 0 R]", 2);
  f.add(100, "<< /Type /StructElem /S /Span /Pg 3 0 R /ActualText (whole) /K [101 0 R 102 0 R] >>");
  // Both references use MCID 0 and differ only in their page, so the index has to keep the page in
  // its keys. With the MCID alone the two would merge and covered_keys would hold one entry
  // instead of two.
  f.add(101, "<< /Type /MCR /Pg 3 0 R /MCID 0 >>");
  f.add(102, "<< /Type /MCR /Pg 4 0 R /MCID 0 >>");
  auto doc = open_bytes(f.build());
  ASSERT_TRUE(doc);
  auto index = doc->structure_tree_index();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(doc->structure_tree_index(), index);
  EXPECT_EQ(index->covered_keys.size(), 2u);
  ASSERT_EQ(index->replacements.size(), 1u);
  EXPECT_EQ(*index->replacements.begin()->second, "whole");
  // The id of a key is the zero-based page index here: 0 for the page that receives the text and 1
  // for the page whose content is suppressed.
  EXPECT_EQ(index->replacements.begin()->first.id, 0u);
  ASSERT_EQ(index->suppressed_keys.size(), 1u);
  EXPECT_EQ(index->suppressed_keys.begin()->id, 1u);
}

// Past the element budget the tree is given up and the page is read in
// geometric order: the root's /K holds one element and then more entries
// than the budget allows.
TEST(StructureAccess, TreeOverTheElementBudget) {
  // The content stream draws "Second" first, at y 600, and "First" after it, at y 700. The tree
  // lists MCID 0 and then MCID 1, so structure order gives "Second" before "First", while
  // geometric order, from the top down, gives the reverse. The order of the two words therefore
  // tells which reading was used.
  auto build = [](std::size_t extra) {
    testing::TextPagePdf f;
    f.content =
        "/P << /MCID 0 >> BDC BT /F1 10 Tf 72 600 Td (Second) Tj ET EMC\n"
        "/H1 << /MCID 1 >> BDC BT /F1 10 Tf 72 700 Td (First) Tj ET EMC\n";
    f.catalog_entries = "/StructTreeRoot 20 0 R /MarkInfo << /Marked true >>";
    std::string k = "21 0 R 22 0 R";
    k.reserve(k.size() + 2 * extra);
    // Each added entry is a bare 0, two characters with its space, which is what the reserve above
    // counts. With 10 extra entries /K has 12 in all; with the whole budget as extra it has two
    // more than the budget.
    for (std::size_t i = 0; i < extra; ++i) k += " 0";
    f.objects = {{20, "<< /Type /StructTreeRoot /K [" + k + "] >>"},
                 {21, "<< /Type /StructElem /S /P /Pg 3 0 R /K 0 >>"},
                 {22, "<< /Type /StructElem /S /H1 /Pg 3 0 R /K 1 >>"}};
    return f.build();
  };
  auto small = open_bytes(build(10));
  ASSERT_TRUE(small);
  ASSERT_NE(small->structure_tree_shared(), nullptr);
  auto tagged_text = small->extract_text_default(0);
  ASSERT_TRUE(tagged_text);
  // Ten extra entries stay within the budget, so the tree is used and MCID 0 leads although it
  // lies lower on the page.
  EXPECT_LT(tagged_text->find("Second"), tagged_text->find("First")) << *tagged_text;

  CaptureSink sink(Level::Debug);
  auto wide = open_bytes(build(limits::kStructTreeElementBudget));
  ASSERT_TRUE(wide);
  // Giving up the tree is not an error of the document: the accessor answers null and the
  // extraction below still succeeds.
  EXPECT_EQ(wide->structure_tree_shared(), nullptr);
  EXPECT_TRUE(sink.contains("Structure tree parse budget exceeded, falling back to content order"));
  auto text = wide->extract_text_default(0);
  ASSERT_TRUE(text);
  EXPECT_LT(text->find("First"), text->find("Second")) << *text;
}

// The only bead names itself as next and previous, a ring of one. The reader has to stop when it
// comes back to the start, which the bead count of 1 checks. The width of 100 is the right edge
// minus the left edge of /R.
TEST(StructureAccess, ArticleThreadsReadOnce) {
  TaggedPdf f;
  f.catalog_entries = "/Threads [30 0 R]";
  f.add(30, "<< /Type /Thread /F 31 0 R >>");
  f.add(31, "<< /Type /Bead /T 30 0 R /N 31 0 R /V 31 0 R /P 3 0 R /R [0 0 100 50] >>");
  auto doc = open_bytes(f.build());
  ASSERT_TRUE(doc);
  auto threads = doc->article_threads_shared();
  ASSERT_NE(threads, nullptr);
  ASSERT_EQ(threads->size(), 1u);
  ASSERT_EQ((*threads)[0].beads.size(), 1u);
  EXPECT_EQ((*threads)[0].beads[0].rect.width, 100);
  // Comparing the pointers, not the contents, shows that the second call returns the stored list
  // and does not read the threads again.
  EXPECT_EQ(doc->article_threads_shared(), threads);

  auto bare = open_bytes(TaggedPdf{}.build());
  ASSERT_TRUE(bare);
  auto empty = bare->article_threads_shared();
  // Without /Threads the list is empty but not null, unlike the tree and the index, which are null
  // when absent.
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->empty());
}

// Nothing asks for the tree, the index or the threads before the workers start, so the first fill
// of each cache happens while eight threads compete for it.
TEST(StructureAccess, ConcurrentFirstUse) {
  TaggedPdf f = testing::tagged_with_root("[100 0 R]");
  // The /ActualText is needed for the index to be non-null. Without it the condition in the
  // workers would be false even when the caches work.
  f.add(100, "<< /Type /StructElem /S /P /Pg 3 0 R /ActualText (x) /K 0 >>");
  auto doc = open_bytes(f.build());
  ASSERT_TRUE(doc);
  std::vector<std::thread> workers;
  std::vector<char> got(8);  // not vector<bool>: its packed bits race between writers
  // Each worker writes only its own element of got, and i is captured by value because the loop
  // goes on changing it while the workers run.
  for (std::size_t i = 0; i < got.size(); ++i)
    workers.emplace_back([&, i] {
      got[i] = doc->structure_tree_shared() && doc->structure_tree_index() && doc->article_threads_shared();
    });
  // The joins have to come before got is read: they order the workers' writes before the checks.
  for (auto& w : workers) w.join();
  for (bool g : got) EXPECT_TRUE(g);
  EXPECT_EQ(doc->structure_tree_shared(), doc->structure_tree_shared());
}

// Following a reference costs one level, and so does entering an array or dictionary. Whatever
// lies below the last level is returned as it stands, with its references intact.
TEST(ResolveDeep, Levels) {
  TaggedPdf f;
  f.add(10, "[11 0 R 5]");
  f.add(11, "<< /A 12 0 R >>");
  f.add(12, "(leaf)");
  f.add(13, "<< /Length 2 /Inner 12 0 R >>\nstream\nab\nendstream");
  f.add(14, "[14 0 R 14 0 R 14 0 R]");
  auto doc = open_bytes(f.build());
  ASSERT_TRUE(doc);
  const Object ref10 = Object::reference(10, 0);

  auto same = doc->resolve_deep(ref10, 0);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, ref10);
  auto one = doc->resolve_deep(ref10, 1);
  ASSERT_TRUE(one);
  // The single level is spent on loading object 10, so the array appears but its reference to 11
  // is untouched.
  EXPECT_EQ(*one, Object(Array{Object::reference(11, 0), Object(5)}));
  auto three = doc->resolve_deep(ref10, 3);
  ASSERT_TRUE(three);
  // The levels go to reference 10, its array and reference 11. The dictionary is loaded, but no
  // level is left to enter it, so /A stays a reference.
  EXPECT_EQ(*three, Object(Array{Object(Dictionary{{"A", Object::reference(12, 0)}}), Object(5)}));
  // Reference, array, reference, dictionary, reference: five levels.
  auto five = doc->resolve_deep(ref10, 5);
  ASSERT_TRUE(five);
  EXPECT_EQ(*five, Object(Array{Object(Dictionary{{"A", Object::string("leaf")}}), Object(5)}));

  // A missing object is null; a stream's dictionary is not entered.
  auto missing = doc->resolve_deep(Object(Array{Object::reference(90, 0)}), 2);
  ASSERT_TRUE(missing);
  // Two levels are just enough: one for the array given directly and one for the reference inside
  // it.
  EXPECT_EQ(*missing, Object(Array{Object()}));
  auto stream = doc->resolve_deep(Object::reference(13, 0), 5);
  ASSERT_TRUE(stream && stream->as_stream());
  EXPECT_EQ(*stream->dict()->get("Inner"), Object::reference(12, 0));

  // A reference whose load fails (here: one already being read on this
  // thread) stays as it is, with a warning.
  {
    CaptureSink warnings(Level::Warn);
    auto& guard = document_detail::object_load_guard();
    // Marking object 12 as being loaded makes the next load look like a nested one, which sets off
    // the cycle check without a cyclic file.
    guard.loading.insert(ObjectRef{12, 0});
    auto kept = doc->resolve_deep(Object(Array{Object::reference(12, 0)}), 2);
    // The set is emptied before the assertions, because a failing ASSERT leaves the test at once
    // and would keep object 12 marked for later loads on this thread.
    guard.loading.clear();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, Object(Array{Object::reference(12, 0)}));
    EXPECT_TRUE(warnings.contains(
        "Failed to resolve reference ObjectRef { id: 12, gen: 0 }: Circular reference detected: object 12 0 R"));
  }

  // An array naming itself three times: the copy stops growing at the budget.
  CaptureSink sink(Level::Warn);
  // Each round takes two levels, the reference and its array, and triples the number of
  // references. 1000 levels would allow 500 rounds, so the limit on references, not the depth, has
  // to end the copy. The result is still a value, not an error.
  auto grown = doc->resolve_deep(Object::reference(14, 0), 1000);
  ASSERT_TRUE(grown);
  EXPECT_TRUE(sink.contains("Deep resolution stopped after 100000 references"));
}

}  // namespace
}  // namespace pdf_kolim
