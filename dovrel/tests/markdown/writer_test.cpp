// The document writer on built models: blocks, lists, notes, math, links.
#include <gtest/gtest.h>
#include <tuple>

#include "dovrel/markdown.h"
#include "model_builders.h"
#include "platform/log.h"
#include "render/markdown/inline.h"

namespace dovrel {
namespace {

using namespace test;

TEST(MarkdownWriter, Headings) {
  EXPECT_EQ(render_markdown(doc({heading("T", 0)})), "# T\n");
  EXPECT_EQ(render_markdown(doc({heading("T", 9)})), "###### T\n");
  EXPECT_EQ(render_markdown(doc({heading("   ", 2)})), "");
  EXPECT_EQ(render_markdown(doc({heading("Item #", 2)})), "## Item \\#\n");
  EXPECT_EQ(render_markdown(doc({})), "");
}

TEST(MarkdownWriter, ParagraphCleanUp) {
  EXPECT_EQ(render_markdown(doc({para({text("word  "), LineBreak{}})})), "word\n");
  EXPECT_EQ(render_markdown(doc({para("  x  ")})), "x\n");
  EXPECT_EQ(render_markdown(doc({para("_ _ _")})), "\\_ _ _\n");
  EXPECT_EQ(render_markdown(doc({para({text("a"), LineBreak{}, text("b")})})), "a\\\nb\n");
  // A literal backslash alone on a line is text, not a hard break.
  EXPECT_EQ(render_markdown(doc({para({text("a"), LineBreak{}, text("\\")})})), "a\\\n\\\\\n");
  EXPECT_EQ(render_markdown(doc({para("    ")})), "");
  // One line with blanks at its ends, in ASCII or not, and backslashes.
  EXPECT_EQ(render_markdown(doc({para("\t\u2002caf\u00e9 \u2019\u2002 ")})), "caf\u00e9 \u2019\n");
  EXPECT_EQ(render_markdown(doc({para(" a\\ ")})), "a\\\\\n");
  EXPECT_EQ(render_markdown(doc({para("  \\  ")})), "\\\\\n");
  EXPECT_EQ(render_markdown(doc({para({text(" \u00e9"), LineBreak{}})})), "\u00e9\n");
  EXPECT_EQ(render_markdown(doc({para({text(" "), LineBreak{}})})), "");
  // A trailing break is dropped, so what precedes it ends the paragraph.
  EXPECT_EQ(render_markdown(doc({para({text("+"), LineBreak{}, text(" ")})})), "\\+\n");
  // "-|" under a line would make it a table header.
  EXPECT_EQ(render_markdown(doc({para({text("a"), LineBreak{}, text("-|")})})), "a\\\n\\-|\n");
  EXPECT_EQ(render_markdown(doc({para({text("a"), LineBreak{}, text("|:-:|")})})), "a\\\n|:\\-:|\n");
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

using namespace test;

Block list_of(ListKind kind, std::uint64_t start, std::vector<std::string> items) {
  List l;
  l.kind = kind;
  l.start = start;
  for (auto& s : items) l.items.push_back(ListItem{{para(std::move(s))}, std::nullopt});
  return l;
}

TEST(MarkdownWriter, Lists) {
  EXPECT_EQ(render_markdown(doc({list_of(ListKind::Decimal, 3, {"a", "b"})})), "3. a\n4. b\n");
  const std::string letters = render_markdown(doc({list_of(ListKind::UpperLetter, 1, std::vector<std::string>(28, "x"))}));
  EXPECT_NE(letters.find("\n- AB. x\n"), std::string::npos);
  EXPECT_EQ(letters.substr(0, 7), "- A. x\n");

  List labelled;
  labelled.kind = ListKind::Decimal;
  labelled.items.push_back(ListItem{{para("x")}, std::string("(a)")});
  EXPECT_EQ(render_markdown(doc({labelled})), "- (a) x\n");

  List loose;
  loose.items.push_back(ListItem{{para("a"), para("b")}, std::nullopt});
  EXPECT_EQ(render_markdown(doc({loose})), "- a\n\n  b\n");

  List saturated = std::get<List>(list_of(ListKind::Decimal, UINT64_MAX, {"a", "b"}).value);
  EXPECT_EQ(render_markdown(doc({saturated})), "18446744073709551615. a\n18446744073709551615. b\n");

  List bare;
  bare.items.push_back(ListItem{});
  EXPECT_EQ(render_markdown(doc({bare})), "- \n");

  // A nested list is indented by the width of its parent's marker.
  List outer = std::get<List>(list_of(ListKind::Decimal, 10, {"a"}).value);
  outer.items[0].blocks.push_back(list_of(ListKind::Bullet, 1, {"b"}));
  EXPECT_EQ(render_markdown(doc({outer})), "10. a\n\n    - b\n");

  // Under a labelled or lettered item, later lines align with the label:
  // indented past it, a nested list would read as indented code.
  List lettered = std::get<List>(list_of(ListKind::LowerRoman, 2, {"a"}).value);
  lettered.items[0].blocks.push_back(list_of(ListKind::Bullet, 1, {"b"}));
  EXPECT_EQ(render_markdown(doc({lettered})), "- ii. a\n\n  - b\n");
  List labelled_nest = labelled;
  labelled_nest.items[0].blocks.push_back(para("y"));
  EXPECT_EQ(render_markdown(doc({labelled_nest})), "- (a) x\n\n  y\n");
}

TEST(MarkdownWriter, Notes) {
  const Note n1{"n1", {para("b")}};
  EXPECT_EQ(render_markdown(doc({para({text("a"), NoteRef{"n1"}})}, {n1})), "a[^1]\n\n[^1]: b\n");
  const Note body{"n1", {para("a"), para("c")}};
  EXPECT_EQ(render_markdown(doc({para({text("x"), NoteRef{"n1"}})}, {body})), "x[^1]\n\n[^1]: a\n\n    c\n");

  // Cited notes first in citation order, a note cited from a note right
  // after it, uncited ones last; blank notes neither numbered nor written.
  const Note a{"a", {para({text("A"), NoteRef{"c"}})}}, b{"b", {para("B")}}, c{"c", {para("C")}},
      uncited{"u", {para("U")}}, blank{"z", {para("  ")}};
  EXPECT_EQ(render_markdown(doc({para({text("x"), NoteRef{"b"}, NoteRef{"a"}, NoteRef{"z"}, NoteRef{"b"}})},
                                {uncited, a, blank, b, c})),
            "x[^1][^2][^1]\n\n[^1]: B\n\n[^2]: A[^3]\n\n[^3]: C\n\n[^4]: U\n");

  // A second note with a written number is dropped with a debug record.
  platform::log::CaptureSink capture;
  const Note first{"d", {para("one")}}, second{"d", {para("two")}};
  EXPECT_EQ(render_markdown(doc({para({text("x"), NoteRef{"d"}})}, {first, second})), "x[^1]\n\n[^1]: one\n");
  EXPECT_TRUE(capture.contains("duplicate note id d dropped from output"));
}

TEST(MarkdownWriter, NoteChainsDoNotRecurse) {
  std::vector<Note> notes;
  for (int i = 0; i < 100000; ++i)
    notes.push_back(Note{std::to_string(i), {para({text("n"), NoteRef{std::to_string(i + 1)}})}});
  const std::string out = render_markdown(doc({para({text("x"), NoteRef{"0"}})}, std::move(notes)));
  EXPECT_NE(out.find("\n\n[^100000]: n\n"), std::string::npos);
}

TEST(MarkdownWriter, MathCodeAndRules) {
  EXPECT_EQ(render_markdown(doc({MathBlock{"x$y"}})), "$$\nx\\$y\n$$\n");
  EXPECT_EQ(render_markdown(doc({MathBlock{" x\\$y\\\\$z "}})), "$$\nx\\$y\\\\\\$z\n$$\n");
  EXPECT_EQ(render_markdown(doc({MathBlock{"  "}})), "");
  EXPECT_EQ(render_markdown(doc({para({Inline{Math{"a$b"}}})})), "$a\\$b$\n");
  // No raw HTML can ride in on TeX.
  EXPECT_EQ(render_markdown(doc({para({Inline{Math{"x<img>"}}})})), "$x< img>$\n");
  EXPECT_EQ(render_markdown(doc({MathBlock{"a</b>"}})), "$$\na< /b>\n$$\n");

  EXPECT_EQ(render_markdown(doc({CodeBlock{"a ``` b\n\n", std::string("py")}})), "````py\na ``` b\n````\n");
  EXPECT_EQ(render_markdown(doc({CodeBlock{"x\r\n", std::nullopt}})), "```\nx\r\n```\n");
  EXPECT_EQ(render_markdown(doc({CodeBlock{"x", std::string("a`b\nc")}})), "```ab c\nx\n```\n");
  EXPECT_EQ(render_markdown(doc({para("a"), ThematicBreak{}, para("b")})), "a\n\n---\n\nb\n");
}

TEST(MarkdownWriter, QuotesAndNestingBound) {
  EXPECT_EQ(render_markdown(doc({Quote{{para("a"), para("b")}}})), "> a\n>\n> b\n");
  Block q = para("q");
  for (int i = 0; i < 300; ++i) q = Quote{{std::move(q)}};
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "> ";
  EXPECT_EQ(render_markdown(doc({std::move(q)})), expected + "q\n");

  // List indents stop growing at the same depth; the text stays.
  Block deep = para("z");
  for (int i = 0; i < 300; ++i) {
    List l;
    l.items.push_back(ListItem{{para("i"), std::move(deep)}, std::nullopt});
    deep = std::move(l);
  }
  const std::string out = render_markdown(doc({std::move(deep)}));
  EXPECT_EQ(out.substr(out.size() - 3), " z\n");
  std::size_t widest = 0, start = 0;
  for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    widest = std::max(widest, nl - start);
  EXPECT_LE(widest, 2 * 32 + 8);
}

TEST(MarkdownWriter, InlineRuns) {
  EXPECT_EQ(render_markdown(doc({para({text("x"), bold(" hello "), text("y")})})), "x **hello** y\n");
  EXPECT_EQ(render_markdown(doc({para({bold("a"), text(" "), bold("b")})})), "**a b**\n");
  EXPECT_EQ(render_markdown(doc({para({Inline{Checkbox{true}}, text("done")})})), "[x] done\n");
  EXPECT_EQ(render_markdown(doc({para({Inline{Checkbox{true}}, text(" done")})})), "[x] done\n");
  EXPECT_EQ(render_markdown(doc({para({text("todo "), Inline{Checkbox{false}}})})), "todo [ ]\n");
  EXPECT_EQ(render_markdown(doc({para({Inline{Image{"chart", ImageSource{ImageSource::External{"fig.png"}}}}})})),
            "![chart](fig.png)\n");
  EXPECT_EQ(render_markdown(doc({para({Inline{Image{"# chart", ImageSource{ImageSource::Asset{0}}}}})})),
            "\\# chart\n");
  EXPECT_EQ(render_markdown(doc({para({link(LinkTarget::Kind::Url, "https://x.org", {})})})),
            "[https://x.org](https://x.org)\n");
  EXPECT_EQ(render_markdown(doc({para({link(LinkTarget::Kind::Url, "a b", {text("x]")})})})), "[x\\]](<a b>)\n");
  EXPECT_EQ(render_markdown(doc({para({code("a``b"), text(" "), code("`x`")})})), "```a``b``` `` `x` ``\n");
  Text all{"z"};
  all.bold = all.italic = all.strikethrough = true;
  EXPECT_EQ(render_markdown(doc({para({Inline{all}})})), "~~***z***~~\n");
  EXPECT_EQ(render_markdown(doc({para({italic("a*b_c")})})), "*a\\*b\\_c*\n");
  EXPECT_EQ(render_markdown(doc({heading("a"), Heading{{text("a"), LineBreak{}, text("b")}, std::nullopt, 2}})),
            "# a\n\n## a b\n");
}

// What an emphasised run can close ("]", a backtick, "$") is seen wherever
// it stands in the run: an opener on the line before is escaped.
TEST(MarkdownWriter, EmphasisedRunsCloseOpenersBefore) {
  const std::pair<const char*, const char*> cases[] = {
      {"]ab", "x \\[y\\\n**]ab**\n"},   {"a]b", "x \\[y\\\n**a]b**\n"},   {"ab]", "x \\[y\\\n**ab]**\n"},
      {"ab", "x [y\\\n**ab**\n"},
  };
  for (const auto& [styled, written] : cases)
    EXPECT_EQ(render_markdown(doc({para({text("x [y"), LineBreak{}, bold(styled)})})), written) << styled;
  const std::pair<const char*, const char*> ticks[] = {
      {"`ab", "x \\`y\\\n**\\`ab**\n"}, {"a`b", "x \\`y\\\n**a\\`b**\n"}, {"ab`", "x \\`y\\\n**ab\\`**\n"},
      {"ab", "x `y\\\n**ab**\n"},
  };
  for (const auto& [styled, written] : ticks)
    EXPECT_EQ(render_markdown(doc({para({text("x `y"), LineBreak{}, bold(styled)})})), written) << styled;
  const std::pair<const char*, const char*> dollars[] = {
      {"a$", "x \\$y\\\n**a$**\n"}, {"ab$", "x \\$y\\\n**ab$**\n"}, {"ab", "x $y\\\n**ab**\n"},
  };
  for (const auto& [styled, written] : dollars)
    EXPECT_EQ(render_markdown(doc({para({text("x $y"), LineBreak{}, bold(styled)})})), written) << styled;
}

// An emphasised run's text as a paragraph, a heading, a cell and a link
// text: texts whose escapes hang only on their own bytes, and texts holding
// one that hangs on what can close later or on the mode.
TEST(MarkdownWriter, EmphasisedRunTextsInEveryMode) {
  struct Case {
    const char *styled, *paragraph, *heading, *cell, *link_text;
  };
  const Case cases[] = {
      {"a*b_c", "**a\\*b\\_c**\n", "# **a\\*b\\_c**\n", "|  |\n| --- |\n| **a\\*b\\_c** |\n", "[**a\\*b\\_c**](u)\n"},
      {"a|b!#+-=>]", "**a|b!#+-=>]**\n", "# **a|b!#+-=>]**\n", "|  |\n| --- |\n| **a\\|b!#+-=>]** |\n", "[**a|b!#+-=>\\]**](u)\n"},
      {"a$b*", "**a$b\\***\n", "# **a$b\\***\n", "|  |\n| --- |\n| **a$b\\*** |\n", "[**a$b\\***](u)\n"},
      {"a&amp;*", "**a&amp;amp;\\***\n", "# **a&amp;amp;\\***\n", "|  |\n| --- |\n| **a&amp;amp;\\*** |\n", "[**a&amp;amp;\\***](u)\n"},
      {"x[y]*", "**x\\[y]\\***\n", "# **x\\[y]\\***\n", "|  |\n| --- |\n| **x\\[y]\\*** |\n", "[**x\\[y\\]\\***](u)\n"},
      {"é*", "**é\\***\n", "# **é\\***\n", "|  |\n| --- |\n| **é\\*** |\n", "[**é\\***](u)\n"},
      {"a# b*", "**a# b\\***\n", "# **a# b\\***\n", "|  |\n| --- |\n| **a# b\\*** |\n", "[**a# b\\***](u)\n"},
      {"a]b*", "**a]b\\***\n", "# **a]b\\***\n", "|  |\n| --- |\n| **a]b\\*** |\n", "[**a\\]b\\***](u)\n"},
  };
  for (const Case& c : cases) {
    Table table;
    table.rows.push_back({cell({para({bold(c.styled)})})});
    EXPECT_EQ(render_markdown(doc({para({bold(c.styled)})})), c.paragraph) << c.styled;
    EXPECT_EQ(render_markdown(doc({Heading{{bold(c.styled)}, std::nullopt, 1}})), c.heading) << c.styled;
    EXPECT_EQ(render_markdown(doc({Block{table}})), c.cell) << c.styled;
    EXPECT_EQ(render_markdown(doc({para({link(LinkTarget::Kind::Url, "u", {bold(c.styled)})})})), c.link_text)
        << c.styled;
  }
  // Past the short-text bound every marker is still escaped.
  std::string stars;
  for (int i = 0; i < 200; ++i) stars += "\\*";
  EXPECT_EQ(render_markdown(doc({para({bold(std::string(200, '*'))})})), "**" + stars + "**\n");
}

// A plain run before markup, where whatever could close does, and the same
// run last, where its escapes wait on what it closes itself; in a cell and
// in a link text too.
TEST(MarkdownWriter, PlainRunsBeforeMarkupAndLast) {
  struct Case {
    const char *run, *before_markup, *last, *cell, *link_text;
  };
  const Case cases[] = {
      {" a*b ~c~ $d ", "**m** a\\*b \\~c~ \\$d **n**\n", "**m** a*b \\~c~ $d\n", "|  |\n| --- |\n| **m** a\\*b \\~c~ \\$d **n** |\n", "[**m** a\\*b \\~c~ \\$d **n**](u)\n"},
      {" a *b ~ c $ ", "**m** a \\*b ~ c $ **n**\n", "**m** a *b ~ c $\n", "|  |\n| --- |\n| **m** a \\*b ~ c $ **n** |\n", "[**m** a \\*b ~ c $ **n**](u)\n"},
      {" x_y _z_ ", "**m** x_y \\_z_ **n**\n", "**m** x_y \\_z_\n", "|  |\n| --- |\n| **m** x_y \\_z_ **n** |\n", "[**m** x_y \\_z_ **n**](u)\n"},
      {" `t` [r] ", "**m** \\`t\\` \\[r] **n**\n", "**m** \\`t` \\[r]\n", "|  |\n| --- |\n| **m** \\`t\\` \\[r] **n** |\n", "[**m** \\`t\\` \\[r\\] **n**](u)\n"},
      {" a]b|c!", "**m** a]b|c\\!**n**\n", "**m** a]b|c!\n", "|  |\n| --- |\n| **m** a]b\\|c\\!**n** |\n", "[**m** a\\]b|c\\!**n**](u)\n"},
      {" <t> < x &amp; &b ", "**m** \\<t> < x &amp;amp; &b **n**\n", "**m** \\<t> < x &amp;amp; &b\n", "|  |\n| --- |\n| **m** \\<t> < x &amp;amp; &b **n** |\n", "[**m** \\<t> < x &amp;amp; &b **n**](u)\n"},
      {" \\x #+-=> 1. ", "**m** \\\\x #+-=> 1. **n**\n", "**m** \\\\x #+-=> 1.\n", "|  |\n| --- |\n| **m** \\\\x #+-=> 1. **n** |\n", "[**m** \\\\x #+-=> 1. **n**](u)\n"},
  };
  for (const Case& c : cases) {
    Table table;
    table.rows.push_back({cell({para({bold("m"), text(c.run), bold("n")})})});
    EXPECT_EQ(render_markdown(doc({para({bold("m"), text(c.run), bold("n")})})), c.before_markup) << c.run;
    EXPECT_EQ(render_markdown(doc({para({bold("m"), text(c.run)})})), c.last) << c.run;
    EXPECT_EQ(render_markdown(doc({Block{table}})), c.cell) << c.run;
    EXPECT_EQ(render_markdown(doc({para({link(LinkTarget::Kind::Url, "u", {bold("m"), text(c.run), bold("n")})})})),
              c.link_text)
        << c.run;
  }
  // The same at the paragraph's start, where the first byte may start a
  // block or leave the line start behind.
  const std::tuple<const char*, const char*, const char*> line_starts[] = {
      {"x <t> &b|c ", "x \\<t> &b|c **n**\n", "x \\<t> &b|c\n"},
      {"# <t> ", "\\# \\<t> **n**\n", "\\# \\<t>\n"},
      {"1. <t> ", "1\\. \\<t> **n**\n", "1\\. \\<t>\n"},
      {"- <t> ", "\\- \\<t> **n**\n", "\\- \\<t>\n"},
      {": <t> ", ": \\<t> **n**\n", ": \\<t>\n"},
      {"+ <t> ", "\\+ \\<t> **n**\n", "\\+ \\<t>\n"},
      {"> <t> ", "\\> \\<t> **n**\n", "\\> \\<t>\n"},
      {" # <t> ", "\\# \\<t> **n**\n", "\\# \\<t>\n"},
      {"x* y ", "x* y **n**\n", "x* y\n"},
  };
  for (const auto& [run, before_markup, alone] : line_starts) {
    EXPECT_EQ(render_markdown(doc({para({text(run), bold("n")})})), before_markup) << run;
    EXPECT_EQ(render_markdown(doc({para({text(run)})})), alone) << run;
  }
  // Past the short-text bound, before markup as well.
  std::string run(200, '['), escaped;
  for (int i = 0; i < 200; ++i) escaped += "\\[";
  EXPECT_EQ(render_markdown(doc({para({bold("m"), text(run), bold("n")})})), "**m**" + escaped + "**n**\n");
}

// An opener in a later run is escaped when the rest of that run could close
// it, whether an earlier run already asked what the later runs close (the
// "$" before the break) or none did.
TEST(MarkdownWriter, LaterRunsFindTheirOwnClosers) {
  const std::pair<const char*, const char*> cases[] = {
      {" a _b c_ d", "**m** a \\_b c_ d"}, {" a _b c d", "**m** a _b c d"},
      {" a *b c* d", "**m** a \\*b c* d"}, {" a *b c d", "**m** a *b c d"},
      {" a [b c] d", "**m** a \\[b c] d"}, {" a [b c d", "**m** a [b c d"},
      {" a `b c` d", "**m** a \\`b c` d"}, {" a `b c d", "**m** a `b c d"},
  };
  for (const auto& [run, written] : cases) {
    EXPECT_EQ(render_markdown(doc({para({bold("m"), text(run)})})), std::string(written) + "\n") << run;
    EXPECT_EQ(render_markdown(doc({para({text("x $y"), LineBreak{}, bold("m"), text(run)})})),
              "x $y\\\n" + std::string(written) + "\n")
        << run;
  }
}

// A code span holds no line feed: one at any place inside becomes a space,
// beside backticks too, and in a cell "|" is escaped as well.
TEST(MarkdownWriter, CodeSpanLineFeeds) {
  using markdown::InlineMode;
  for (std::size_t at = 0; at <= 6; ++at) {
    std::string code = "ab`cde";
    code.insert(at, "\n");
    std::string spaced = code;
    spaced[at] = ' ';
    EXPECT_EQ(markdown::render_code_span(code, InlineMode::Paragraph), "``" + spaced + "``") << at;
    EXPECT_EQ(markdown::render_code_span("x|" + code, InlineMode::TableCell), "``x\\|" + spaced + "``") << at;
  }
  // A backtick or, in a cell, a "|" at any place: never written as it stands.
  for (std::size_t at = 0; at <= 5; ++at) {
    std::string piped = "abcde", ticked = "abcde";
    piped.insert(at, "|");
    ticked.insert(at, "`");
    std::string escaped = piped;
    escaped.insert(at, "\\");
    EXPECT_EQ(markdown::render_code_span(piped, InlineMode::TableCell), "`" + escaped + "`") << at;
    EXPECT_EQ(markdown::render_code_span(piped, InlineMode::Paragraph), "`" + piped + "`") << at;
    const std::string pad = at == 0 || at == 5 ? " " : "";
    EXPECT_EQ(markdown::render_code_span(ticked, InlineMode::Paragraph), "``" + pad + ticked + pad + "``") << at;
  }
  EXPECT_EQ(markdown::render_code_span("a\nb", InlineMode::Heading), "`a b`");
  EXPECT_EQ(markdown::render_code_span("ab", InlineMode::Paragraph), "`ab`");
}

// Code runs written through the inline writer: a backtick, a line feed
// or (in a cell) a "|" at any place is handled; other markup bytes stand.
TEST(MarkdownWriter, CodeRunsAtEveryPlace) {
  const auto cell_body = [](const std::string& md) { return md.substr(md.rfind('\n', md.size() - 2) + 1); };
  for (const char byte : std::string_view("`\n|*_]$~#<&\\")) {
    for (std::size_t at = 0; at <= 4; ++at) {
      // A line feed at an end is white space around the span.
      if (byte == '\n' && (at == 0 || at == 4)) continue;
      std::string run = "abcd";
      run.insert(at, 1, byte);
      // What a paragraph and a cell make of the byte inside the span.
      std::string in_paragraph = run, in_cell = run;
      if (byte == '\n') in_paragraph[at] = in_cell[at] = ' ';
      if (byte == '|') in_cell.insert(at, "\\");
      const std::string fence = byte == '`' ? "``" : "`";
      const std::string pad = byte == '`' && (at == 0 || at == 4) ? " " : "";
      const std::string paragraph_span = fence + pad + in_paragraph + pad + fence;
      const std::string cell_span = fence + pad + in_cell + pad + fence;
      EXPECT_EQ(render_markdown(doc({para({text("x "), code(run), text(" y")})})), "x " + paragraph_span + " y\n")
          << byte << at;
      EXPECT_EQ(cell_body(render_markdown(doc({Table{{{cell("h")}, {cell({para({code(run), text(" y")})})}}, 1}}))),
                "| " + cell_span + " y |\n")
          << byte << at;
    }
  }
}

TEST(MarkdownWriter, SlugsAndAnchors) {
  const std::string out =
      render_markdown(doc({heading("Intro"), heading("Intro"), heading("Intro-1"),
                           para({link(LinkTarget::Kind::Fragment, "x", {text("go")})}),
                           Heading{{text("Intro"), Anchor{"x"}}, std::nullopt, 1}}));
  EXPECT_NE(out.find("[go](#intro-2)"), std::string::npos) << out;

  const std::string bookmark =
      render_markdown(doc({para({Anchor{"My Bookmark!"}, text("here")}),
                           para({link(LinkTarget::Kind::Fragment, "My Bookmark!", {text("there")})})}));
  EXPECT_EQ(bookmark, "<a id=\"my-bookmark\"></a>here\n\n[there](#my-bookmark)\n");
  // Linked from a later block or only from a note: the anchor is written,
  // the note numbers stay.
  const Note back{"n", {para({link(LinkTarget::Kind::Fragment, "m", {text("back")})})}};
  EXPECT_EQ(render_markdown(doc({para({Anchor{"m"}, text("a"), NoteRef{"n"}})}, {back})),
            "<a id=\"m\"></a>a[^1]\n\n[^1]: [back](#m)\n");
  EXPECT_EQ(render_markdown(doc({para({Anchor{"m"}, text("a"), NoteRef{"n"}}), para({NoteRef{"k"}}),
                                 para({link(LinkTarget::Kind::Fragment, "m", {text("up")})})},
                                {Note{"k", {para("k")}}, Note{"n", {para("b")}}})),
            "<a id=\"m\"></a>a[^1]\n\n[^2]\n\n[up](#m)\n\n[^1]: b\n\n[^2]: k\n");
  EXPECT_EQ(render_markdown(doc({para({Anchor{"free"}, text("a"), NoteRef{"n"}}),
                                 para({link(LinkTarget::Kind::Fragment, "m", {text("down")})}),
                                 para({Anchor{"m"}, text("b")})},
                                {Note{"n", {para("c")}}})),
            "a[^1]\n\n[down](#m)\n\n<a id=\"m\"></a>b\n\n[^1]: c\n");

  // Bookmarks found only in a note or inside a link's text still get named.
  EXPECT_EQ(render_markdown(doc({para({link(LinkTarget::Kind::Fragment, "m", {text("to")}), NoteRef{"n"}})},
                                {Note{"n", {para({Anchor{"m"}, text("c")})}}})),
            "[to](#m)[^1]\n\n[^1]: <a id=\"m\"></a>c\n");
  EXPECT_EQ(render_markdown(doc({para({link(LinkTarget::Kind::Fragment, "m", {text("to")})}),
                                 para({link(LinkTarget::Kind::Url, "https://x.org", {Anchor{"m"}, text("x")})})})),
            "[to](#m)\n\n[<a id=\"m\"></a>x](https://x.org)\n");

  const std::string toc = render_markdown(
      doc({Heading{{text("Results"), Anchor{"_Toc123"}}, std::string("_Toc123"), 1},
           para({link(LinkTarget::Kind::Fragment, "_Toc123", {text("see")})})}));
  EXPECT_EQ(toc, "# Results\n\n[see](#results)\n");

  // A bookmark nothing links to writes nothing; an unresolved link writes
  // its text once.
  platform::log::CaptureSink capture;
  EXPECT_EQ(render_markdown(doc({para({Anchor{"b"}, link(LinkTarget::Kind::Fragment, "nowhere", {text("*t*")})})})),
            "\\*t*\n");
  EXPECT_TRUE(capture.contains("unresolved internal link target: nowhere"));
}

TEST(MarkdownWriter, UnresolvedLinkTextCanCloseEarlierRuns) {
  // Written as plain text, an unresolved link's text may close a delimiter
  // opened before it (past a checkbox, which starts no markup): that one
  // stays escaped.
  const auto gone = [](std::vector<Inline> children) { return link(LinkTarget::Kind::Fragment, "gone", std::move(children)); };
  const Inline box = Checkbox{false};
  const struct {
    std::vector<Inline> runs;
    const char* markdown;
  } cases[] = {
      {{text("x *a"), box, gone({text("b*")})}, "x \\*a[ ] b*\n"},
      {{text("x *a"), box, gone({text("b")})}, "x *a[ ] b\n"},
      {{text("x *a"), box, gone({bold("b")}), text(" c")}, "x \\*a[ ] **b** c\n"},
      {{text("x _a"), box, gone({gone({text("b_")})})}, "x \\_a[ ] b_\n"},
      {{text("x `a"), box, gone({text("b"), text(" "), text("`")})}, "x \\`a[ ] b `\n"},
      {{text("x [a"), box, gone({text("b]")}), text("(c)")}, "x \\[a[ ] b](c)\n"},
      {{text("x $a"), box, gone({text("b"), text("c$")}), text(" d")}, "x \\$a[ ] bc$ d\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_markdown(doc({para(c.runs)})), c.markdown) << c.markdown;
}

TEST(MarkdownWriter, UnresolvedLinkNestingStaysLinear) {
  std::vector<Inline> inner{text("x")};
  for (int i = 0; i < 200; ++i) inner = {link(LinkTarget::Kind::Fragment, "missing", std::move(inner))};
  EXPECT_EQ(render_markdown(doc({para(std::move(inner))})), "x\n");
}

}  // namespace
}  // namespace dovrel

namespace dovrel::markdown {
namespace {

// Bold words parted by two plain spaces merge into one bold run; the run
// grows in place, so the merge buffer stays linear in the text.
TEST(MarkdownWriter, MergedBoldRunsStayLinear) {
  std::vector<Inline> runs;
  std::size_t text_bytes = 0;
  for (int i = 0; i < 3000; ++i) {
    runs.push_back(test::bold("w" + std::to_string(i)));
    runs.push_back(test::text(" "));
    runs.push_back(test::text(" "));
    text_bytes += 3 + std::to_string(i).size();
  }
  InlineTokens tokens;
  flatten_inlines(runs, RenderContext{}, tokens);
  ASSERT_EQ(tokens.tokens.size(), 2U);
  EXPECT_EQ(tokens.tokens[0].text().substr(0, 12), "w0  w1  w2  ");
  EXPECT_LE(tokens.merges.size(), 2 * text_bytes);
  EXPECT_EQ(render_markdown(test::doc({test::para({test::bold("a"), test::text(" "), test::text(" "), test::bold("b"),
                                                  test::text(" "), test::text(" "), test::bold("c")})})),
            "**a  b  c**\n");
}

// Plain runs next to each other are copied into one text: it is escaped as
// that text would be as one run, whichever run holds what needs escaping.
// Merged runs live in one buffer that moves when it grows: a bold run
// merged from pieces, then a plain chain long enough to move the buffer,
// write what the same texts as single runs write.
TEST(MarkdownWriter, MergedRunsSurviveTheirBufferGrowing) {
  std::vector<Inline> pieces;
  std::string bold_text, plain_text;
  for (int i = 0; i < 200; ++i) {
    if (i > 0) {
      pieces.push_back(test::text(" "));
      bold_text += ' ';
    }
    pieces.push_back(test::bold("b" + std::to_string(i)));
    bold_text += "b" + std::to_string(i);
  }
  pieces.push_back(test::italic("x"));
  for (int i = 0; i < 40000; ++i) {
    pieces.push_back(test::text(i % 2 ? " " : "y_y"));
    plain_text += i % 2 ? " " : "y_y";
  }
  const std::string whole =
      render_markdown(test::doc({test::para({test::bold(bold_text), test::italic("x"), test::text(plain_text)})}));
  EXPECT_EQ(render_markdown(test::doc({test::para(std::move(pieces))})), whole);
}

// The writer's working state outlives a run list: a cell paragraph with
// more after it (where anything could close) leaves nothing behind for
// the next run list of the same length.
TEST(MarkdownWriter, WorkingStateDoesNotLeakBetweenRunLists) {
  Table t;
  t.rows.push_back({test::cell({test::para({test::text("a"), test::text("b")}), test::para("c")})});
  std::vector<Block> blocks;
  blocks.push_back(std::move(t));
  blocks.push_back(test::para({test::text("x ["), test::text("y")}));
  EXPECT_EQ(render_markdown(test::doc(std::move(blocks))), "|  |\n| --- |\n| ab<br>c |\n\nx [y\n");
  EXPECT_EQ(render_markdown(test::doc({test::para({test::text("x ["), test::text("y")})})), "x [y\n");
}

TEST(MarkdownWriter, PlainRunChainsEscapeAsOneRun) {
  const char* specials[] = {"*x*", "<b>", "&amp;", "\n# y", "\n1. y", "a\\b", "\u00e9*", "\t", "7",
                            "_y_",  "`t`", "[r]",   "$5$",   "~s~",    "|",      "\xFF_z_"};
  for (const char* special : specials) {
    for (std::size_t at = 0; at < 5; ++at) {
      std::vector<std::string> pieces = {"w", " ", "w", " ", "w"};
      pieces[at] = special;
      std::vector<Inline> runs;
      std::string whole;
      for (const std::string& piece : pieces) {
        runs.push_back(test::text(piece));
        whole += piece;
      }
      for (const bool in_cell : {false, true}) {
        auto render = [&](std::vector<Inline> inlines) {
          if (!in_cell) return render_markdown(test::doc({test::para(std::move(inlines))}));
          Table t;
          t.rows.push_back({test::cell({test::para(std::move(inlines))})});
          return render_markdown(test::doc({std::move(t)}));
        };
        EXPECT_EQ(render(runs), render({test::text(whole)})) << special << " at " << at << (in_cell ? " in a cell" : "");
      }
    }
  }
}

}  // namespace
}  // namespace dovrel::markdown

namespace dovrel {
namespace {

using namespace test;

// A buffer handed back is written into by the thread's next document, its
// old text gone; one past the cap is not kept.
TEST(MarkdownWriter, RecycledBuffers) {
  for (const std::size_t stale : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
    std::string handed(stale, 'z');
    handed.reserve(4096);
    const char* const storage = handed.data();
    recycle_markdown_buffer(std::move(handed));
    const std::string out = render_markdown(doc({heading("T", 0), para("body")}));
    EXPECT_EQ(out, "# T\n\nbody\n") << stale;
    if (stale < 4096) EXPECT_EQ(out.data(), storage) << stale;
    EXPECT_EQ(render_markdown(doc({})), "") << stale;
  }
  std::string large;
  large.reserve((std::size_t{2} << 20) + 1);
  const char* const storage = large.data();
  recycle_markdown_buffer(std::move(large));
  const std::string out = render_markdown(doc({para("x")}));
  EXPECT_EQ(out, "x\n");
  EXPECT_NE(out.data(), storage);
}

}  // namespace
}  // namespace dovrel
