/*
 * Calls the tier1 helpers for headings, lists, quotes, tables, tags and attributes directly, on
 * ScannerState and TableState values set by hand, and compares the exact bytes they leave. Block
 * text lands in state.output, or in the last table's cell_text while in_cell is set. Closing a
 * cell turns that text into a finished cell with a character count, and rendering pads the columns
 * by such counts. Several helpers take a byte offset into the output that marks where their
 * element's text began. The line-end functions are compared with slow reference readings over
 * random texts from a fixed seed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "converter/tier1/scanner/blocks.h"
#include "converter/tier1/scanner/images.h"
#include "converter/tier1/scanner/implied_ends.h"
#include "converter/tier1/scanner/lists.h"
#include "converter/tier1/scanner/navigation.h"
#include "converter/tier1/scanner/quotes.h"
#include "converter/tier1/scanner/tables.h"
#include "scanner_support.h"
#include "text/lines.h"

namespace vornet::tier1 {
namespace {

using testing::open;

// Trailing spaces and tabs go first, then line feeds are topped up to two, so "a\n" gains one and
// "a\n\n" none. Empty text stays empty, but text of blanks alone still ends as two line feeds.
TEST(Tier1Blocks, EnsureBlankLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"a", "a\n\n"}, {"a \t", "a\n\n"}, {"a\n", "a\n\n"}, {"a\n\n", "a\n\n"}, {"  ", "\n\n"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    ensure_blank_line(s);
    EXPECT_EQ(s, out) << in;
  }
}

TEST(Tier1Blocks, Headings) {
  ScannerState state(0);
  state.output = "x\n\n";
  // Offset 3 is the end of "x\n\n", so the heading has no text. No prefix is written and one of
  // the two line feeds goes.
  close_heading(state, 3, 1, false);  // an empty heading read with its end tag
  EXPECT_EQ(state.output, "x\n");
  state.output = "x\n\n";
  // Level 9 comes out as six marks, the deepest heading Markdown has.
  close_heading(state, 3, 9, true);  // implied: the prefix is written anyway
  EXPECT_EQ(state.output, "x\n\n######\n\n");
  // A start left inside a character by a shortened buffer moves down to its
  // first byte: the prefix never splits a character.
  state.output = "a\xC3\xA9";
  // Offset 2 points at \xA9, the second byte of the character that begins at 1, so the prefix goes
  // in at 1.
  close_heading(state, 2, 1, true);
  EXPECT_EQ(state.output, "a# \xC3\xA9\n\n");
}

// An item whose text holds a blank line is loose and ends with one; a tight item loses its
// trailing blanks and ends with a single line feed. Offset 2 is the first byte after "- ".
TEST(Tier1Blocks, ListItemsEndLooseOrTight) {
  ScannerState state(0);
  state.list_marker_widths = {2};
  state.output = "- a\n\nb";
  close_list_item(state, 2);
  EXPECT_EQ(state.output, "- a\n\nb\n\n");
  state.list_marker_widths = {2};
  state.output = "- a ";
  close_list_item(state, 2);
  EXPECT_EQ(state.output, "- a\n");
  // Closing lists when none is open must leave both depths at zero and not count below it.
  close_list(state, 0);
  close_list(state, 0);
  EXPECT_EQ(state.list_depth, 0);
  EXPECT_EQ(state.unordered_depth, 0);
}

// Inside a cell a new paragraph is set off by <br>, since a table row cannot span lines. A heading
// there gets no prefix and only loses its trailing blank.
TEST(Tier1Blocks, ParagraphAndHeadingInCell) {
  ScannerState state(0);
  state.tables.emplace_back();
  state.tables.back().in_cell = true;
  state.tables.back().cell_text = "a";
  open_paragraph(state);
  EXPECT_EQ(state.tables.back().cell_text, "a<br>");
  state.tables.back().cell_text = "t ";
  close_heading(state, 0, 2, false);
  EXPECT_EQ(state.tables.back().cell_text, "t");
}

// Only the last line counts, so "x\n+ " passes and "- \n", whose last line is empty, does not.
// Markers may be indented or nested, but exactly one space must follow the last.
TEST(Tier1Lists, BareMarkerLines) {
  for (const char* t : {"- ", "  * ", "1. ", "- 1. ", "x\n+ "}) EXPECT_TRUE(is_bare_list_marker_line(t)) << t;
  for (const char* t : {"", "-", "- a", "1) ", "-  ", "- \n"}) EXPECT_FALSE(is_bare_list_marker_line(t)) << t;
}

// The attribute name matches in any case, the prefix only in lowercase. A "language-" class wins
// over an earlier "lang-" one, and a bare "lang-" gives an empty language, which differs from
// having none.
TEST(Tier1Lists, CodeLanguageFromClass) {
  const auto lang = [](std::string_view cls) {
    const std::vector<TagAttribute> a = {{"CLASS", cls}};
    return code_language_from_class(a);
  };
  EXPECT_EQ(lang("x language-abc"), "abc");
  EXPECT_EQ(lang("lang-py language-c"), "c");
  EXPECT_EQ(lang("lang-"), "");
  EXPECT_EQ(lang("Language-x"), std::nullopt);
  EXPECT_EQ(code_language_from_class({}), std::nullopt);
}

// Outer line feeds are dropped and the indentation shared by the lines is removed before four
// spaces are added: 2 and 4 spaces become 4 and 6. Carriage returns go, and a blank line gets no
// indentation.
TEST(Tier1Lists, IndentCodeBlock) {
  EXPECT_EQ(indent_code_block("\n  a\n    b\n"), "    a\n      b\n");
  EXPECT_EQ(indent_code_block("\n\n\n"), "");
  EXPECT_EQ(indent_code_block("a\r\n\r\n b\r\n"), "    a\n\n     b\n");
}

// The block's first line directly follows a marker still open on its line, and later lines are
// indented by the marker width, here 2. When the output already ends a line, the first line is
// indented too.
TEST(Tier1Lists, BlocksInsideListItemsAreIndented) {
  ScannerState state(0);
  state.list_marker_widths = {2};
  state.output = "- ";
  append_block_in_list(state, "```\nx\n```\n\n");
  EXPECT_EQ(state.output, "- ```\n  x\n  ```\n\n");
  state.output = "- a\n";
  append_block_in_list(state, "> q\n");
  EXPECT_EQ(state.output, "- a\n  > q\n");
}

// Everything from offset 3 on is blank, so the output is cut back to its first three bytes.
TEST(Tier1Lists, DefinitionListOfBlanksLeavesNothing) {
  ScannerState state(0);
  state.output = "x\n\n \n\t";
  close_definition_list(state, 3);
  EXPECT_EQ(state.output, "x\n\n");
}

TEST(Tier1Lists, OpenListInCellRaisesDepths) {
  ScannerState state(0);
  state.tables.emplace_back();
  state.tables.back().in_cell = true;
  state.tables.back().cell_text = "a";
  EXPECT_EQ(open_list(state, false, true), 1);
  EXPECT_EQ(state.tables.back().cell_text, "a<br>");
  EXPECT_EQ(state.unordered_depth, 1);
}

// Offset 3 equals the output's length, so the quote is empty and writes no mark. In a cell the
// main output stays as it was, even though offset 0 would cover its "q".
TEST(Tier1Quotes, QuoteInListAndEmpty) {
  ScannerState state(0);
  state.output = "a\n\n";
  close_blockquote(state, 3, 0);
  EXPECT_EQ(state.output, "a\n\n");  // the separator only
  ScannerState cell(0);
  cell.tables.emplace_back();
  cell.tables.back().in_cell = true;
  cell.output = "q";
  close_blockquote(cell, 0, 0);
  EXPECT_EQ(cell.output, "q");
}

// The first column is one character wide, so "a" and "c" get no padding, yet its rule has the
// minimum of three dashes. The short second row is not filled up with empty cells.
TEST(Tier1Tables, RenderAndCaption) {
  TableState t;
  append_cell(t, "a", 1);
  append_cell(t, "bbbb", 1);
  finish_row(t);
  append_cell(t, "c", 1);
  finish_row(t);
  std::string out = "x";
  render_tier1_table(out, t);
  EXPECT_EQ(out, "x\n\n| a | bbbb |\n| --- | ---- |\n| c |\n");
  ScannerState state(0);
  state.tables.emplace_back();
  // A caption of blanks alone does not replace one already stored.
  state.tables.back().caption_text = "  ";
  state.tables.back().caption = "old";
  close_caption(state);
  EXPECT_EQ(state.tables.back().caption, "old");
}

TEST(Tier1Tables, ColumnsArePaddedToTheirWidestCellInCharacters) {
  // Cells of 2 to 19 bytes with multi-byte characters on either side of
  // each 8-byte step, and their lengths in characters.
  struct Case {
    std::string cell;
    std::size_t chars;
  };
  const Case cases[] = {
      {"\xC3\xA9", 1},
      {"0123456789abcdefg\xC3\xA9", 18},
      {"abcdefg\xC3\xA9", 8},
      {"abcdef\xE2\x82\xAC", 7},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xC3\xA9x", 4},
  };
  TableState t;
  for (const Case& c : cases) {
    append_cell(t, c.cell, 1);
    finish_row(t);
  }
  std::string out;
  render_tier1_table(out, t);
  std::string expected;
  for (const Case& c : cases) {
    // 18 is the count of the longest cell: 17 ASCII letters and digits plus one two-byte
    // character, 19 bytes in all. Padding by bytes would misalign the rows.
    expected += "| " + c.cell + std::string(18 - c.chars, ' ') + " |\n";
    if (&c == &cases[0]) expected += "| " + std::string(18, '-') + " |\n";
  }
  EXPECT_EQ(out, expected);
}

TEST(Tier1Tables, PaddingCountsCharactersOfEveryLengthAndPlace) {
  // One cell a row: 1 to 24 bytes, a character of 2, 3 or 4 bytes at each
  // place, padded to the widest (23 characters).
  const std::string_view wide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::vector<std::pair<std::string, std::size_t>> cells;
  for (std::size_t length = 1; length <= 24; ++length) {
    cells.emplace_back(std::string(length, 'a'), length);
    // A wide character counts once whatever its bytes: 24 bytes with a three-byte character inside
    // make 24 - 3 + 1 = 22 characters.
    for (const std::string_view c : wide)
      for (std::size_t at = 0; at + c.size() <= length; ++at)
        cells.emplace_back(std::string(at, 'a') + std::string(c) + std::string(length - at - c.size(), 'a'),
                           length - c.size() + 1);
  }
  TableState t;
  // Taken from the cells themselves; the plain cell of 24 letters sets it to 24.
  std::size_t widest = 0;
  for (const auto& [cell, chars] : cells) {
    append_cell(t, cell, 1);
    finish_row(t);
    widest = std::max(widest, chars);
  }
  std::string out;
  render_tier1_table(out, t);
  std::string expected;
  for (const auto& [cell, chars] : cells) {
    expected += "| " + cell + std::string(widest - chars, ' ') + " |\n";
    // No cell holds a dash, so the search fails only after the first row, and the rule is added
    // exactly once, right below it.
    if (expected.find('-') == std::string::npos) expected += "| " + std::string(widest, '-') + " |\n";
  }
  EXPECT_EQ(out, expected);
}

// With false, a cell holding a pipe is refused; with true it is accepted. Its ends are then
// trimmed, the line feed becomes a space and the pipe is escaped. The count of 6 includes the
// backslash.
TEST(Tier1Tables, CellPipeRefusedOnlyForItsOwnEndTag) {
  ScannerState state(0);
  state.tables.emplace_back();
  state.tables.back().in_cell = true;
  state.tables.back().cell_text = " a|b\n";
  EXPECT_FALSE(close_table_cell(state, false));
  state.tables.back().cell_text = " a|b\nc ";
  ASSERT_TRUE(close_table_cell(state, true));
  const TableState& t = state.tables.back();
  EXPECT_EQ(t.text_of(t.cells.back()), "a\\|b c");
  EXPECT_EQ(t.cells.back().chars, 6u);
}

TEST(Tier1Tables, PadsAroundTheShortCopyLimit) {
  // The pad after "a" runs from 27 to 35 spaces, which covers both sides of 32. The second column
  // keeps its three dashes and its "b" is not padded.
  for (std::size_t widest = 28; widest <= 36; ++widest) {
    TableState t;
    append_cell(t, std::string(widest, 'w'), 1);
    finish_row(t);
    append_cell(t, "a", 1);
    append_cell(t, "b", 1);
    finish_row(t);
    // Storage full of another byte: a pad byte left unwritten shows.
    std::string out(256, '#');
    out.clear();
    render_tier1_table(out, t);
    EXPECT_EQ(out, "| " + std::string(widest, 'w') + " |\n| " + std::string(widest, '-') + " | --- |\n| a" +
                       std::string(widest - 1, ' ') + " | b |\n")
        << widest;
  }
}

// A finished cell's bytes, line feeds made spaces and pipes escaped, and
// its characters, for cells of every length around the short walk's limit
// with the byte that matters at every place.
TEST(Tier1Tables, FinishedCellsAtEveryLengthAndPlace) {
  struct Insert {
    std::string_view in, out;
    std::size_t chars;
  };
  const Insert inserts[] = {{"\xC3\xA9", "\xC3\xA9", 1}, {"\xE2\x82\xAC", "\xE2\x82\xAC", 1}, {"\n", " ", 1}, {"|", "\\|", 2}};
  ScannerState state(0);
  state.tables.emplace_back();
  for (const Insert& insert : inserts) {
    for (std::size_t length = 2; length <= 32; ++length) {
      // The insert always has an 'a' before it and a 'b' after it; at either end a line feed would
      // be trimmed away and not turned into a space.
      for (std::size_t at = 1; at + insert.in.size() < length; ++at) {
        const std::string rest(length - at - insert.in.size(), 'b');
        state.tables.back().cell_text = std::string(at, 'a') + std::string(insert.in) + rest;
        ASSERT_TRUE(close_table_cell(state, true));
        // Each close adds another cell to the same table, so the one just finished is the last.
        const TableState& t = state.tables.back();
        EXPECT_EQ(t.text_of(t.cells.back()), std::string(at, 'a') + std::string(insert.out) + rest) << length << " " << at;
        EXPECT_EQ(t.cells.back().chars, at + insert.chars + rest.size()) << length << " " << at;
      }
    }
  }
}

// With no element open, closing must return an error and not touch the stack; the message counts
// one open expected against none found.
TEST(Tier1ImpliedEnds, CloseOnEmptyStack) {
  ScannerState state(0);
  std::vector<TableMeta> meta;
  auto r = close_element(state, ScanSettings{}, meta);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "depth mismatch for </(implicit)>: expected 1 open(s), got 0");
}

TEST(Tier1ImpliedEnds, TagNameTests) {
  EXPECT_TRUE(tag_name_at("x<SPAN a>", 1, "span"));
  EXPECT_FALSE(tag_name_at("<spanx>", 0, "span"));
  EXPECT_FALSE(tag_name_at("</span>", 0, "span"));
  EXPECT_FALSE(tag_name_at("<1span>", 0, "span"));
  char buf[kTagLookupLength];
  EXPECT_EQ(lowercase_tag_name("DiV", buf), "div");
  // Names longer than 32 bytes are cut to fit the caller's fixed buffer.
  EXPECT_EQ(lowercase_tag_name(std::string(40, 'A'), buf).size(), 32u);

  // The search counts one element as already open. The tag at offset 1 is therefore nested: the
  // first end tag closes it, and the second is the match, whose end is returned.
  const std::string_view t = "a<template>b</template>c</template>";
  EXPECT_EQ(find_matching_close_tag(t, 1, "template"), std::make_pair(true, t.size()));
  // A self-closing tag opens nothing, so the first end tag matches: 11 bytes for each tag give 22,
  // just before the x.
  const std::string_view self = "<template/></template>x";
  EXPECT_EQ(find_matching_close_tag(self, 0, "template"), std::make_pair(true, std::size_t{22}));
  // The '>' inside the quotes does not end the start tag, which still counts as nested and needs
  // its own end tag.
  const std::string_view quoted = "<template a='>'></template></template>";
  EXPECT_EQ(find_matching_close_tag(quoted, 0, "template"), std::make_pair(true, quoted.size()));
  EXPECT_FALSE(find_matching_close_tag("</templates>", 0, "template").first);
}

// A role is compared whole, in any case, so a leading space fails. Classes and ids match as whole
// words, with '_' or ':' accepted as joiners, while "Stock prices" passes as a label that holds
// the letters "toc". A second class attribute does not make up for a first that fails.
TEST(Tier1Navigation, LandmarkAttributes) {
  const auto nav = [](std::vector<TagAttribute> a) { return is_navigation_landmark(a); };
  EXPECT_TRUE(nav({{"role", "Navigation"}}));
  EXPECT_FALSE(nav({{"role", " navigation"}}));
  EXPECT_TRUE(nav({{"ARIA-LABEL", "Table of Contents"}}));
  EXPECT_TRUE(nav({{"aria-label", "Stock prices"}}));
  EXPECT_TRUE(nav({{"class", "site_header x"}}));
  EXPECT_FALSE(nav({{"class", "site-header-wrapper"}}));
  EXPECT_TRUE(nav({{"id", "Site:Footer"}}));
  EXPECT_TRUE(nav({{"class", "NAV"}}));
  EXPECT_FALSE(nav({{"class", "x"}, {"class", "sidebar"}}));
  EXPECT_FALSE(nav({{"class", std::nullopt}}));
  EXPECT_FALSE(nav({}));
}

TEST(Tier1Images, AttributeEscapesAndLinkTitles) {
  EXPECT_TRUE(escape_html_attribute("plain").is_borrowed());
  EXPECT_EQ(escape_html_attribute("a\"&<>\xC2\xA0"), "a&quot;&amp;&lt;&gt;&nbsp;");
  EXPECT_TRUE(attribute_round_trips("a &amp; b", "a & b"));
  // The raw text is not what escaping the decoded value would give: the accented letter is written
  // as itself, not as an entity.
  EXPECT_FALSE(attribute_round_trips("Caf&eacute;", "Caf\xC3\xA9"));
  // Only numeric references are decoded: "&amp;" stays as written, and so does "&#xZ;", which has
  // no valid digits.
  EXPECT_EQ(decode_link_title("A&#38;B&#x41;&#xZ;&amp;"), "A&BA&#xZ;&amp;");
  // A plus sign before the digits is accepted. A surrogate, a reference without digits and one
  // without its semicolon stay as they are.
  EXPECT_EQ(decode_link_title("&#+65;&#xD800;&#;x&#1"), "A&#xD800;&#;x&#1");
}

TEST(Tier1Lines, SplitJoinNormalize) {
  EXPECT_EQ(split_at_line_feeds(""), std::vector<std::string_view>{""});
  EXPECT_EQ(split_at_line_feeds("a\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(join_cell_lines(" a \n\n b\r\n", false), "a b");
  EXPECT_EQ(join_cell_lines("a\nb", true), "a<br>b");
  // A hard break is cut to exactly two spaces, but a line of blanks alone becomes empty and is no
  // break. Line feeds at the end shrink to one, and text with nothing else becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"a  \nb \t\n\n\n", "a  \nb\n"}, {"a    \nb", "a  \nb\n"}, {"\n\n", ""}, {"", ""}, {"   \nx", "\nx\n"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    normalize_line_ends(s);
    EXPECT_EQ(s, out) << in;
  }
  std::string runs = "a\n\n\n\nb\n\nc\n\n\n";
  collapse_blank_line_runs(runs);
  EXPECT_EQ(runs, "a\n\nb\n\nc\n\n");
}

TEST(Tier1Lines, LineEndTidyAgreesWithALineByLineReading) {
  const auto tidy_reference = [](std::string_view in) {
    std::string out;
    std::size_t start = 0;
    while (true) {
      // Without another line feed, min turns npos into the text's size, so the last line is read
      // like the others.
      const std::size_t lf = std::min(in.find('\n', start), in.size());
      std::size_t keep = lf;
      while (keep > start && (in[keep - 1] == ' ' || in[keep - 1] == '\t')) --keep;
      out.append(in.substr(start, keep - start));
      // The break is put back only if the line still has text and its last two bytes are spaces:
      // "a  " keeps it, "a  \t" does not.
      if (lf - start >= 2 && in[lf - 1] == ' ' && in[lf - 2] == ' ' && keep > start) out += "  ";
      if (lf == in.size()) break;
      out += '\n';
      start = lf + 1;
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty()) out += '\n';
    return out;
  };
  const auto collapse_reference = [](std::string_view in) {
    std::string out;
    // The test looks at what has been written, so a third line feed in a row is dropped, wherever
    // it stands.
    for (std::size_t i = 0; i < in.size(); ++i)
      if (!(in[i] == '\n' && out.size() >= 2 && out.ends_with("\n\n"))) out += in[i];
    return out;
  };
  // Blanks and line feeds dense or sparse, texts around the 16-byte blocks.
  std::mt19937 rng(62);
  const std::string_view alphabet = "ab \t\n\n  ";
  for (int round = 0; round < 4000; ++round) {
    std::string text(rng() % 70, 'x');
    // At 1 every byte is replaced, at 6 about one in six.
    const unsigned density = 1 + rng() % 6;
    for (char& c : text)
      if (rng() % density == 0) c = alphabet[rng() % alphabet.size()];
    std::string tidy = text;
    normalize_line_ends(tidy);
    EXPECT_EQ(tidy, tidy_reference(text)) << text;
    std::string collapsed = text;
    collapse_blank_line_runs(collapsed);
    EXPECT_EQ(collapsed, collapse_reference(text)) << text;
    // Both in one pass: blank lines emptied by the tidy join the runs.
    std::string both = text;
    tidy_line_ends(both);
    EXPECT_EQ(both, collapse_reference(tidy_reference(text))) << text;
  }
  // The tidy has to come first: "a\n\n \nb" becomes "a\n\n\nb" and then "a\n\nb". Collapsing first
  // would find no run and leave three line feeds.
  for (const char* text : {"a\n\n \nb", "\n\n\nx", "a\n \t\n  \n\n\nb  \n", "a  \n\n\n\n"}) {
    std::string both = text;
    tidy_line_ends(both);
    EXPECT_EQ(both, collapse_reference(tidy_reference(text))) << text;
  }
}

// One changed line end at every place of texts long enough for the search's
// widest steps, after line feeds it keeps.
TEST(Tier1Lines, LineEndTidyFindsAChangeAtEveryPlace) {
  struct Mark {
    std::string_view text, tidied;
  };
  const Mark marks[] = {{" \n", "\n"}, {"\t\n", "\n"}, {"\n\n\n", "\n\n"}, {"\n\n\n\n", "\n\n"}};
  for (std::size_t n = 30; n <= 110; ++n) {
    for (const Mark& m : marks) {
      // Text stays on both sides of the mark, so it never meets the trimming at the end.
      for (std::size_t k = 1; k + m.text.size() < n; ++k) {
        std::string text(n, 'x');
        // For k = 4 the line feed goes to 2 and an x remains at 3. Next to the mark, as k = 2
        // would place it, it would lengthen the mark's run and change the expected text.
        if (k > 3) text[k / 2] = '\n';
        text.replace(k, m.text.size(), m.text);
        std::string expected = text.substr(0, k) + std::string(m.tidied) + text.substr(k + m.text.size()) + "\n";
        std::string tidied = text;
        tidy_line_ends(tidied);
        EXPECT_EQ(tidied, expected) << n << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace vornet::tier1
