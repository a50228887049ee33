/*
 * Checks how runs of styled paragraphs become quote and code blocks, how a paragraph made only of
 * formulas is recognised, and how blocks flatten to plain text. The grouping tests push paragraphs
 * in document order into a BlockStyleState together with the output vector, then call flush once
 * to write out the run still held. Plain text is compared as whole strings, so separators and
 * empty cells count as much as the words.
 */
#include <gtest/gtest.h>

#include "shared/blockstyle.h"
#include "shared/model_helpers.h"
#include "shared/plain_text.h"

namespace dovrel {
namespace {

using test::para;
using test::paras;
using test::text;

TEST(BlockStyle, StyleNames) {
  // Letter case, outer spaces and "_20_" in place of a space make no difference, but the rest has
  // to match as a whole: "Quote 2" and "Code" give None.
  const std::pair<const char*, BlockStyleKind> cases[] = {
      {"Intense_20_Quote", BlockStyleKind::Quote},   {" QUOTE ", BlockStyleKind::Quote},
      {"Block Text", BlockStyleKind::Quote},         {"Quotations", BlockStyleKind::Quote},
      {"HTML Preformatted", BlockStyleKind::Preformatted}, {"Source Code", BlockStyleKind::Preformatted},
      {"Preformatted_20_Text", BlockStyleKind::Preformatted},
      {"Quote 2", BlockStyleKind::None},             {"Code", BlockStyleKind::None},
      {"", BlockStyleKind::None},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(block_style_kind_of_name(name), kind) << name;
}

std::vector<Block> group(std::vector<std::pair<BlockStyleKind, std::string>> paragraphs) {
  std::vector<Block> out;
  BlockStyleState state;
  for (auto& [kind, t] : paragraphs) {
    std::vector<Inline> inlines;
    // An empty string becomes a paragraph without inlines, while " " keeps a blank Text, so both
    // forms of blank paragraph can be tested.
    if (!t.empty()) inlines.push_back(text(t));
    state.push(kind, std::move(inlines), out);
  }
  // No later paragraph ends the last run, so flush has to write it.
  state.flush(out);
  EXPECT_TRUE(state.idle());
  return out;
}

TEST(BlockStyle, GroupsRunsOfOneKind) {
  const auto Q = BlockStyleKind::Quote, P = BlockStyleKind::Preformatted;
  // The blank quote between "a" and "b" is dropped without splitting the quote. In the code run
  // the blanks at both ends go, but the one between "x" and "  y" stays as an empty line, giving
  // "x\n\n  y" with the indent kept.
  auto out = group({{Q, "a"}, {Q, " "}, {Q, "b"}, {P, ""}, {P, "x"}, {P, ""}, {P, "  y"}, {P, " "}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], Block{Quote{paras({"a", "b"})}});
  EXPECT_EQ(out[1], (Block{CodeBlock{"x\n\n  y", std::nullopt}}));
  EXPECT_TRUE(group({{Q, " "}, {Q, ""}}).empty());
  EXPECT_TRUE(group({{P, " "}, {P, ""}}).empty());
  // Line breaks inside a preformatted paragraph come through as newlines.
  std::vector<Block> code;
  BlockStyleState state;
  state.push(P, {text("a"), Inline{LineBreak{}}, text("b")}, code);
  state.flush(code);
  EXPECT_EQ(code, (std::vector<Block>{Block{CodeBlock{"a\nb", std::nullopt}}}));
}

TEST(BlockStyle, DisplayMath) {
  using Tex = std::optional<std::vector<std::string>>;
  // A line break and blank text between formulas are ignored. Visible text, an anchor or the lack
  // of a formula gives nullopt.
  EXPECT_EQ(display_math_of_paragraph({Inline{Math{"a"}}, Inline{LineBreak{}}, text(" "), Inline{Math{"b"}}}),
            (Tex{{"a", "b"}}));
  EXPECT_EQ(display_math_of_paragraph({Inline{Math{"a"}}, text("where")}), std::nullopt);
  EXPECT_EQ(display_math_of_paragraph({text(" ")}), std::nullopt);
  EXPECT_EQ(display_math_of_paragraph({Inline{Math{"a"}}, Inline{Anchor{"x"}}}), std::nullopt);
}

TEST(PlainText, FlattensBlocks) {
  List list{{ListItem{paras({"a"}), "1."}, ListItem{paras({"b1", "b2"}), std::nullopt}}, 1, ListKind::Decimal};
  EXPECT_EQ(block_plain_text(Block{list}), "a b1 b2");

  Table table;
  table.rows.push_back({TableSlot{TableSlot::Cell{paras({"x"}), 1, 2}}, TableSlot{TableSlot::Cell{{}, 1, 1}},
                        TableSlot{TableSlot::Cell{paras({"y"}), 1, 1}}});
  table.rows.push_back({TableSlot{TableSlot::Covered{0, 0}}, TableSlot{TableSlot::Cell{paras({"z"}), 1, 1}}});
  // The empty cell keeps its separator, hence two spaces between "x" and "y"; the covered slot
  // adds none.
  EXPECT_EQ(block_plain_text(Block{table}), "x  y z");
  EXPECT_EQ(table_slot_plain_text(table.rows[1][0]), std::nullopt);

  // The thematic break has no text but is still set off by a space.
  EXPECT_EQ(block_plain_text(Block{Quote{{para("p"), Block{ThematicBreak{}}}}}), "p ");
  EXPECT_EQ(block_plain_text(Block{CodeBlock{"a\n b\n", "rust"}}), "a\n b\n");
  EXPECT_EQ(block_plain_text(Block{Paragraph{{text("a"), Inline{LineBreak{}}, Inline{NoteRef{"n"}},
                                              Inline{Checkbox{true}}, Inline{Image{"alt", std::nullopt}}}}}),
            "a\n[x]alt");
  EXPECT_TRUE(math_blocks_from_tex({}).empty());
  EXPECT_EQ(math_blocks_from_tex({"x", "y"}), (std::vector<Block>{Block{MathBlock{"x"}}, Block{MathBlock{"y"}}}));
}

}  // namespace
}  // namespace dovrel
