// Inline handlers through the whole tree path: links and destinations,
// images, emphasis, ruby, code, keyboard spans, phrasing elements, SVG and
// MathML, preserved raw HTML.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert_support.h"
#include "converter/handlers/code_block.h"
#include "converter/handlers/image.h"
#include "converter/inline/link.h"
#include "converter/list/utils.h"
#include "converter/media/svg.h"
#include "platform/log.h"

namespace vornet {
namespace {

using test::Case;
using test::check_table;
using test::md;
using test::run;

// Checks inline conversion at two levels: helpers such as write_link_destination, emit_code_block
// and base64_encode are called directly, and whole pages are converted and compared with exact
// Markdown. Table rows go through run, which starts from Tier2 options and then applies the row's
// tweak, so options never leak from one row to the next. A mismatch is reported and the later rows
// still run; a conversion error comes back from md as text and shows up as an ordinary mismatch.
// The depth-limit tests also read log records, so their capture sink is created before the
// conversion.
std::string destination(std::string_view url, bool encode_all = false, bool title_follows = false) {
  std::string out;
  write_link_destination(out, url, encode_all, title_follows);
  return out;
}

TEST(InlineLinks, Destinations) {
  // A bare destination ends at the first space, so one with a space inside needs the angle-bracket
  // form.
  EXPECT_EQ(destination("/a b"), "</a b>");
  // Parentheses stay as they are while they balance; an unmatched one would end the link early or
  // leave it open, so it is escaped.
  EXPECT_EQ(destination("/a(b"), "/a\\(b");
  EXPECT_EQ(destination("/a(b)c"), "/a(b)c");
  EXPECT_EQ(destination("/\xC3\xA9"), "/%C3%A9");
  // A destination that starts with # keeps its non-ASCII bytes, while the path above has them
  // percent-encoded.
  EXPECT_EQ(destination("#\xC3\xA9"), "#\xC3\xA9");
  // With encode_all the space becomes %20, so the angle form is not needed. The colon is encoded
  // as well, but the slash stays a separator.
  EXPECT_EQ(destination("s:a b/\xC3\xA9", true), "s%3Aa%20b/%C3%A9");
  EXPECT_EQ(destination(""), "<>");
  EXPECT_EQ(destination("a<b c>"), "<a\\<b c\\>>");
  // Inside angle brackets a backslash is doubled, a line feed becomes a space and < is escaped,
  // all in one pass.
  EXPECT_EQ(destination("a\\b c\nd<"), "<a\\\\b c d\\<>");
  // A final backslash would escape the closing parenthesis of the link, so it is doubled. When a
  // title follows, the next character is a space, which a backslash cannot escape, and a single
  // one is enough.
  EXPECT_EQ(destination("/a\\"), "/a\\\\");
  EXPECT_EQ(destination("/a\\", false, true), "/a\\");
  EXPECT_EQ(destination("/a\\*b"), "/a\\\\*b");
  // Two rules meet here: the backslash before punctuation is doubled, then the unmatched
  // parenthesis gets its own, which makes three in a row.
  EXPECT_EQ(destination("/a\\(b"), "/a\\\\\\(b");

  // Long destinations are read sixteen bytes at a time: a byte that
  // changes the form is seen wherever it sits, in one step or several.
  for (const std::string path : {"/abcdefg", "/abcdefghijklmno", "/abcdefghijklmnopq",
                                  "/abcdefghijklmnopqrstuvwxyz0123456789ABCDEF"}) {
    // Starting at 1 keeps the slash at the front of head, and stopping before the end keeps tail
    // non-empty. The paths are 8, 16, 18 and 43 bytes long, so the inserted byte lands before, on
    // and after the sixteen-byte boundaries.
    for (std::size_t k = 1; k < path.size(); ++k) {
      const std::string head = path.substr(0, k), tail = path.substr(k);
      EXPECT_EQ(destination(path), path);
      EXPECT_EQ(destination(head + " " + tail), "<" + head + " " + tail + ">") << k;
      EXPECT_EQ(destination(head + "\n" + tail), "<" + head + " " + tail + ">") << k;
      EXPECT_EQ(destination(head + "(" + tail), head + "\\(" + tail) << k;
      EXPECT_EQ(destination(head + ")" + tail), head + "\\)" + tail) << k;
      EXPECT_EQ(destination(head + "\\*" + tail), head + "\\\\*" + tail) << k;
      // The inserted character is two bytes long, so at k = 15 its first byte is the last of one
      // step and its second byte the first of the next.
      EXPECT_EQ(destination(head + "\xC3\xA9" + tail), head + "%C3%A9" + tail) << k;
      // A spaced destination goes out whole unless a byte of its own form
      // is anywhere in it.
      EXPECT_EQ(destination(" " + head + tail), "< " + head + tail + ">") << k;
      // The leading space has already forced the angle form, so this checks that the search for
      // bytes to escape still covers the rest of the text.
      EXPECT_EQ(destination(" " + head + "<" + tail), "< " + head + "\\<" + tail + ">") << k;
      EXPECT_EQ(destination(" " + head + ">" + tail), "< " + head + "\\>" + tail + ">") << k;
      EXPECT_EQ(destination(" " + head + "\\" + tail), "< " + head + "\\\\" + tail + ">") << k;
      EXPECT_EQ(destination(head + tail + "\n"), "<" + head + tail + " >") << k;
    }
  }
}

// Covers the choice between autolink, full link and plain text. An autolink needs a label equal to
// the target (for mailto, the address without its scheme) and a valid scheme: 1x:y starts with a
// digit and so stays a full link. A heading that is the link's sole child moves outside the link,
// but any further text flattens it into the label. An anchor with no children gets an empty label,
// while one whose child yields nothing falls back to its href.
TEST(InlineLinks, Shapes) {
  // This option also rules out the autolink form, which has no place for a title: the same tel:123
  // anchor is <tel:123> without it.
  auto default_title = [](HtmlOptions& o) { o.default_title = true; };
  // Numbers go to distinct destinations in order of first use, and images share them with links:
  // /u is 1 for both the image and the first link, /v is 2. The definitions follow at the end of
  // the output.
  auto references = [](HtmlOptions& o) { o.reference_links = true; };
  check_table({
      {"bold", "<p>Hello <b>world</b></p>", "Hello **world**\n"},
      {"autolink and spaced destination", "<p>See <a href='https://x.org'>https://x.org</a> and <a href='/a b'>c</a></p>",
       "See <https://x.org> and [c](</a b>)\n"},
      {"leading autolink keeps the next space", "<p><a href=\"https://x.org\">https://x.org</a> and more</p>",
       "<https://x.org> and more\n"},
      {"leading image keeps the next space", "<p><img src=\"a.png\" alt=\"A\"> text</p>", "![A](a.png) text\n"},
      {"heading in link", "<a href=\"/h\"><h2>Title</h2></a>", "## [Title](/h)\n"},
      {"heading and more is a link", "<p><a href=\"/h\"><h2>Title</h2>x</a></p>", "[Title x](/h)\n"},
      // Blocks nested inside a block child keep their words apart.
      {"headings in a block child", "<a href='/s'><div><h3>KICKER </h3><h2><span>Head</span></h2></div></a>",
       "[KICKER Head](/s)\n"},
      {"paragraphs in a block child", "<a href='/s'><div><p>a</p><p>b</p></div></a>", "[a b](/s)\n"},
      {"divisions in a block child", "<a href='/s'><div><div>a</div><div>b</div></div></a>", "[a b](/s)\n"},
      {"blocks in a heading", "<h2><div>a</div><div>b</div></h2>", "## a b\n"},
      {"text after a block in a block child", "<a href='/s'><div><h3>A</h3>tail</div></a>", "[A tail](/s)\n"},
      {"text after a block in a heading", "<h2><div>a</div>b <p>c</p> d</h2>", "## a b c d\n"},
      {"empty href", "<p><a href=''>x</a></p>", "[x](<>)\n"},
      {"no href", "<p><a>x</a></p>", "x\n"},
      {"tel autolink", "<p><a href='tel:123'>tel:123</a></p>", "<tel:123>\n"},
      {"default title", "<p><a href='tel:123'>tel:123</a></p>", "[tel:123](tel:123 \"tel:123\")\n", default_title},
      {"mailto", "<p><a href='mailto:a@b.c'>a@b.c</a></p>", "<a@b.c>\n"},
      {"mailto other text", "<p><a href='mailto:a@b.c'>mail</a></p>", "[mail](mailto:a@b.c)\n"},
      {"not a scheme", "<p><a href='1x:y'>1x:y</a></p>", "[1x:y](1x:y)\n"},
      {"footnote caret", "<p><a href='#fn1'>^</a></p>", "[\xE2\x86\x91](#fn1)\n"},
      {"no children", "<p><a href='/x'></a></p>", "[](/x)\n"},
      {"empty span child", "<p><a href='/x'><span></span></a></p>", "[/x](/x)\n"},
      {"title escaped", "<p><a href='/x' title='a \"b\" \\'>t</a></p>", "[t](/x \"a \\\"b\\\" \\\\\")\n"},
      {"entity in href", "<p><a href='/a?b=1&amp;c=2'>t</a></p>", "[t](/a?b=1&c=2)\n"},
      {"image in link", "<p><a href='/p'><img src='i.png' alt='A'></a></p>", "[![A](i.png)](/p)\n"},
      {"brackets in label", "<p><a href='/p'>a [b](c)</a></p>", "[a \\[b\\](c)](/p)\n"},
      {"reference links", "<p><img src='/u' alt='i'> <a href='/u'>a</a> <a href='/v'>b</a></p>",
       "![i][1] [a][1] [b][2]\n\n[1]: /u\n[2]: /v\n", references},
  });
}

// A non-blank src wins unless, after leading blanks, it starts with lower-case data:. Lazy-loading
// attributes are then tried in a fixed order of names, not in page order, and a blank value is
// passed over. In a srcset the largest descriptor wins and a tie keeps the earlier entry: of 1.5x,
// 1.25x and 2e0x the last is read as 2 and chosen. With no source at all the image is still
// written, with <> as its target.
TEST(InlineImages, Sources) {
  check_table({
      {"src wins", "<p><img src='a.png' data-src='b.png'></p>", "![](a.png)\n"},
      {"data placeholder", "<p><img src='data:image/png;base64,AAAA' data-src='b.png'></p>", "![](b.png)\n"},
      {"spaced placeholder", "<p><img src=' data:x' data-lazy-src='c.png'></p>", "![](c.png)\n"},
      {"upper-case data is a source", "<p><img src='DATA:x' data-src='b.png'></p>", "![](DATA:x)\n"},
      {"srcset widest", "<p><img srcset='s.png 480w, m.png 800w, l.png 1200w'></p>", "![](l.png)\n"},
      {"srcset density", "<p><img srcset='a.png 1x, b.png 2x'></p>", "![](b.png)\n"},
      {"srcset no descriptor", "<p><img srcset='a.png, b.png'></p>", "![](a.png)\n"},
      {"srcset fractions", "<p><img srcset='a.png 1.5x, b.png 1.25x, c.png 2e0x, d.png .x'></p>", "![](c.png)\n"},
      {"srcset tie", "<p><img srcset='a.png 100w, b.png 100w'></p>", "![](a.png)\n"},
      {"data-srcset first", "<p><img data-srcset='d.png 1x' srcset='s.png 2x'></p>", "![](d.png)\n"},
      // The first attribute of each name counts; names of one length and
      // near misses are told apart.
      {"first of each name", "<p><img src='a.png' src='b.png' alt='x' alt='y' title='t' title='u'></p>",
       "![x](a.png \"t\")\n"},
      {"lazy names in order", "<p><img src='' data-original='o.png' data-lazy-src='l.png'></p>", "![](l.png)\n"},
      {"blank first lazy value", "<p><img data-src=' ' data-src='d.png' data-original='o.png'></p>", "![](o.png)\n"},
      {"near-miss names", "<p><img srcs='z.png' alt1='q' data-srcs='s' srcset='m.png 2x'></p>", "![](m.png)\n"},
      {"nothing", "<p><img alt='alt'></p>", "![alt](<>)\n"},
      {"alt brackets", "<p><img src='x.png' alt='a [b](c)'></p>", "![a \\[b\\](c)](x.png)\n"},
      {"alt closing bracket", "<p><img src='x.png' alt='a]b'></p>", "![a\\]b](x.png)\n"},
      {"spaced source", "<p><img src='a b.png'></p>", "![](<a b.png>)\n"},
      {"non-ASCII source", "<p><img src='\xC3\xA9.png'></p>", "![](%C3%A9.png)\n"},
      {"title", "<p><img src='a.png' title='T'></p>", "![](a.png \"T\")\n"},
      {"skip images", "<p>a<img src='a.png' alt='A'>b</p>", "ab\n", [](HtmlOptions& o) { o.skip_images = true; }},
      {"graphic url", "<p><graphic url='u.png' src='s.png' filename='fig1.svg'></graphic></p>", "![fig1.svg](u.png)\n"},
      {"image in heading is alt text", "<h2>A <img src='i.png' alt='pic'></h2>", "## A pic\n"},
      {"inline image tags keep it", "<h2>A <img src='i.png' alt='pic'></h2>", "## A ![pic](i.png)\n",
       [](HtmlOptions& o) { o.inline_image_tags = {"h2"}; }},
  });
}

// Markers must touch the text they enclose, so blanks at the edges of an element move outside
// them. Strong inside strong adds no second pair, but emphasis inside emphasis does: the inner y
// becomes *y*, and the outer pair around x*y* gives *x*y**.
TEST(InlineEmphasis, MarkersHugText) {
  // Djot output uses different markers: an underscore for emphasis and a single asterisk for
  // strong, which in Markdown would read as emphasis.
  auto djot = [](HtmlOptions& o) { o.output_format = OutputFormat::Djot; };
  check_table({
      {"spaces move out", "<p>a<em> b </em>c</p>", "a *b* c\n"},
      {"strong in strong", "<p><strong>x<b>y</b></strong></p>", "**xy**\n"},
      {"em in em", "<p><em>x<i>y</i></em></p>", "*x*y**\n"},
      {"djot em", "<p><em>x</em></p>", "_x_\n", djot},
      {"djot strong", "<p><strong>x</strong></p>", "*x*\n", djot},
      {"caret", "<p>Home<i class='icon-caret'></i>Next</p>", "Home > Next\n"},
      {"caret after space", "<p>Home <i class='icon-caret'></i>Next</p>", "Home Next\n"},
      {"blank text supplies the space", "<p><b>x </b> <i>y</i></p>", "**x** *y*\n"},
      {"no markers in code", "<pre><b>x</b></pre>", "```\nx\n```\n"},
      {"underscore symbol", "<p><b>x</b></p>", "__x__\n", [](HtmlOptions& o) { o.strong_em_symbol = U'_'; }},
  });
}

// Without rb elements the base text is gathered first and the annotations follow it, so two pairs
// give 漢字(kan)(ji); with rb each annotation stays next to its base. The handler writes the
// parentheses itself, so rp content is dropped to avoid doubling them. When an rtc is present, the
// plain rt group is wrapped in one more pair before the rtc annotations.
TEST(InlineRuby, Modes) {
  check_table({
      {"general", "<p><ruby>漢<rt>kan</rt>字<rt>ji</rt></ruby></p>", "漢字(kan)(ji)\n"},
      {"paired", "<p><ruby><rb>漢</rb><rt>kan</rt><rb>字</rb><rt>ji</rt></ruby></p>", "漢(kan)字(ji)\n"},
      {"rp skipped", "<p><ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby></p>", "漢(kan)\n"},
      {"rtc", "<p><ruby>漢字<rt>a</rt><rt>b</rt><rtc><rt>x</rt><rt>y</rt></rtc></ruby></p>", "漢字((a)(b))(x)(y)\n"},
      {"lone rt", "<p>a<rt>r</rt></p>", "a(r)\n"},
  });
}

// A delimiter must be longer than any run of its own character in the content: three backticks
// inside a block give a fence of four, five tildes give six, and runs of one and two in a span
// give three. A span whose content begins or ends with a backtick is also padded with spaces. For
// the language, the class on the first code child beats the one on pre, and an empty language-
// class still counts as an answer, so the default from the options is not used.
TEST(InlineCode, SpansAndBlocks) {
  auto tildes = [](HtmlOptions& o) { o.code_block_style = CodeBlockStyle::Tildes; };
  auto indented = [](HtmlOptions& o) { o.code_block_style = CodeBlockStyle::Indented; };
  check_table({
      {"fenced with language", "<pre><code class='language-py'>x = 1\n</code></pre>", "```py\nx = 1\n```\n"},
      {"single backtick", "<p><code>`</code></p>", "`` ` ``\n"},
      {"runs of one and two", "<p><code>a`b``c</code></p>", "```a`b``c```\n"},
      {"blank code", "<p>a<code> </code>b</p>", "ab\n"},
      {"dedent", "<pre>\n    x\n</pre>", "```\nx\n```\n"},
      {"three backticks", "<pre>a```b</pre>", "````\na```b\n````\n"},
      {"five tildes", "<pre>a~~~~~b</pre>", "~~~~~~\na~~~~~b\n~~~~~~\n", tildes},
      {"indented", "<pre>a\n\nb</pre>", "    a\n\n    b\n", indented},
      {"empty language", "<pre class='language-'>x</pre>", "```\nx\n```\n", [](HtmlOptions& o) { o.code_language = "sh"; }},
      {"default language", "<pre>x</pre>", "```sh\nx\n```\n", [](HtmlOptions& o) { o.code_language = "sh"; }},
      {"code child language", "<pre><code class='lang-js'>x</code></pre>", "```js\nx\n```\n"},
      {"pre class wins", "<pre class='x'><code class='language-go'>x</code></pre>", "```go\nx\n```\n"},
      {"first code child only", "<pre><code>a</code><code class='language-go'>b</code></pre>", "```\nab\n```\n"},
      {"text not escaped", "<pre>*a* _b_</pre>", "```\n*a* _b_\n```\n"},
      {"kbd", "<p><kbd>Ctrl</kbd>+<kbd>C</kbd></p>", "`Ctrl`+`C`\n"},
      {"kbd with backtick", "<p><kbd>a`b</kbd></p>", "``a`b``\n"},
      {"samp star", "<p><samp>a*b</samp></p>", "`a*b`\n"},
      {"kbd spaces", "<p>x<kbd> a  b </kbd>y</p>", "x `a b` y\n"},
      // Code text is written as it stands only where nothing would change
      // it: entities, list item paragraphs, stripped line breaks and cells
      // take the general path.
      {"code entity", "<p><code>a &amp; b</code></p>", "`a & b`\n"},
      {"code paragraphs in an item", "<ul><li><code>a\n\nb</code></li></ul>", "- `a\n\n    b`\n"},
      {"code line break", "<p><code>a\nb</code></p>", "`a\nb`\n"},
      {"code line break stripped", "<p><code>a\nb</code></p>", "`a b`\n", [](HtmlOptions& o) { o.strip_newlines = true; }},
      {"code pipe in a cell", "<table><tr><td><code>a|b</code></td></tr></table>", "| `a\\|b` |\n| ------ |\n"},
      {"blank code first", "<code> </code> text", "text\n"},
      {"blank code spans", "<p><kbd> </kbd>x<code>\t</code></p>", "  x\n"},
  });
}

// Calls the block emitter with a hand-built context, because its output depends both on the
// context flags and on the text already in out.
TEST(InlineCode, BlockPlacement) {
  ConversionContext ctx;
  SharedSlots shared;
  // The context holds only a pointer to the shared slots, so they must stay alive for as long as
  // it is used.
  ctx.shared = &shared;
  HtmlOptions o;
  ctx.in_table_cell = true;
  std::string out = "|";
  // A table row has to stay on one line, so the cell form has no fence: the outer line feeds are
  // dropped and the inner ones become spaces.
  emit_code_block("\na\nb\nc\n", std::nullopt, out, o, ctx);
  EXPECT_EQ(out, "|a b c");

  // The context is reused between cases, so the cell flag has to be cleared before the list
  // behaviour can be seen.
  ctx.in_table_cell = false;
  ctx.in_list_item = true;
  ctx.list_indent = 2;
  out = "- ";
  // Since out ends with a bare list marker, the fence opens on that same line. The later lines are
  // indented by list_indent, here 2, to stay inside the item.
  emit_code_block("x\ny", std::string_view("js"), out, o, ctx);
  EXPECT_EQ(out, "- ```js\n  x\n  y\n  ```\n\n");

  // The item already has text, so the block needs a blank line before it, and now the opening
  // fence is indented too.
  out = "- item";
  emit_code_block("x", std::nullopt, out, o, ctx);
  EXPECT_EQ(out, "- item\n\n  ```\n  x\n  ```\n\n");

  // The smallest indent among the non-blank lines, 2 here, is removed from each of them; the blank
  // line does not pull it down to 0.
  EXPECT_EQ(dedent_code("  a\n    b\n\n  c"), "a\n  b\n\nc");
  // Blank lines get no indent, so no trailing spaces appear, and the final line feed is dropped.
  EXPECT_EQ(indent_code_lines("a\n\nb\n"), "    a\n\n    b");
  // Only the last line is judged, and it may hold several nested markers, as in "1. - ".
  EXPECT_TRUE(ends_with_bare_marker("x\n    1. - "));
  EXPECT_TRUE(ends_with_bare_marker("* "));
  EXPECT_FALSE(ends_with_bare_marker("- a"));
  // A marker counts only with the space after it, and a number followed by a parenthesis is not
  // accepted as one.
  EXPECT_FALSE(ends_with_bare_marker("1."));
  EXPECT_FALSE(ends_with_bare_marker("2) "));
}

TEST(InlineText, BlankRunsBetweenInlineElements) {
  // A blank text with a line feed between inline elements leaves one space,
  // or the one blank character that is not a space, TAB, LF or CR; runs
  // are read sixteen bytes a step, so that character is put at every
  // position of a run longer than one step.
  const HtmlOptions o = test::tier2_options();
  // The run is 42 bytes long, a line feed, 40 spaces and a line feed, so k = 42 puts the odd
  // character after its last byte.
  for (std::size_t k = 0; k <= 42; ++k) {
    // This local hides the imported run function inside the loop, which is why the conversions
    // here call md directly.
    const std::string run = "\n" + std::string(40, ' ') + "\n";
    EXPECT_EQ(md("<p><b>x</b>" + run + "<b>y</b></p>", o), "**x** **y**\n");
    for (const std::string odd : {"\u00a0", "\v"}) {
      const std::string text = run.substr(0, k) + odd + run.substr(k);
      // The whole blank run around the odd character disappears and it alone separates the two
      // words, with no ordinary space beside it.
      EXPECT_EQ(md("<p><b>x</b>" + text + "<b>y</b></p>", o), "**x**" + odd + "**y**\n") << k;
    }
  }
}

// Shows where empty content matters: an empty or blank ins, del or dfn writes no markers, yet an
// empty mark still writes both of its own, giving a====b. With preserve_whitespace the blanks
// inside a del survive, still without markers. Adjacent hOCR words have no text between them in
// the page, so the space between them is added by the converter.
TEST(InlinePhrasing, Elements) {
  // The returned lambda is stored in the row and runs after this call has ended, so it must
  // capture s by value.
  auto style = [](HighlightStyle s) { return [s](HtmlOptions& o) { o.highlight_style = s; }; };
  // A symbol written as a tag is closed with its matching end tag, as in H<sub>2</sub>O; a plain
  // symbol such as ^ is repeated on both sides.
  check_table({
      {"kbd sub mark del", "<p><mark>x</mark> <del>old</del></p>", "==x== ~~old~~\n"},
      // Blank texts between inline elements: one character, a wider run, a
      // blank span, a wide space.
      {"spaces between inline elements", "<p><b>x</b> <i>y</i> <b>z</b>  <i>w</i></p>", "**x** *y* **z** *w*\n"},
      {"blank span and a wide space", "<p>x <span> </span> y <em>a</em>&#160;<em>b</em></p>", "x  y *a*\xC2\xA0*b*\n"},
      {"subscript", "<p>H<sub>2</sub>O</p>", "H2O\n"},
      {"subscript tag", "<p>H<sub>2</sub>O</p>", "H<sub>2</sub>O\n", [](HtmlOptions& o) { o.sub_symbol = "<sub>"; }},
      {"superscript", "<p>x<sup>2</sup></p>", "x^2^\n", [](HtmlOptions& o) { o.sup_symbol = "^"; }},
      {"djot sub", "<p>H<sub>2</sub>O</p>", "H~2~O\n", [](HtmlOptions& o) { o.output_format = OutputFormat::Djot; }},
      {"empty ins", "<p>a<ins></ins>b</p>", "ab\n"},
      {"blank ins", "<p>a<ins> </ins>b</p>", "ab\n"},
      {"ins", "<p>a<ins>new</ins>b</p>", "a==new==b\n"},
      {"del of blank text has no markers", "<p>a<del>  </del>b</p>", "ab\n"},
      {"del of spaces keeps them", "<p>a<del>  </del>b</p>", "a  b\n", [](HtmlOptions& o) { o.preserve_whitespace = true; }},
      {"mark html", "<p><mark>x</mark></p>", "<mark>x</mark>\n", style(HighlightStyle::Html)},
      {"mark bold", "<p><mark>x<b>y</b></mark></p>", "__xy__\n",
       [](HtmlOptions& o) {
         // The bold style follows the strong marker, so both options are set: the symbol _ is
         // doubled to __. The b inside the mark adds no second pair because the text is already
         // strong.
         o.highlight_style = HighlightStyle::Bold;
         o.strong_em_symbol = U'_';
       }},
      {"mark none", "<p><mark>x</mark></p>", "x\n", style(HighlightStyle::None)},
      {"empty mark", "<p>a<mark></mark>b</p>", "a====b\n"},
      {"var", "<p><var>x</var></p>", "*x*\n"},
      {"empty dfn", "<p>a<dfn></dfn>b</p>", "ab\n"},
      {"abbr", "<p><abbr title='HyperText Markup Language'>HTML</abbr></p>", "HTML (HyperText Markup Language)\n"},
      {"abbr blank title", "<p><abbr title='  '>HTML</abbr></p>", "HTML\n"},
      {"u and small", "<p><u>a</u><small>b</small></p>", "ab\n"},
      {"hOCR words", "<p><span class='ocrx_word'>Hello</span><span class='ocrx_word'>world</span></p>",
       "Hello world\n"},
      {"quotation", "<p><q> to be </q></p>", "\"to be\"\n"},
  });
}

TEST(InlineMedia, SvgAndMath) {
  // The attributes are deliberately out of order and rect has no content, so the sorting and the
  // self-closing form both show in the decoded image.
  const std::string svg_doc = "<svg><rect y='1' x='2' width='3'></rect></svg>";
  const std::string md_svg = md("<p>" + svg_doc + "</p>", test::tier2_options());
  const std::string prefix = "![SVG Image](data:image/svg+xml;base64,";
  // A fatal check is needed, because the substr below would throw on an output shorter than the
  // prefix.
  ASSERT_TRUE(md_svg.starts_with(prefix)) << md_svg;
  // The first closing parenthesis ends the data, since neither the prefix nor the base64 alphabet
  // contains one.
  const std::string encoded = md_svg.substr(prefix.size(), md_svg.find(')') - prefix.size());
  EXPECT_EQ(encoded, base64_encode("<svg><rect width=\"3\" x=\"2\" y=\"1\" /></svg>"));

  EXPECT_EQ(base64_encode(""), "");
  // One byte fills two characters and needs two padding signs; four bytes are a full group of
  // three plus that same one-byte tail.
  EXPECT_EQ(base64_encode("a"), "YQ==");
  EXPECT_EQ(base64_encode("abcd"), "YWJjZA==");
  // HTML parsing lower-cases attribute names, but SVG names are case-sensitive, so known ones get
  // their capitals back. The lookup matches the lower-case form exactly, so VIEWBOX passes through
  // unchanged.
  EXPECT_EQ(svg_attribute_name("viewbox"), "viewBox");
  EXPECT_EQ(svg_attribute_name("viewBox"), "viewBox");
  EXPECT_EQ(svg_attribute_name("VIEWBOX"), "VIEWBOX");
  EXPECT_EQ(svg_attribute_name("zoomandpan"), "zoomAndPan");
  EXPECT_EQ(svg_attribute_name("width"), "width");

  // The title is trimmed for the alt text but kept as written in the encoded image. MathML is
  // written twice, as raw markup in a comment and then as escaped text with its blanks collapsed.
  // The display value is compared with case, so Block stays inline and only block puts blank lines
  // around the formula.
  check_table({
      {"title alt", "<p><svg><title> Chart </title></svg></p>",
       "![Chart](data:image/svg+xml;base64," + base64_encode("<svg><title> Chart </title></svg>") + ")\n"},
      {"quote in value", "<p><svg viewbox='0 0 1 1' data-x='a\"b<&'></svg></p>",
       "![SVG Image](data:image/svg+xml;base64," + base64_encode("<svg data-x=\"a&quot;b<&\" viewBox=\"0 0 1 1\" />") +
           ")\n"},
      {"skip images", "<p>a<svg><title>T</title></svg>b</p>", "ab\n", [](HtmlOptions& o) { o.skip_images = true; }},
      {"math blank", "<p>a<math> <mi> </mi></math>b</p>", "ab\n"},
      {"math inline", "<p><math><mi>x</mi></math></p>", "<!-- MathML: <math><mi>x</mi></math> --> x\n"},
      {"math block word is inline", "<div><math display='Block'><mi>x</mi></math></div>",
       "<!-- MathML: <math display=\"Block\"><mi>x</mi></math> --> x\n"},
      {"math block", "<div>a<math display='block'><mi>x</mi></math>b</div>",
       "a\n\n<!-- MathML: <math display=\"block\"><mi>x</mi></math> --> x\n\nb\n"},
      {"math escapes text", "<p><math><mi>a*b</mi></math></p>", "<!-- MathML: <math><mi>a*b</mi></math> --> a\\*b\n"},
      {"math text on one line", "<p>When <math>\n  <mi>\n    a\n  </mi>\n  <mo>=</mo></math>, so</p>",
       "When <!-- MathML: <math>\n  <mi>\n    a\n  </mi>\n  <mo>=</mo></math> --> a \\=, so\n"},
  });

  // A --> inside an attribute value would close the HTML comment early and turn the rest of the
  // markup into live content. The second hyphen is therefore written as &#45;, and the comment has
  // a single end.
  const std::string injected = md("<math><mi title=\"--><img src=x onerror=alert(1)>\">x</mi></math>");
  const std::size_t end = injected.find("-->");
  // This must stop the test on failure: npos + 1 wraps to 0, so the next search would start again
  // from the front.
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(injected.find("-->", end + 1), std::string::npos) << injected;
  // Adding 4 takes in the three characters of --> and the space after it, so the whole comment is
  // compared.
  EXPECT_EQ(injected.substr(0, end + 4), "<!-- MathML: <math><mi title=\"-&#45;><img src=x onerror=alert(1)>\">x</mi></math> --> ");
}

TEST(InlineMedia, DepthLimitCutsSubtree) {
  platform::log::CaptureSink sink;
  EXPECT_EQ(serialize_raw_html(0, ParsedDocument(), 0, 64), "");
  // The options are built by a lambda called on the spot, after the sink has been installed, so
  // the warning from this conversion is recorded.
  const std::string out = md("<p><math><mrow><mi>x</mi></mrow></math></p>", [] {
    HtmlOptions h = test::tier2_options();
    h.max_depth = 3;
    return h;
  }());
  // The limit empties only the raw copy: mi is still written with both tags but without its text,
  // while x still appears after the comment.
  EXPECT_NE(out.find("<!-- MathML: <math><mrow><mi></mi></mrow></math> --> x"), std::string::npos) << out;
  EXPECT_TRUE(sink.contains("SVG/MathML serialization reached the effective depth limit; descendants were skipped"));
}

TEST(InlinePreserve, RawHtml) {
  // The tags are captured by copy, since the row applies this change after the temporary list
  // passed to keep is gone.
  auto keep = [](std::vector<std::string> tags) { return [tags](HtmlOptions& o) { o.preserve_tags = tags; }; };
  // Preserved elements are written afresh from the tree rather than copied from the page: comments
  // vanish, &lt; stays escaped, tag names come out in lower case and a void element gets no end
  // tag. In the table row the attributes are sorted by name with class moved to the end, and
  // disabled keeps its bare form.
  check_table({
      {"kbd kept", "<p>a <kbd>Ctrl &lt; <b>x</b><!-- c --></kbd> b</p>", "a <kbd>Ctrl &lt; <b>x</b></kbd> b\n",
       keep({"kbd"})},
      {"attribute order", "<table class='c' border='1' id='i' data-q='a\"b' disabled><tr><td>x</td></tr></table>",
       "<table border=\"1\" data-q=\"a&quot;b\" disabled id=\"i\" class=\"c\"><tr><td>x</td></tr></table>\n",
       keep({"table"})},
      {"void element", "<div>a<BR>b</div>", "<div>a<br>b</div>\n", keep({"div"})},
  });
}

TEST(InlinePreserve, DepthLimit) {
  std::string html;
  // The nesting is built by count so that x sits below 65 elements, deeper than the raw serializer
  // will go.
  for (int i = 0; i < 65; ++i) html += "<b>";
  html += "x";
  for (int i = 0; i < 65; ++i) html += "</b>";
  HtmlOptions o = test::tier2_options();
  // Preserving the outer section sends the whole subtree through raw serialization instead of the
  // strong handler.
  o.preserve_tags = {"section"};
  // Even a limit of 1024 does not let x through, so the effective depth is capped below the
  // configured one.
  o.max_depth = 1024;
  platform::log::CaptureSink sink;
  const std::string out = md("<section>" + html + "</section>", o);
  // The element at the cut keeps both of its tags and loses its content, so the output stays
  // balanced.
  EXPECT_NE(out.find("<b></b>"), std::string::npos) << out;
  // No tag name in this page contains an x, so finding one could only mean that the innermost text
  // was written.
  EXPECT_EQ(out.find('x'), std::string::npos);
  // Counting exact matches, rather than asking whether the sink holds one, also catches a warning
  // that is repeated on the way back up.
  int warnings = 0;
  for (const auto& r : sink.records())
    if (r.message == "raw HTML serialization reached the effective depth limit; descendants were skipped") ++warnings;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace vornet
