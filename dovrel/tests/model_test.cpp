/*
 * Checks the texts of document errors and the value behaviour of the document model. Errors are
 * rendered once for users and once in a debug form that shows each field. The model tests build
 * blocks and inlines, which hold one of several alternatives reached through get_if, and check
 * style clearing, copying and comparison through nested content.
 */
#include <gtest/gtest.h>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {
namespace {

TEST(DocError, DisplayTexts) {
  struct Case {
    DocError error;
    const char* display;
    const char* debug;
  };
  // Consecutive pages collapse into ranges, so 1, 2, 3, 5, 7, 8 reads 1-3, 5, 7-8. A single page
  // takes the singular verb, and a list covering the whole document is summed up as all pages.
  // Page 3 of 3 is not such a list. The debug form keeps the full list.
  const Case cases[] = {
      {DocError::unsupported("x"), "unsupported input: x", "Unsupported(\"x\")"},
      {DocError::needs_ocr({1, 2, 3, 5, 7, 8}, 10), "pages 1-3, 5, 7-8 of 10 need OCR",
       "NeedsOcr { pages: [1, 2, 3, 5, 7, 8], page_count: 10 }"},
      {DocError::needs_ocr({3}, 3), "page 3 of 3 needs OCR", "NeedsOcr { pages: [3], page_count: 3 }"},
      {DocError::needs_ocr({1, 2}, 2), "all 2 pages need OCR", "NeedsOcr { pages: [1, 2], page_count: 2 }"},
      {DocError::needs_ocr({0, 1}, 5), "pages 0-1 of 5 need OCR", "NeedsOcr { pages: [0, 1], page_count: 5 }"},
      {DocError::malformed_in("x", "d"), "malformed document (x): d", "Malformed { part: Some(\"x\"), detail: \"d\" }"},
      {DocError::malformed("d"), "malformed document: d", "Malformed { part: None, detail: \"d\" }"},
      {DocError::encrypted(), "document is encrypted", "Encrypted"},
      {DocError::resource_limit(limits::kMaxXmlDepth, "element nesting exceeds 256"),
       "resource limit exceeded (max_xml_depth): element nesting exceeds 256",
       "ResourceLimit { limit: \"max_xml_depth\", detail: \"element nesting exceeds 256\" }"},
      {DocError::missing_part("word/document.xml"), "missing required part: word/document.xml",
       "MissingPart { part: \"word/document.xml\" }"},
      {DocError::io(platform::IoError::custom(platform::IoKind::NotFound, "gone")), "io error: gone",
       "Io(Custom { kind: NotFound, error: \"gone\" })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
  EXPECT_EQ(DocError::encrypted().kind(), DocError::Kind::Encrypted);
  EXPECT_EQ(DocError::missing_part("p").kind_name(), "MissingPart");
}

TEST(DocumentModel, ClearInlineStylesKeepsOtherFlagsInsideLinks) {
  // Bold, italic and strikethrough all start out true, so a flag cleared by mistake shows up in
  // the checks below.
  auto styled = [](std::string text) { return Text{std::move(text), true, true, true, false}; };
  std::vector<Inline> inlines;
  inlines.emplace_back(styled("a"));
  // The resulting tree is a, then a link holding b and a second link holding c, then a checkbox.
  // Reaching c takes two levels of descent.
  Link inner{LinkTarget{LinkTarget::Kind::Url, "https://x"}, {}};
  inner.children.emplace_back(styled("c"));
  Link outer{LinkTarget{LinkTarget::Kind::Fragment, "f"}, {}};
  outer.children.emplace_back(styled("b"));
  outer.children.emplace_back(std::move(inner));
  inlines.emplace_back(std::move(outer));
  inlines.emplace_back(Checkbox{true});

  // The flags stand in the order bold, italic, strikethrough, so this asks for italic alone to be
  // cleared.
  clear_inline_styles(inlines, InlineStyleFlags{false, true, false});
  // The pointers refer into inlines, which must not be changed while they are in use.
  std::vector<const Text*> texts{inlines[0].get_if<Text>()};
  const Link* l1 = inlines[1].get_if<Link>();
  texts.push_back(l1->children[0].get_if<Text>());
  texts.push_back(l1->children[1].get_if<Link>()->children[0].get_if<Text>());
  for (const Text* t : texts) {
    // The fatal form of the check ends the test before a null pointer is dereferenced.
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->bold) << t->text;
    EXPECT_FALSE(t->italic) << t->text;
    EXPECT_TRUE(t->strikethrough) << t->text;
  }
  EXPECT_EQ(inlines[2], Inline(Checkbox{true}));

  // No flag requested: nothing changes.
  std::vector<Inline> untouched{Inline(styled("z"))};
  clear_inline_styles(untouched, InlineStyleFlags{});
  EXPECT_TRUE(untouched[0].get_if<Text>()->italic);
}

TEST(DocumentModel, BlocksNestAndCompare) {
  Quote quote;
  quote.blocks.emplace_back(Paragraph{{Inline(Text{"q"})}});
  TableSlot::Cell cell;
  cell.blocks.emplace_back(std::move(quote));
  Table table;
  table.rows.push_back({TableSlot{std::move(cell)}, TableSlot{TableSlot::Covered{0, 0}}});
  DocumentModel model;
  model.blocks.emplace_back(std::move(table));
  model.notes.push_back(Note{"1", {Block(ThematicBreak{})}, NoteKind::Endnote});
  EXPECT_EQ(model.blocks[0].kind(), Block::Kind::Table);
  // The copy must be deep. If it shared storage with model, the change made below would show in
  // both and they would still compare equal.
  DocumentModel copy = model;
  EXPECT_EQ(copy, model);
  // The change sits in one slot of a nested row, so comparison has to descend that far to see it.
  copy.blocks[0].get_if<Table>()->rows[0][1] = TableSlot{TableSlot::Covered{0, 1}};
  EXPECT_NE(copy, model);
}

// Built in place from an alternative's members, a block or inline equals
// the one built from that alternative.
TEST(DocumentModel, InPlaceAlternativesEqualMovedOnes) {
  // The text is too long for the usual small-string buffer, so copying the inlines also copies
  // heap storage.
  std::vector<Inline> inlines{Inline{Text{"a run longer than a short string", true}}, Inline{LineBreak{}}};
  const Block moved{Paragraph{inlines}};
  // inlines is copied into both blocks, so they start from equal content and differ just in how
  // they are built.
  const Block in_place(std::in_place_type<Paragraph>, inlines);
  EXPECT_EQ(in_place.kind(), BlockKind::Paragraph);
  EXPECT_EQ(in_place, moved);
  const Inline text(std::in_place_type<Text>, "x", false, true);
  // The inner parentheses are needed because the preprocessor would otherwise split the argument
  // at the commas inside the braces.
  EXPECT_EQ(text, (Inline{Text{"x", false, true}}));
}

}  // namespace
}  // namespace dovrel
