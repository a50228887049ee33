#include "pdf_kolim/name_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/outline.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

Object parse(std::string_view text) {
  auto r = parse_pdf_object(text);
  EXPECT_TRUE(r) << text;
  return r ? r->object : Object();
}

// Objects by number, served through a resolver that counts its calls; a
// missing number is a load error.
struct Store {
  std::unordered_map<std::uint32_t, Object> objects;
  int calls = 0;

  void add(std::uint32_t id, std::string_view text) { objects[id] = parse(text); }
  ResolveFn resolver() {
    return [this](std::uint32_t id, std::uint16_t) -> PdfResult<Object> {
      ++calls;
      auto it = objects.find(id);
      if (it == objects.end()) return std::unexpected(PdfError(PdfError::ObjectNotFound{id, 0}));
      return it->second;
    };
  }
};

std::optional<Object> lookup(Store& store, std::string_view catalog, std::string_view name) {
  const Object c = parse(catalog);
  return lookup_named_destination(*c.as_dictionary(), name, store.resolver());
}

TEST(NamedDestinations, DestsDictionaryBeforeTheNameTree) {
  Store s;
  s.add(10, "<< /Names [(a) [2 0 R /Fit] (b) [3 0 R /Fit]] >>");
  s.add(11, "<< /D [4 0 R /FitH 5] >>");
  const std::string catalog =
      "<< /Dests << /a [1 0 R /Fit] /c 11 0 R /nod << /S /GoTo >> /named << /D /other >> >> "
      "/Names << /Dests 10 0 R >> >>";
  EXPECT_EQ(lookup(s, catalog, "a"), parse("[1 0 R /Fit]"));
  EXPECT_EQ(lookup(s, catalog, "b"), parse("[3 0 R /Fit]"));
  EXPECT_EQ(lookup(s, catalog, "c"), parse("[4 0 R /FitH 5]"));
  // A dictionary without /D falls through to the tree, which lacks it.
  EXPECT_FALSE(lookup(s, catalog, "nod"));
  // A /D that is a name comes back as that name.
  EXPECT_EQ(lookup(s, catalog, "named"), Object::name("other"));
  EXPECT_FALSE(lookup(s, "<< >>", "a"));
  EXPECT_FALSE(lookup(s, "<< /Names 99 0 R >>", "a"));
}

TEST(NamedDestinations, DestsKeysCompareAsRawBytes) {
  Store s;
  Dictionary dests;
  dests.set("\xFF", parse("[1 0 R /Fit]"));
  dests.set("\xEF\xBF\xBD", parse("[2 0 R /Fit]"));  // U+FFFD, the lossy form of 0xFF
  const Dictionary catalog{{"Dests", dests}};
  EXPECT_EQ(lookup_named_destination(catalog, "\xFF", s.resolver()), parse("[1 0 R /Fit]"));
  EXPECT_EQ(lookup_named_destination(catalog, "\xEF\xBF\xBD", s.resolver()), parse("[2 0 R /Fit]"));
}

TEST(NameTree, PairsKidsAndLimits) {
  Store s;
  s.add(20, "<< /Kids [21 0 R 22 0 R 23 0 R] >>");
  s.add(21, "<< /Limits [(a) (m)] /Names [(a) 1 (m) 2 (n) 3] >>");
  s.add(22, "<< /Limits [(x) (y) (z)] /Names [(n) 4 (x) [5 0 R]] >>");
  s.add(23, "<< /Names [(dup) [6 0 R] (dup) [7 0 R] (odd)] >>");
  const Object root = Object::reference(20, 0);
  auto find = [&](std::string_view key) { return find_in_name_tree(root, key, s.resolver()); };
  // 'n' lies outside ('a', 'm'): the first kid is skipped; the second kid's
  // three-element /Limits do not count, so it is searched.
  EXPECT_FALSE(find("n"));  // its value 4 is no destination
  EXPECT_EQ(find("x"), parse("[5 0 R]"));
  EXPECT_FALSE(find("m"));  // found in the first kid: 2 is no destination, and the search ends there
  EXPECT_EQ(find("dup"), parse("[6 0 R]"));
  EXPECT_FALSE(find("odd"));
  EXPECT_FALSE(find("zz"));
}

TEST(NameTree, LimitsAreByteOrdered) {
  Store s;
  s.add(30, "<< /Kids [31 0 R] >>");
  s.add(31, "<< /Limits [(a) (m)] /Names [(m) [1 0 R] (ma) [2 0 R]] >>");
  const Object root = Object::reference(30, 0);
  EXPECT_EQ(find_in_name_tree(root, "m", s.resolver()), parse("[1 0 R]"));
  EXPECT_FALSE(find_in_name_tree(root, "ma", s.resolver()));  // 'ma' sorts after 'm'
}

// A chain of `levels` nodes below the root; the leaf holds (leaf).
void chain(Store& s, int levels, int copies = 1) {
  for (int i = 0; i < levels; ++i) {
    std::string kids;
    for (int c = 0; c < copies; ++c) kids += fmt::format("{} 0 R ", 101 + i);
    s.add(100 + i, fmt::format("<< /Kids [{}] >>", kids));
  }
  s.add(100 + levels, "<< /Names [(leaf) [9 0 R /Fit]] >>");
}

TEST(NameTree, DepthBound) {
  {
    Store s;
    chain(s, 32);
    EXPECT_EQ(find_in_name_tree(Object::reference(100, 0), "leaf", s.resolver()), parse("[9 0 R /Fit]"));
  }
  for (int levels : {33, 40}) {
    Store s;
    chain(s, levels);
    EXPECT_FALSE(find_in_name_tree(Object::reference(100, 0), "leaf", s.resolver())) << levels;
  }
}

TEST(NameTree, RepeatedKidsAreSearchedOnce) {
  Store s;
  chain(s, 32, 1000);
  EXPECT_FALSE(find_in_name_tree(Object::reference(100, 0), "missing", s.resolver()));
  EXPECT_LT(s.calls, 100);
  s.calls = 0;
  EXPECT_EQ(find_in_name_tree(Object::reference(100, 0), "leaf", s.resolver()), parse("[9 0 R /Fit]"));
  EXPECT_LT(s.calls, 100);
}

// A node reached first deep in the tree and later from higher up is
// searched again: with more depth left it may reach further.
TEST(NameTree, NodeMetAgainHigherUpIsSearchedAgain) {
  Store s;
  // Root 99 lists a chain whose end (depth 31) leads to node 500 at depth
  // 32, where the leaf below it is out of reach; then node 500 directly.
  chain(s, 30);
  s.objects[130] = parse("<< /Kids [500 0 R] >>");
  s.add(500, "<< /Kids [501 0 R] >>");
  s.add(501, "<< /Names [(deep) [8 0 R]] >>");
  s.add(99, "<< /Kids [100 0 R 500 0 R] >>");
  EXPECT_EQ(find_in_name_tree(Object::reference(99, 0), "deep", s.resolver()), parse("[8 0 R]"));
}

TEST(NamedDestinations, Fixture) {
  auto doc = PdfDocument::open(PDF_KOLIM_FIXTURE_ROOT "/pdf/006-pdflatex-outline_pdflatex-outline.pdf");
  ASSERT_TRUE(doc) << doc.error().display();
  EXPECT_EQ(lookup_named_destination(**doc, "section.1"), parse("[59 0 R /XYZ 124.802 716.092 null]"));
  EXPECT_EQ(lookup_named_destination(**doc, "section.9"), parse("[67 0 R /XYZ 124.802 514.86 null]"));
  EXPECT_FALSE(lookup_named_destination(**doc, "section.10"));
}

std::vector<OutlineItem> three_levels() {
  auto page = [](std::uint64_t p) { return OutlineDest{OutlineDest::Page{p}}; };
  std::vector<OutlineItem> top;
  top.emplace_back("1", page(0),
                   std::vector<OutlineItem>{OutlineItem("1.1", page(1), {OutlineItem("1.1.1", page(2))}),
                                            OutlineItem("1.2", OutlineDest{OutlineDest::Named{"x"}})});
  top.emplace_back("2", std::nullopt, std::vector<OutlineItem>{OutlineItem("2.1", page(5))});
  return top;
}

std::string titles(const std::vector<BookmarkEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += e.title + (e.page_index ? fmt::format("@{}", *e.page_index) : "") + " ";
  return out;
}

TEST(BookmarkEntries, Modes) {
  const auto outline = three_levels();
  struct Case {
    std::uint32_t mode, max;
    std::string expected;
  };
  const Case cases[] = {
      {0, 0, "1@0 2 "},
      {1, 2, "1@0 1.1@1 1.2 2 2.1@5 "},
      {1, 0, "1@0 2 "},
      {2, 0, "1@0 1.1@1 1.1.1@2 1.2 2 2.1@5 "},
  };
  for (const auto& c : cases) {
    std::vector<BookmarkEntry> out;
    collect_bookmark_entries(outline, 1, c.mode, c.max, out);
    EXPECT_EQ(titles(out), c.expected) << c.mode << " " << c.max;
  }
}

TEST(BookmarkEntries, DeepOutlineNeedsNoRecursion) {
  std::vector<OutlineItem> top(1);
  OutlineItem* at = &top[0];
  for (int i = 0; i < 200'000; ++i) {
    at->children.emplace_back(fmt::format("{}", i), OutlineDest{OutlineDest::Page{static_cast<std::uint64_t>(i)}});
    at = &at->children[0];
  }
  std::vector<BookmarkEntry> out;
  collect_bookmark_entries(top, 1, 2, 0, out);
  EXPECT_EQ(out.size(), 200'001u);
  EXPECT_EQ(out.back().page_index, 199'999u);
}

}  // namespace
}  // namespace pdf_kolim
