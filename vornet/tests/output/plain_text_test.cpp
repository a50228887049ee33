/*
 * Checks conversion to plain text, where markup is dropped and only layout that carries meaning
 * stays: blank lines between blocks, list markers, tabs between table cells. Nearly everything
 * goes through a full conversion with the output format set to plain; the parser for a list's
 * start attribute is also called directly. The depth cases need exact nesting, so a helper builds
 * it instead of literal markup.
 */
#include "converter/plain_text.h"

#include <gtest/gtest.h>

#include "../convert/convert_support.h"

namespace vornet {
namespace {

HtmlOptions plain() {
  HtmlOptions o = test::tier2_options();
  o.output_format = OutputFormat::Plain;
  return o;
}

// The leaf sits inside exactly depth open spans, so neighbouring depths can pin the cutoff to a
// single level.
std::string nested(std::size_t depth, std::string_view leaf) {
  std::string html;
  for (std::size_t i = 0; i < depth; ++i) html += "<span>";
  html += leaf;
  for (std::size_t i = 0; i < depth; ++i) html += "</span>";
  return html;
}

// A start value that does not parse falls back to 1, while "+0" parses and numbers from 0. The
// counter is 32 bits wide, so the item after 4294967295 is numbered 0. Character references are
// decoded in text but stay as written in alt text. Content nested too deep vanishes without an
// error: 63 spans still show the leaf, 64 give empty output.
TEST(PlainText, Documents) {
  struct Case {
    const char* name;
    std::string html;
    std::string text;
  } cases[] = {
      {"paragraphs", "<p>Hello</p><p>World</p>", "Hello\n\nWorld\n"},
      {"empty body", "<body>  \n </body>", ""},
      {"three breaks", "<p>a<br><br><br>b</p>", "a\n\nb\n"},
      {"source line break kept, spaces collapsed", "<p>a\nb  c</p>", "a\nb c\n"},
      {"leading blank line", "<body>\n<p>x</p></body>", "\nx\n"},
      {"ol start 3", "<ol start=\"3\"><li>a</li><li>b</li></ol>", "3. a\n4. b\n"},
      {"start x", "<ol start=\"x\"><li>a</li></ol>", "1. a\n"},
      {"start -1", "<ol start=\"-1\"><li>a</li></ol>", "1. a\n"},
      {"start with a space", "<ol start=\" 3\"><li>a</li></ol>", "1. a\n"},
      {"start +0", "<ol start=\"+0\"><li>a</li></ol>", "0. a\n"},
      {"counter wraps at 32 bits", "<ol start=\"4294967295\"><li>a</li><li>b</li></ol>", "4294967295. a\n0. b\n"},
      {"li outside a list", "<li>a</li>", "- a\n"},
      {"nested ul", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "- a\n- b\n- c\n"},
      {"img alt", "<p><img alt=\"A\" src=x></p>", "A\n"},
      {"img empty alt", "<p>x<img alt=\"\"></p>", "x\n"},
      {"table", "<p>x</p><table><tr><th> a </th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table><p>y</p>",
       "x\n\na\tb\n1\t2\n\ny\n"},
      {"references", "<p>a &amp; b<img alt=\"c &amp; d\"></p>", "a & bc &amp; d\n"},
      {"dropped", "<p>x</p><script>s()</script><style>p{}</style><noscript>n</noscript><template>t</template>",
       "x\n"},
      {"pre keeps spacing", "<pre>a  b\n  c</pre>", "a  b\n  c\n"},
      {"no markup", "<p><b>bold</b> and <a href=\"u\">link</a></p>", "bold and link\n"},
      {"depth 63 written", nested(63, "deep"), "deep\n"},
      {"depth 64 dropped", nested(64, "deep"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(test::md(c.html, plain()), c.text) << c.name;
}

TEST(PlainText, Options) {
  HtmlOptions o = plain();
  o.skip_images = true;
  EXPECT_EQ(test::md("<p>x<img alt=\"A\"></p>", o), "x\n");

  o = plain();
  // A selector that does not parse is skipped, and the valid one beside it still removes its
  // element.
  o.exclude_selectors = {".ad", "[[[not a selector"};
  EXPECT_EQ(test::md("<p>a</p><div class=\"ad\"><p>gone</p></div><p>b</p>", o), "a\n\nb\n");

  o = plain();
  // Raising max_depth moves the cutoff only as far as 1024 levels, although the option asks for
  // 2000, so a fixed ceiling applies as well.
  o.max_depth = 2000;
  EXPECT_EQ(test::md(nested(1023, "x"), o), "x\n");
  EXPECT_EQ(test::md(nested(1024, "x"), o), "");

  o = plain();
  EXPECT_EQ(test::md("<html><head><title>T</title></head><body><p>x</p></body></html>", o), "x\n");
}

TEST(PlainText, ListStart) {
  EXPECT_EQ(parse_plain_list_start("7"), 7u);
  EXPECT_EQ(parse_plain_list_start("+12"), 12u);
  // 4294967296 is 2^32, one more than 32 bits hold, and is refused instead of wrapped. Spaces are
  // refused on either side of the digits.
  for (std::string_view bad : {"", "+", "-1", " 3", "3 ", "4294967296", "x"})
    EXPECT_FALSE(parse_plain_list_start(bad)) << bad;
}

}  // namespace
}  // namespace vornet
