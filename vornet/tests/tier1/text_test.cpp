#include <gtest/gtest.h>

#include <string>

#include "converter/handler_helpers.h"
#include "converter/tier1/scanner/text.h"
#include "scanner_support.h"

namespace vornet::tier1 {
namespace {

using testing::close;
using testing::open;
using testing::text;

TEST(Tier1TextSupport, BufferEndTests) {
  for (const char* b : {"word", "a.", "x1"}) EXPECT_TRUE(ends_with_word_char(b)) << b;
  for (const char* b : {"", "**", "a)", "x*", "code`", "a ", "a\n"}) EXPECT_FALSE(ends_with_word_char(b)) << b;
  for (const char* b : {"a)", "**", "x*", "c`"}) EXPECT_TRUE(ends_with_inline_closer(b)) << b;
  for (const char* b : {"", "a", "a\n", "a "}) EXPECT_FALSE(ends_with_inline_closer(b)) << b;
}

TEST(Tier1TextSupport, PendingBlockBreak) {
  ScannerState state(0);
  EXPECT_EQ(pending_block_break(state, false), "\n");
  EXPECT_EQ(pending_block_break(state, true), "");
  open(state, "p");
  EXPECT_EQ(pending_block_break(state, false), " ");
  state.output = "para\n\n";
  EXPECT_EQ(pending_block_break(state, false), "");
}

TEST(Tier1TextSupport, ContinuationIndentOnlyAfterSingleLineFeed) {
  ScannerState state(0);
  open(state, "ul");
  open(state, "li");
  state.list_marker_widths = {2, 3};
  state.output = "- a\n";
  indent_continuation_line(state);
  EXPECT_EQ(state.output, "- a\n     ");
  state.output = "- a\n\n";
  indent_continuation_line(state);
  EXPECT_EQ(state.output, "- a\n\n");
}

TEST(Tier1TextSupport, AppendCollapsedText) {
  struct Case {
    const char* in;
    bool decode;
    bool single;
    const char* out;
  };
  for (const Case c : {
           Case{"a \t\n b", false, true, "a b"},
           Case{"a \n   b", false, false, "a \nb"},
           Case{"a  &amp;  b", true, true, "a & b"},
           Case{"&zz;", true, false, "&zz;"},
           Case{"x&#32; y", true, true, "x  y"},
           Case{"a&amp;b", false, true, "a&amp;b"},
           Case{"  lead", false, true, " lead"},
           // Lone spaces are copied in blocks of 16; what needs collapsing
           // may sit at either side of a block's edge.
           Case{"one two three four five six", false, false, "one two three four five six"},
           Case{"0123456789abcde  x", false, true, "0123456789abcde x"},
           Case{"0123456789abcdef \t x", false, true, "0123456789abcdef x"},
           Case{"0123456789abcd\n  y z", false, false, "0123456789abcd\ny z"},
           Case{"0123456789abcdef\n\n x", false, true, "0123456789abcdef x"},
           Case{"word word word wo &amp; end", true, false, "word word word wo & end"},
           Case{"word word word word ", false, true, "word word word word "},
       }) {
    std::string out;
    append_collapsed_text(out, c.in, c.decode, c.single);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Tier1TextSupport, EscapeBackslashes) {
  struct Case {
    const char* in;
    bool keep;
    const char* out;
  };
  for (const Case c : {Case{"C:\\path\\", false, "C:\\path\\\\"}, Case{"a\\*b", false, "a\\\\*b"},
                       Case{"a\\ ", false, "a\\\\ "}, Case{"a\\ ", true, "a\\ "}, Case{"x\\\ny", false, "x\\\\\ny"},
                       Case{"plain", false, "plain"}}) {
    std::string s = c.in;
    escape_backslashes_from(s, 0, c.keep);
    EXPECT_EQ(s, c.out) << c.in;
  }
  std::string s = "\\*already";
  escape_backslashes_from(s, 2, false);
  EXPECT_EQ(s, "\\*already");
}

std::string run_in_paragraph(std::string_view run) {
  ScannerState state(0);
  open(state, "p");
  text(state, run);
  return state.output;
}

TEST(Tier1TextRun, NoBreakSpacesAndBackslashes) {
  EXPECT_EQ(run_in_paragraph("a&nbsp;b"), "a b");
  EXPECT_EQ(run_in_paragraph("a\xC2\xA0" "b&#x2003;c"), "a b c");
  EXPECT_EQ(run_in_paragraph("&nbsp;"), "\xC2\xA0");
  EXPECT_EQ(run_in_paragraph("C:\\path\\"), "C:\\path\\\\");
  EXPECT_EQ(run_in_paragraph("a\\*b"), "a\\\\*b");
  EXPECT_EQ(run_in_paragraph("  a   b  "), "a b ");
  // Runs read 16 bytes at a time: the marks sit past the first block.
  EXPECT_EQ(run_in_paragraph("0123456789abcdefgh\xE3\x80\x80z"), "0123456789abcdefgh z");
  EXPECT_EQ(run_in_paragraph("0123456789abcdefgh\vx&nbsp;y"), "0123456789abcdefgh x y");
  EXPECT_EQ(run_in_paragraph("0123456789abcdefgh C:\\"), "0123456789abcdefgh C:\\\\");
  EXPECT_EQ(run_in_paragraph("0123456789abcdefgh &#92;*"), "0123456789abcdefgh \\\\*");

  ScannerState pre(0);
  open(pre, "pre");
  text(pre, "&nbsp;   x");
  EXPECT_EQ(pre.output, "\xC2\xA0   x");
}

TEST(Tier1TextRun, LooseTextInTableRefuses) {
  ScannerState state(0);
  state.tables.emplace_back();
  EXPECT_TRUE(emit_text_run(state, " \n\t").has_value());
  const auto r = emit_text_run(state, "stray");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, Tier2Reason::Kind::ClassifierForced);
  state.tables.back().in_cell = true;
  text(state, "cell");
  EXPECT_EQ(state.tables.back().cell_text, "cell");
  EXPECT_TRUE(state.output.empty());
}

TEST(Tier1TextRun, WhiteSpaceBetweenInlineRuns) {
  ScannerState state(0);
  open(state, "p");
  text(state, "x");
  open(state, "strong");
  text(state, "b");
  close(state);
  text(state, " \n ");
  open(state, "em");
  text(state, "i");
  close(state);
  EXPECT_EQ(state.output, "x**b** *i*");

  ScannerState line(0);
  line.first_text_pending = false;
  line.output = "a\n";
  text(line, "   ");
  EXPECT_EQ(line.output, "a\n");
}

// A tab or two blanks in a row at every offset of runs of every length up
// to four blocks, in a paragraph and in a link (single-line): collapsed to
// one space; runs of single spaces are written as they are.
TEST(Tier1TextRun, BlankPairsAtEveryOffsetCollapse) {
  for (const std::string_view pair : {"  ", "\t", " \t", "\t ", "   "}) {
    for (std::size_t k = 1; k < 70; ++k) {
      for (const std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{30}}) {
        const std::string before(k, 'a'), after = "b" + std::string(tail, 'c');
        const std::string run = before + std::string(pair) + after;
        ScannerState paragraph(0);
        open(paragraph, "p");
        text(paragraph, run);
        EXPECT_EQ(paragraph.output, before + " " + after) << k << " " << tail;
        ScannerState link(0);
        open(link, "p");
        testing::open_link(link, std::string("u"));
        text(link, run);
        EXPECT_EQ(link.current_buffer(), "[" + before + " " + after) << k << " " << tail;
        // The same run with single spaces only is copied.
        const std::string single = " " + before + " " + after + " x";
        ScannerState plain(0);
        open(plain, "p");
        text(plain, "w");
        text(plain, single);
        EXPECT_EQ(plain.output, "w" + single) << k << " " << tail;
      }
    }
  }
}

// Each byte that a later step of a run looks for, at every offset of runs
// of every length up to four blocks: the run is not taken for plain text.
TEST(Tier1TextRun, MarkedBytesAtEveryOffset) {
  struct Mark {
    std::string_view written;
    std::string_view paragraph;  // what it gives in a paragraph
    std::string_view link;       // and in a link label (single-line)
  };
  const Mark marks[] = {
      {"&amp;", "&", "&"},         {"\\*", "\\\\*", "\\\\*"},      {"\v", " ", " "},
      {"\f", " ", " "},            {"\xC2\xA0", " ", " "},         {"\xE1\x9A\x80", " ", " "},
      {"\xE2\x80\x83", " ", " "},  {"\xE3\x80\x80", " ", " "},     {"\n", "\n", " "},
  };
  for (const Mark& m : marks) {
    for (std::size_t k = 1; k < 70; ++k) {
      for (const std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{30}}) {
        const std::string before(k, 'a'), after = "b" + std::string(tail, 'c');
        const std::string run = before + std::string(m.written) + after;
        ScannerState paragraph(0);
        open(paragraph, "p");
        text(paragraph, run);
        EXPECT_EQ(paragraph.output, before + std::string(m.paragraph) + after) << k << " " << tail;
        ScannerState link(0);
        open(link, "p");
        testing::open_link(link, std::string("u"));
        text(link, run);
        EXPECT_EQ(link.current_buffer(), "[" + before + std::string(m.link) + after) << k << " " << tail;
      }
    }
  }
}

// The search for a run's end tells whether the run is plain, reading only
// the bytes before the '<', across block edges; a run told plain is written
// as the run would be without the hint.
TEST(Tier1TextRun, MarkupSearchTellsPlainRuns) {
  struct Mark {
    std::string_view bytes;
    bool plain;
  };
  const Mark marks[] = {{"", true},       {" ", true},         {"  ", false},       {"\t", false},
                        {"&", false},     {"\\", false},       {"\n", false},       {"\xC2\xA0", false},
                        {"\xE2\x80\x83", false}, {"\xC3\xA9", true}, {" x ", true}};
  for (const Mark& m : marks) {
    for (std::size_t k = 0; k < 40; ++k) {
      const std::string run = std::string(k, 'a') + std::string(m.bytes) + "b";
      // After the '<' a space pair, a marked byte and enough bytes that the
      // search ends in whole blocks.
      const std::string input = run + "<b>  &\t" + std::string(20, 'z');
      const MarkupAhead ahead = find_markup(input, 0);
      ASSERT_EQ(ahead.lt, run.size()) << k;
#if defined(__SSE2__)
      EXPECT_EQ(ahead.shape, m.plain ? RunShape::Plain : RunShape::Mixed) << k << " " << m.bytes;
#endif
      for (const bool in_link : {false, true}) {
        ScannerState hinted(0), unhinted(0);
        for (ScannerState* s : {&hinted, &unhinted}) {
          open(*s, "p");
          text(*s, "w");
          if (in_link) testing::open_link(*s, std::string("u"));
        }
        ASSERT_TRUE(emit_text_run(hinted, run, {}, ahead.shape).has_value());
        ASSERT_TRUE(emit_text_run(unhinted, run, {}).has_value());
        EXPECT_EQ(hinted.current_buffer(), unhinted.current_buffer()) << k << " " << m.bytes;
      }
    }
  }
  // Within the last sixteen bytes of the input the search does not tell.
  EXPECT_EQ(find_markup("short <b>", 0).shape, RunShape::Unknown);
  EXPECT_EQ(find_markup("0123456789abcdefshort <b>", 0).lt, 22u);
  EXPECT_EQ(find_markup("0123456789abcdefshort <b>", 0).shape, RunShape::Unknown);
  EXPECT_EQ(find_markup("no markup at all in this text", 0).lt, bytes::npos);
  EXPECT_EQ(find_markup("<", 1).lt, bytes::npos);
}

// A plain run with the page's bytes after it to read is written as the
// same run read alone, at every length about the short copy's limit, with
// a leading space kept or dropped, at any offset of the output.
TEST(Tier1TextRun, PlainRunsWithBytesAfterThemToRead) {
  for (std::size_t k = 1; k < 40; ++k) {
    for (const char* lead : {"", " "}) {
      for (const char* open_first : {"p", "em"}) {
        const std::string page = std::string(lead) + std::string(k, 'a') + "<b>" + std::string(40, 'z');
        const std::string_view run = std::string_view(page).substr(0, page.find('<'));
        ScannerState whole(0), alone(0);
        for (ScannerState* s : {&whole, &alone}) {
          open(*s, "p");
          text(*s, std::string(k % 7, 'w'));
          open(*s, open_first);
        }
        ASSERT_TRUE(emit_text_run(whole, run, {}, RunShape::Plain, page.size()).has_value());
        ASSERT_TRUE(emit_text_run(alone, run, {}).has_value());
        EXPECT_EQ(whole.output, alone.output) << k << " '" << lead << "' " << open_first;
      }
    }
  }
}

// Plain runs, with and without one leading space, after each start that
// decides what becomes of that space.
TEST(Tier1TextRun, LeadingSpaceOfPlainRuns) {
  struct Case {
    const char* open;    // elements opened, innermost last
    const char* before;  // output before the run
    const char* run;
    const char* output;
  };
  for (const Case& c : {
           Case{"p", "x", " word", "x word"},
           Case{"p strong", "x", " word", "x** word"},
           Case{"p em", "x", " word", "x* word"},
           Case{"p code", "x", " word", "x word"},
           Case{"p strong", "x", "word", "x**word"},
           Case{"p span", "x ", " word", "x word"},
           Case{"p span", "x", " word", "x word"},
           Case{"p", "a\n\n", " word", "a\n\nword"},
           Case{"p", "- ", " word", "- word"},
           Case{"p", "12. ", " word", "12. word"},
           Case{"p", "", "word", "word"},
       }) {
    ScannerState state(0);
    state.first_text_pending = false;
    state.output = c.before;
    std::string_view names = c.open;
    while (!names.empty()) {
      const std::size_t space = names.find(' ');
      open(state, names.substr(0, space));
      names = space == std::string_view::npos ? "" : names.substr(space + 1);
    }
    text(state, c.run);
    EXPECT_EQ(state.output, c.output) << c.open << " | " << c.before << " | " << c.run;
  }
}

// A plain run right after a line feed in a list item is indented under the
// item's marker; after a blank line it is not.
TEST(Tier1TextRun, PlainRunsInListItemsIndentContinuationLines) {
  for (const char* run : {"b", " b", "word word"}) {
    ScannerState state(0);
    open(state, "ul");
    open(state, "li");
    state.list_marker_widths = {2, 3};
    state.first_text_pending = false;
    state.output = "- a\n";
    text(state, run);
    EXPECT_EQ(state.output, "- a\n     " + std::string(run)) << run;
    state.output = "- a\n\n";
    text(state, run);
    EXPECT_EQ(state.output, "- a\n\n" + std::string(run[0] == ' ' ? run + 1 : run)) << run;
  }
}

TEST(Tier1TextRun, LineBreaksAtRunEdges) {
  ScannerState state(0);
  open(state, "div");
  text(state, "one\n");
  EXPECT_EQ(state.output, "one\n");
  text(state, "\ntwo\n\n");
  EXPECT_EQ(state.output, "one\n two\n\n");
}

TEST(Tier1Helpers, AppendWithNbspAsSpace) {
  std::string out = ">";
  append_with_nbsp_as_space("a\xC2\xA0" "b\xC2\xA0", out);
  EXPECT_EQ(out, ">a b ");
}

}  // namespace
}  // namespace vornet::tier1
