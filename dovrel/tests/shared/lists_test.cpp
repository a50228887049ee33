/*
 * Checks how a flat run of list items is assembled into nested lists, and how link strings are
 * sorted into URLs, internal paths and fragments. For lists, item builds the pending entries,
 * assemble_lists nests them, and outline writes the outcome as a compact string of parentheses.
 * The EPUB cases add the current chapter and the set of the book's chapters, since both decide
 * where a relative reference leads.
 */
#include <gtest/gtest.h>

#include "shared/lists.h"
#include "shared/model_helpers.h"
#include "shared/uri.h"

namespace dovrel {
namespace {

using test::para_text;
using test::paras;

// The defaults give a bullet in list 1, so a case spells out only what it varies.
PendingListItem item(std::string text, std::uint64_t level, std::uint64_t number = 0, std::uint64_t id = 1,
                     ListKind kind = ListKind::Bullet) {
  return PendingListItem{ListItem{paras({std::move(text)}), std::nullopt}, id, kind, level, number};
}

// "(a b(c d)) (e)": lists in parentheses, items by their first paragraph,
// nested lists after it; "@n" after a list that starts at n != 1.
std::string outline(const std::vector<Block>& blocks) {
  std::string out;
  for (const Block& b : blocks) {
    const List* l = b.get_if<List>();
    if (!l) continue;
    if (!out.empty()) out += ' ';
    out += '(';
    for (std::size_t i = 0; i < l->items.size(); ++i) {
      if (i) out += ' ';
      const auto& blocks_of_item = l->items[i].blocks;
      // An item that does not begin with a paragraph prints as "_", which makes the placeholder
      // items for skipped levels visible.
      const bool labelled = !blocks_of_item.empty() && blocks_of_item[0].get_if<Paragraph>();
      out += labelled ? para_text(blocks_of_item[0]) : "_";
      std::vector<Block> nested;
      for (const Block& ib : blocks_of_item)
        if (ib.get_if<List>()) nested.push_back(ib);
      if (!nested.empty()) out += outline(nested);
    }
    out += ')';
    if (l->start != 1) out += "@" + std::to_string(l->start);
  }
  return out;
}

TEST(AssembleLists, NestingAndContinuation) {
  using Items = std::vector<PendingListItem>;
  const auto dec = ListKind::Decimal;
  // A gap in decimal numbers ends the list, so 1, 2, 4 gives a second list that starts at 4; a
  // change of list id splits as well. Levels are not copied one for one: two items at level 3 form
  // a plain list, and "deep" at level 2 sits under a single placeholder. A shallower item after it
  // opens a list beside that one.
  const std::pair<Items, const char*> cases[] = {
      {{item("a", 0), item("b", 1), item("c", 1), item("d", 0)}, "(a(b c) d)"},
      {{item("1", 0, 1, 1, dec), item("2", 0, 2, 1, dec), item("4", 0, 4, 1, dec)}, "(1 2) (4)@4"},
      {{item("x", 0, 9), item("y", 0, 3)}, "(x y)"},  // bullets continue whatever their numbers
      {{item("a", 0, 0, 1), item("b", 0, 0, 2)}, "(a) (b)"},
      {{item("deep", 2), item("top", 0)}, "(_(deep)) (top)"},
      {{item("a", 3), item("b", 3)}, "(a b)"},
      {{item("a", 0), item("b", 3), item("c", 2)}, "(a(_(b)) (c))"},
  };
  for (const auto& [items, expected] : cases) EXPECT_EQ(outline(assemble_lists(items)), expected) << expected;
  EXPECT_TRUE(assemble_lists({}).empty());
}

TEST(AssembleLists, RisingLevelsStopAtTheNestingCap) {
  std::vector<PendingListItem> items;
  // Each item is one level deeper than the last, so uncapped nesting would make recursive code
  // such as outline go 100,000 calls deep.
  for (std::uint64_t i = 0; i < 100'000; ++i) items.push_back(item("i" + std::to_string(i), i));
  std::vector<Block> out = assemble_lists(std::move(items));
  ASSERT_EQ(out.size(), 1u);
  std::size_t depth = 0, in_deepest = 0;
  const List* l = out[0].get_if<List>();
  // Follows the last item of each list downwards. An item with a nested list holds its paragraph
  // and then that list, so a single block marks the deepest one.
  while (l) {
    ++depth;
    in_deepest = l->items.size();
    const auto& blocks = l->items.back().blocks;
    l = blocks.size() > 1 ? blocks.back().get_if<List>() : nullptr;
  }
  EXPECT_EQ(depth, kMaxListNesting);
  // Each list above the deepest holds one item, and the rest pile up at the bottom: with a cap of
  // 3, that would be 2 above and 99,998 below.
  EXPECT_EQ(in_deepest, 100'000 - (kMaxListNesting - 1));

  std::vector<Block> blocks;
  std::vector<PendingListItem> pending{item("a", 0)};
  // Flushing writes the lists to blocks and empties pending, ready for the next run of items.
  flush_pending_list_items(blocks, pending);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(outline(blocks), "(a)");
}

TEST(LinkTargets, SchemesFragmentsAndDrivePaths) {
  using K = LinkTarget::Kind;
  // A single letter and a colon mean a drive path only before a slash or backslash, so "C:x" is a
  // URL. A scheme must start with a letter and hold no space, which leaves "1abc:x" and "a b:c"
  // internal.
  const std::pair<const char*, LinkTarget> cases[] = {
      {"#sec2", {K::Fragment, "sec2"}},         {"#", {K::Fragment, ""}},
      {"mailto:a", {K::Url, "mailto:a"}},       {"custom+x.y-z:rest", {K::Url, "custom+x.y-z:rest"}},
      {"C:/docs/a.doc", {K::Internal, "C:/docs/a.doc"}}, {"C:\\docs\\a.doc", {K::Internal, "C:\\docs\\a.doc"}},
      {"C:x", {K::Url, "C:x"}},                 {"docs/a.doc", {K::Internal, "docs/a.doc"}},
      {"1abc:x", {K::Internal, "1abc:x"}},      {"", {K::Internal, ""}},
      {"a b:c", {K::Internal, "a b:c"}},
  };
  for (const auto& [text, target] : cases) EXPECT_EQ(parse_link_target(text), target) << text;
  // With false, the text is kept as an internal target, "#" included; with true, it is read as a
  // link.
  EXPECT_EQ(make_link_target(false, "#top"), (LinkTarget{K::Internal, "#top"}));
  EXPECT_EQ(make_link_target(true, "#top"), (LinkTarget{K::Fragment, "top"}));
}

TEST(LinkTargets, EpubHrefs) {
  using K = LinkTarget::Kind;
  const std::set<std::string, std::less<>> book{"OEBPS/ch1.xhtml", "OEBPS/ch2.xhtml"};
  const std::set<std::string, std::less<>> other{"OEBPS/ch1.xhtml"};
  const std::string chapter = "OEBPS/ch1.xhtml";
  // Fragments carry the full chapter path, so equal ids in two chapters stay apart. "ch2.xhtml"
  // resolves against the folder of the current chapter to "OEBPS/ch2.xhtml".
  EXPECT_EQ(epub_link_target(chapter, book, "#note%201"), (LinkTarget{K::Fragment, "OEBPS/ch1.xhtml#note 1"}));
  EXPECT_EQ(epub_link_target(chapter, book, "#"), (LinkTarget{K::Fragment, "OEBPS/ch1.xhtml"}));
  EXPECT_EQ(epub_link_target(chapter, book, "ch2.xhtml#s3"), (LinkTarget{K::Fragment, "OEBPS/ch2.xhtml#s3"}));
  EXPECT_EQ(epub_link_target(chapter, book, "ch2.xhtml"), (LinkTarget{K::Fragment, "OEBPS/ch2.xhtml"}));
  // Here the second chapter is not in the set, so the same reference stays internal with its text
  // unchanged.
  EXPECT_EQ(epub_link_target(chapter, other, "ch2.xhtml#s3"), (LinkTarget{K::Internal, "ch2.xhtml#s3"}));
  EXPECT_EQ(epub_link_target(chapter, book, "ch3.xhtml"), (LinkTarget{K::Internal, "ch3.xhtml"}));
  // A reference that matches no chapter keeps its percent escapes as written.
  EXPECT_EQ(epub_link_target(chapter, book, "%2e%2e/x"), (LinkTarget{K::Internal, "%2e%2e/x"}));
  EXPECT_EQ(epub_link_target(chapter, book, "mailto:x"), (LinkTarget{K::Url, "mailto:x"}));
  // An empty reference gives no target, whereas "#" points to the current chapter.
  EXPECT_EQ(epub_link_target(chapter, book, ""), std::nullopt);
}

}  // namespace
}  // namespace dovrel
