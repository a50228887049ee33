// Hostile structure trees: deep chains on a small stack, cyclic page trees,
// one kid array shared by every element, and mutated tagged files.
#include <gtest/gtest.h>

#include <random>

#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "platform/thread.h"
#include "structure_test_util.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::TaggedPdf;

// Each element is the only child of the one before it, so code that used a stack frame per element
// without a limit would need 100,000 frames.
TEST(StructureHostile, DeepChainOnSmallStack) {
  constexpr std::uint32_t kElements = 100'000;
  auto f = testing::tagged_with_root("[100 0 R]");
  for (std::uint32_t i = 0; i < kElements; ++i) {
    // Element 100 + i points to 101 + i. The last one, 100099, holds MCID 0 instead, the only
    // marked content in the file.
    const std::string k = i + 1 < kElements ? fmt::format("{} 0 R", 101 + i) : "0";
    f.add(100 + i, fmt::format("<< /S /Div /Pg 3 0 R /ActualText (d) /K {} >>", k));
  }
  auto doc = testing::open_bytes(f.build());
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Warn);
  struct Result {
    std::size_t depth = 0;
    std::size_t entries = 0;
    bool parsed = false;
  };
  // The stack is 1 MiB. The parse, the depth count and both builders run on it, and so does the
  // release of the tree, since parsed is local to the lambda.
  auto ran = platform::run_with_stack(1u << 20, [&] {
    Result r;
    auto parsed = parse_structure_tree(*doc, {});
    // A failed parse returns the default result, and the checks follow outside. The fatal ASSERT
    // macros can't be used in a lambda that returns a value.
    if (!parsed || !*parsed) return r;
    r.parsed = true;
    const StructTree& tree = **parsed;
    r.depth = testing::element_depth(tree.root_elements.at(0));
    auto map = build_structure_content_map(tree);
    for (const auto& [page, list] : map) r.entries += list.size();
    // The index is built only to run its walk on the small stack; its contents are not checked.
    auto index = build_actual_text_index(tree);
    (void)index;
    return r;
  });
  ASSERT_TRUE(ran.has_value()) << (ran ? "" : ran.error().spawn_error);
  EXPECT_TRUE(ran->parsed);
  // The depth equals the limit exactly, so the levels above the cut are kept and the tree is not
  // thrown away.
  EXPECT_EQ(ran->depth, limits::kMaxStructTreeDepth);
  EXPECT_EQ(ran->entries, 0u);  // the MCID sits below the cut
  // The whole message list is compared, so the cut has to be reported once and not once for each
  // skipped element.
  EXPECT_EQ(sink.messages(),
            std::vector<std::string>{"Structure tree nested deeper than 256 levels; deeper elements skipped"});
}

TEST(StructureHostile, PageTreeCycleEnds) {
  // The /Pages node lists itself and a subtree leading back to it.
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 99 0 R >>");
  // The two loops stand between the pages. Page 3 gets index 0, the repeated nodes add no pages,
  // and page 4 has to get index 1, which the element's /Pg then resolves to. A walk that stopped
  // at the first loop would miss page 4.
  b.object(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 5 0 R 4 0 R] /Count 2 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R >>");
  b.object(5, "<< /Type /Pages /Kids [2 0 R 5 0 R] >>");
  b.object(99, "<< /K [100 0 R] >>");
  b.object(100, "<< /S /P /Pg 4 0 R /K 0 >>");
  // /Size is one more than the highest object number, which is 100.
  auto at = b.classic_xref(b.pending_rows_with_free_head(), "/Size 101 /Root 1 0 R");
  b.startxref(at);
  auto doc = testing::open_bytes(b.take());
  ASSERT_TRUE(doc);
  auto parsed = parse_structure_tree(*doc, {});
  ASSERT_TRUE(parsed && *parsed);
  EXPECT_EQ((*parsed)->root_elements.at(0).page, 1u);
}

// If every element read the shared array, the tree would have 100,000 times 100,000 kids, or ten
// billion. The first element to reach it gets all the kids, and the others stay in the tree
// without any.
TEST(StructureHostile, SharedKidArrayIsReadOnce) {
  constexpr std::uint32_t kElements = 100'000;
  std::string mcids;
  // The longest entry, "99999 ", takes six characters, so seven for each entry is enough and the
  // string does not grow again.
  mcids.reserve(kElements * 7);
  for (std::uint32_t i = 0; i < kElements; ++i) mcids += fmt::format("{} ", i);
  std::string roots;
  auto f = testing::tagged_with_root("[]");
  // The list is emptied so that the root can be written once its long /K has been put together.
  f.objects.clear();
  for (std::uint32_t i = 0; i < kElements; ++i) {
    roots += fmt::format("{} 0 R ", 200 + i);
    f.add(200 + i, "<< /S /P /K 100 0 R >>");
  }
  f.add(99, "<< /K [" + roots + "] >>");
  f.add(100, "[" + mcids + "]");
  CaptureSink sink(Level::Warn);
  auto tree = testing::parse_tagged(f);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->root_elements.size(), kElements);
  EXPECT_EQ(tree->root_elements[0].kids.size(), kElements);
  for (std::size_t i = 1; i < kElements; ++i) ASSERT_TRUE(tree->root_elements[i].kids.empty()) << i;
  // There is one warning for each element but the first: 99,999.
  EXPECT_EQ(sink.messages().size(), kElements - 1);
  EXPECT_EQ(sink.messages().at(0), "Cycle in structure tree: /K object 100 already visited, skipping children");
}

// A small file with every kind of structure the readers handle.
std::string rich_tagged_file() {
  TaggedPdf f;
  f.pages = 3;
  f.catalog_entries = "/StructTreeRoot 99 0 R /Threads [150 0 R] /MarkInfo << /Marked true >>";
  f.add(99, "<< /Type /StructTreeRoot /RoleMap << /Heading1 /H1 /Para /P >> /K [100 0 R 110 0 R] >>");
  f.add(100, "<< /S /Document /K [101 0 R 102 0 R 103 0 R] >>");
  f.add(101, "<< /S /Heading1 /Pg 3 0 R /K 0 >>");
  f.add(102, "<< /S /Para /Pg 3 0 R /ActualText <FEFF0066006C> /K [1 << /Type /MCR /MCID 2 /Pg 4 0 R >>] >>");
  f.add(103, "<< /S /L /K [104 0 R] >>");
  f.add(104, "<< /S /LI /K [<< /S /Lbl /Pg 4 0 R /K 3 >> << /S /LBody /Pg 4 0 R /K 4 >>] >>");
  f.add(110, "<< /S /Table /K [111 0 R] >>");
  // The cell has one MCID in its page and one in form 120. The object reference leads to the
  // structure element 112, so its Span is read as part of the row.
  f.add(111, "<< /S /TR /K [<< /S /TD /Pg 5 0 R /K [5 << /Type /MCR /MCID 6 /Pg 5 0 R /Stm 120 0 R >>] >> "
             "<< /Type /OBJR /Obj 112 0 R >>] >>");
  f.add(112, "<< /S /WB /K [<< /S /Span /Pg 5 0 R /K 7 >>] >>");
  f.add(120, "<< /Subtype /Form /BBox [0 0 1 1] >>");
  f.add(150, "<< /F 151 0 R /I << /Title (T) >> >>");
  f.add(151, "<< /P 3 0 R /R [0 0 100 100] /N 152 0 R >>");
  // The two beads form a ring, 151 to 152 and back.
  f.add(152, "<< /P 4 0 R /R [0 0 100 100] /N 151 0 R >>");
  return f.build();
}

// Everything the readers do with one file; nothing may crash.
void read_everything(std::string bytes) {
  auto doc = PdfDocument::from_bytes(std::move(bytes));
  // Bytes that no longer open as a document are an accepted outcome. Article threads are read
  // below even when there is no tree, since they don't depend on it.
  if (!doc) return;
  auto parsed = parse_structure_tree(**doc, {});
  if (parsed && *parsed) {
    auto map = build_structure_content_map(**parsed);
    auto index = build_actual_text_index(**parsed);
    (void)map;
    (void)index;
  }
  (void)read_article_threads(**doc);
}

// This checks that the unmutated file reaches all the readers. Otherwise the mutation test could
// pass on a file that is rejected early.
TEST(StructureHostile, RichFileReadsWhole) {
  auto doc = testing::open_bytes(rich_tagged_file());
  ASSERT_TRUE(doc);
  auto parsed = parse_structure_tree(*doc, {});
  ASSERT_TRUE(parsed && *parsed);
  auto map = build_structure_content_map(**parsed);
  EXPECT_EQ(map.at(0).size(), 2u);
  // The three are MCID 2, which the Para takes from this page through its own /Pg, and the label
  // and body of the list item, 3 and 4.
  EXPECT_EQ(map.at(1).size(), 3u);
  EXPECT_EQ(map.at(2).size(), 4u);  // TD 5 and form 6, the WB entry, Span 7
  EXPECT_EQ(read_article_threads(*doc).size(), 1u);
}

TEST(StructureHostile, MutatedFiles) {
  const std::string base = rich_tagged_file();
  // The fixed seed makes a build repeat the same edits on every run, so a failing round can be
  // reproduced by its number.
  std::mt19937 rng(38);
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position is below the size, as erase, insert and substr require. Their lengths may run
      // past the end, where erase and substr stop.
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        case 1: bytes.erase(at, 1 + rng() % 16); break;
        // This inserts one to four copies of a single character. The literal has eight characters,
        // so the index 0 to 7 never picks the terminating null.
        case 2: bytes.insert(at, std::string(1 + rng() % 4, "0R[]<</K"[rng() % 8])); break;
        default: bytes.insert(at, bytes.substr(rng() % bytes.size(), 1 + rng() % 64)); break;
      }
      // An erase can remove the last byte, and the next edit would then take a remainder by zero.
      // One byte is put back to prevent that.
      if (bytes.empty()) bytes = "%";
    }
    SCOPED_TRACE(round);
    read_everything(std::move(bytes));
  }
}

}  // namespace
}  // namespace pdf_kolim
