/*
 * Decides for small documents whether their elements are nested wrongly, and gets each answer by
 * two routes that have to agree. One check listens while the parser runs, and the other walks the
 * finished tables. The case table fixes the expected answers, and very deep inputs show that depth
 * alone is no fault.
 */
#include <gtest/gtest.h>

#include <string>

#include "converter/dom_context.h"
#include "converter/misnesting.h"
#include "parser/parse.h"

namespace vornet {
namespace {

// The check over a built document and the one told of each element by the
// parser must agree; the answer is theirs.
bool misnested(std::string html) {
  // The check must be handed to the parser, and its answer is asked for only once dom exists,
  // since found needs the tables too. The text is a by-value parameter and so outlives doc.
  MisnestingCheck during_parse;
  const ParsedDocument doc = *parse_html_borrowed(html, during_parse);
  const DomContext dom = DomContext::build(doc);
  const bool after = has_misnested_structure(dom, doc);
  EXPECT_EQ(during_parse.found(dom, doc), after) << html;
  return after;
}

TEST(Misnesting, Cases) {
  // A div directly in a link is accepted, but not with a span between them. A code or pre anywhere
  // above lifts the rule for inline parents. Directly in a table, spaces, tabs and newlines are
  // harmless, while a form feed or a no-break space counts as content.
  const std::pair<const char*, bool> cases[] = {
      {"<span><div>x</div></span>", true},
      {"<a><div>x</div></a>", false},
      {"<ins><div>x</div></ins>", false},
      {"<del><div>x</div></del>", false},
      {"<code><div>x</div></code>", false},
      {"<span><code><b><div>x</div></b></code></span>", false},
      {"<pre><span><div>x</div></span></pre>", false},
      {"<span><pre>x</pre></span>", false},
      {"<p><td>x</td></p>", true},
      {"<p><span><tr></tr></span></p>", true},
      {"<p><table><tr><td>x</td></tr></table></p>", false},
      {"<p><body><td>x</td></body></p>", false},
      {"<li><li>x</li></li>", true},
      {"<li><ul><li>x</li></ul></li>", false},
      {"<dd><dt>x</dt></dd>", true},
      {"<table> \n<!-- c --><caption>c</caption><tbody></tbody><tr></tr>\t</table>", false},
      {"<table>word</table>", true},
      {"<table>&nbsp;</table>", true},
      {"<table>\xC2\xA0</table>", true},
      {"<table>\f</table>", true},
      {"<table>&#32;</table>", false},
      {"<table><div></div></table>", true},
      {"<table><TBODY></TBODY></table>", false},
      {"<b><i><p>x</p></i></b>", true},
      {"<a><span><div>x</div></span></a>", true},
      {"just text", false},
      {"", false},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(misnested(html), expected) << html;
}

TEST(Misnesting, DeepNestingUsesAnExplicitStack) {
  for (const char* tag : {"div", "b"}) {
    std::string html;
    for (int k = 0; k < 200000; ++k) html += std::string("<") + tag + ">";
    EXPECT_FALSE(misnested(html)) << tag;
  }
  std::string deep;
  for (int k = 0; k < 200000; ++k) deep += "<b>";
  // The single block lies under 200000 inline elements, so a search that gave up early would miss
  // it.
  EXPECT_TRUE(misnested(deep + "<div>x"));
}

}  // namespace
}  // namespace vornet
