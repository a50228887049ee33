#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "converter/tier1/convert_tier1.h"
#include "converter/tier1/scanner/main_loop.h"

namespace vornet {
namespace {

HtmlOptions fast() {
  HtmlOptions o;
  o.highlight_style = HighlightStyle::None;
  return o;
}

std::string md(std::string_view html, const HtmlOptions& o = fast()) {
  auto r = convert_tier1(html, o);
  if (!r) return "REASON: " + r.error().display();
  return *r;
}

std::string reason(std::string_view html, const HtmlOptions& o = fast()) {
  auto r = convert_tier1(html, o);
  if (r) return "MARKDOWN: " + *r;
  return r.error().display();
}

struct Case {
  const char* html;
  const char* markdown;
};

TEST(Tier1Scan, Documents) {
  const Case cases[] = {
      {"<p>a</p>", "a\n"},
      // Attribute values that only mention the hidden markers.
      {"<p title='hidden style'>a</p>", "a\n"},
      {"<p data-hidden=1 stylesheet=y>a</p>", "a\n"},
      // A link's first target and first title count, in any case and order.
      {"<p><a HREF='a' href='b' TITLE='t' title='u'>x</a></p>", "[x](a \"t\")\n"},
      {"<p><a title='t' data-x='1' Href='h' titles='v'>x</a></p>", "[x](h \"t\")\n"},
      {"", ""},
      {"<!-- a --><!-- b -->", ""},
      {"<!---->x", "x\n"},
      {"<!DOCTYPE html><p>x</p>", "x\n"},
      {"<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n  * b\n"},
      {"<ul><li>a<li>b</ul>", "- a\n- b\n"},
      {"<p>a<br>b</p>", "a  \nb\n"},
      {"<br>", ""},
      {"<ol start='3'><li>a</li><li>b</li></ol>", "3. a\n4. b\n"},
      {"<ol start='0'><li>a</li></ol>", "1. a\n"},
      {"<ol start='x'><li>a</li></ol>", "1. a\n"},
      {"<ol start='-2'><li>a</li></ol>", "1. a\n"},
      {"<b>x</strong>", "**x**\n"},
      {"<x-card>hi</x-card>", "hi\n"},
      {"<template><p>x</p></template>y", "y\n"},
      {"<div/>x", "x\n"},
      {"<h2>  Title  </h2><p>x</p>", "## Title\n\nx\n"},
      {"<h3>a\n  b</h3>", "### a b\n"},
      {"<summary> Details </summary><p>x</p>", "**Details**\n\nx\n"},
      {"<p>a</p><blockquote>b</blockquote>", "a\n> b\n"},
      {"<blockquote><p>x</p><p>y</p></blockquote>", "> x\n>\n> y\n"},
      {"<blockquote><blockquote>x</blockquote></blockquote>", "> > x\n"},
      {"a < b", "a < b\n"},
      {"a <", "a <\n"},
      {"<img src='a.png' alt='A'>", "![A](a.png)\n"},
      {"<img src='a.png' alt='A' title='T'>", "![A](a.png \"T\")\n"},
      {"<img src='a.png'>", "![](a.png)\n"},
      {"<img src='a.png' alt='a &amp; b'>", "![a &amp; b](a.png)\n"},
      {"<x-a></x-a><img src='a.png' alt='Caf&eacute;'>", "![Café](a.png)\n"},
      {"<img src=' a.png ' data-src='b.png'>", "![]( a.png )\n"},
      {"<pre>a````b</pre>", "`````\na````b\n`````\n"},
      {"<pre>a``b</pre>", "```\na``b\n```\n"},
      {"<pre>\nx\n\n</pre>", "```\nx\n```\n"},
      {"<pre class='language-abc'>x</pre>", "```abc\nx\n```\n"},
      {"<pre><code class='language-abc'>x</code></pre>", "```abc\nx\n```\n"},
      {"<head><title>T</title></head><p>x</p>", "---\ntitle: T\n---\n\nx\n"},
      {"<head><meta charset='utf-8'></head><p>x</p>", "x\n"},
      {"<script>a</script>\n<style>b</style>", ""},
      {"<dl><dt>t</dt><dd>d</dd></dl>", "t\nd\n"},
      {"<p>a</p><hr><p>b</p>", "a\n\n---\n\nb\n"},
      {"<ul><li><p>b</p></li></ul>", "- b\n"},
      {"<ul><li>a<section>b</section></li></ul>", "- a\n\nb\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.html), c.markdown) << c.html;
}

// A run of one line feed writes nothing after nothing, a line feed or a
// space, or loose in a table; elsewhere it is white space like any other.
TEST(Tier1Scan, LoneLineFeedsBetweenTags) {
  const Case cases[] = {
      {"<p><em>a</em>\n<em>b</em></p>", "*a* *b*\n"},
      {"<p>a <b>c</b>\n<b>d</b></p>", "a **c** **d**\n"},
      // After a space, but a custom element just closed.
      {"<p><x-a>a </x-a>\n<b>c</b></p>", "a  **c**\n"},
      {"<p><x-a>a</x-a>\n<b>c</b></p>", "a **c**\n"},
      {"<table>\n<tr>\n<th>x</th>\n</tr>\n</table>", "| x |\n| --- |\n"},
      // A caption and a cell are no loose table text.
      {"<table><caption><b>a</b>\n<b>b</b></caption><tr><th>x</th></tr></table>", "***a** **b***\n\n| x |\n| --- |\n"},
      {"<table><tr><th><b>a</b>\n<b>b</b></th></tr></table>", "| **a** **b** |\n| ----------- |\n"},
      {"<summary><b>a</b>\n<b>b</b></summary>", "**a b**\n"},
      // In pre it is kept, after a line feed too.
      {"<pre>x\n<span></span>\n<span>z</span></pre>", "```\nx\n\nz\n```\n"},
      {"<h2>\n<b>a</b></h2>", "## **a**\n"},
      {"<p><img src=\"a.png\">\n<img src=\"b.png\"></p>", "![](a.png)![](b.png)\n"},
      // The tag after a run: a span joins a line-broken edge, another tag does not.
      {"<div>a\n<span>b</span></div>", "ab\n"},
      {"<div>a\n<b>b</b></div>", "a\n**b**\n"},
      {"<div>a \n<span>b</span></div>", "a b\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.html), c.markdown) << c.html;
}

// Links written `<a href="target">` and the shapes next to them.
TEST(Tier1Scan, ListsAfterLists) {
  // One blank line between lists, whether the list before ends the output
  // or a container; a quote or a summary keeps what its own lines hold.
  const Case cases[] = {
      {"<ul><li>a</li></ul>\n<ol><li>b</li></ol>", "- a\n\n1. b\n"},
      {"<ol><li>a</ol><ul><li>b</ul><p>c</p><ul><li>d</ul>", "1. a\n\n- b\n\nc\n\n- d\n"},
      {"<div><ul><li>a</ul><ul><li>b</ul></div><section><ol><li>c</ol></section><ol><li>d</ol>",
       "- a\n\n- b\n\n1. c\n\n1. d\n"},
      {"<p>a  <br></p><ul><li>b</ul>", "a  \n\n- b\n"},
      {"<blockquote><ul><li>a</ul><ul><li>b</ul></blockquote>", "> - a\n>\n>\n> - b\n"},
      {"<details><summary><ul><li>a</ul><ol><li>b</ol></summary></details>", "- 1.\n\n**a\n\nb**\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.html), c.markdown) << c.html;
}

TEST(Tier1Scan, LinkStartTagsOfOneDoubleQuotedTarget) {
  const Case cases[] = {
      {"<p><a href=\"x\">l</a></p>", "[l](x)\n"},
      {"<p><a href=\"\">l</a></p>", "[l]()\n"},
      {"<p><A HREF=\"x\">l</a></p>", "[l](x)\n"},
      {"<p><a href=\"x\" >l</a></p>", "[l](x)\n"},
      {"<p><a  href=\"x\">l</a></p>", "[l](x)\n"},
      {"<p><a href='x'>l</a></p>", "[l](x)\n"},
      {"<p><a href=x>l</a></p>", "[l](x)\n"},
      {"<p><a hreff=\"x\">l</a></p>", "l\n"},
      {"<p><a href=\"x\"title=\"t\">l</a></p>", "[l](x \"t\")\n"},
      {"<p><a href=\"a>b\">l</a></p>", "[l](a>b)\n"},
      {"<p><a href=\"x y\">l</a></p>", "[l](x y)\n"},
      {"<p><a href=\"x&amp;y\">l</a></p>", "[l](x&y)\n"},
      {"<p><a href=\"Caf&eacute;\">l</a></p>", "[l](Café)\n"},
      {"<p><a href=\"hidden style=display:none\">l</a></p>", "[l](hidden style=display:none)\n"},
      {"<p><a href=\"https://e.com\">https://e.com</a></p>", "<https://e.com>\n"},
      {"<p><a href=\"x\">l</a><a href=\"y\">m</a></p>", "[l](x)[m](y)\n"},
      {"<p><a href=\"x\"/>l</p>", "l\n"},
      {"<p><a href=\"x\">", "[](x)\n"},
      {"<p><a href=\"x\" hidden>l</a></p>", "REASON: hidden element (hidden attribute or style) at byte offset 3"},
      {"<p><a href=\"x\"", "REASON: literal '<' at byte offset 3"},
      {"<p><a href=\"x\"\">l</a></p>", "REASON: literal '<' at byte offset 3"},
      {"<p><a href=\"\xff\">l</a></p>", "REASON: classifier forced tier-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.html), c.markdown) << c.html;
}

TEST(Tier1Scan, CodeLanguageOptions) {
  HtmlOptions o = fast();
  o.code_language = "py";
  EXPECT_EQ(md("<pre class='lang-'>x</pre>", o), "```\nx\n```\n");
  EXPECT_EQ(md("<pre>x</pre>", o), "```py\nx\n```\n");
  o.code_block_style = CodeBlockStyle::Indented;
  EXPECT_EQ(md("<pre>\n  a\n    b\n</pre>", o), "    a\n      b\n");
}

TEST(Tier1Scan, SkipImagesDropsInlineSvgOnly) {
  HtmlOptions o = fast();
  const std::string svg = md("<svg><title> Logo </title><rect/></svg>");
  EXPECT_TRUE(svg.starts_with("![Logo](data:image/svg+xml;base64,")) << svg;
  EXPECT_TRUE(md("<p><svg><rect/></svg></p>").starts_with("![SVG Image](data:image/svg+xml;base64,"));
  o.skip_images = true;
  EXPECT_EQ(md("<svg><title>Logo</title></svg>", o), "");
}

TEST(Tier1Scan, Reasons) {
  const Case cases[] = {
      {"</p>", "depth mismatch for </p>: expected 1 open(s), got 0"},
      {"<div></ul>", "depth mismatch for </ul>: expected 1 open(s), got 1"},
      {"<blink>x</blink>", "unknown custom element <blink> at byte offset 0"},
      {"<![CDATA[x]]>", "CDATA section at byte offset 0"},
      {"<!-- x", "literal '<' at byte offset 0"},
      {"<?xml version?>", "classifier forced tier-2"},
      {"<span hidden>x</span>", "hidden element (hidden attribute or style) at byte offset 0"},
      {"<div style='display:none'>x</div>", "hidden element (hidden attribute or style) at byte offset 0"},
      // Names in any case, after other attributes and after '/'.
      {"<span id=a HiDdEn>x</span>", "hidden element (hidden attribute or style) at byte offset 0"},
      {"<p>a<b /STYLE='font-size:0'>x</b></p>", "hidden element (hidden attribute or style) at byte offset 4"},
      {"<script>a</script><style>b</style>",
       "adjacent <script>/<style> tags with no separating whitespace at byte offset 18"},
      {"<ol><li>a<ul><li>b</li></ul></li></ol>",
       "nested list with an ordered ancestor or ordered self (cumulative indent width)"},
      {"<ul><li>a<p>b</p></li></ul>",
       "block-level child of a list item in a shape this scanner cannot render correctly"},
      {"<ul><li>a<div>b</div></li></ul>",
       "block-level child of a list item in a shape this scanner cannot render correctly"},
      {"<img src='' data-src='b.png'>", "<img> has a lazy-load placeholder src and a fallback src attribute"},
      {"<img src='data:image/gif;base64,R0lGOD' srcset='b.png 2x'>",
       "<img> has a lazy-load placeholder src and a fallback src attribute"},
      {"<img src='a.png' alt='Caf&eacute;'>", "classifier forced tier-2"},
      {"<table><tbody><tr><td>a</td></tr></tbody><thead>", "table sections in unsupported order"},
      {"<table><tr><td><a href=a>1</a><a href=b>2</a><a href=c>3</a></td></tr></table>", "classifier forced tier-2"},
      {"<title>x</title>", "classifier forced tier-2"},
      {"<textarea>x</textarea>", "classifier forced tier-2"},
      {"<a href=x><div>y</div></a>", "classifier forced tier-2"},
      {"<svg><![CDATA[x]]></svg>", "CDATA section at byte offset 0"},
      {"<table><tr><td><caption>", "block-level element inside table cell"},
      {"<table><tr><td>a|b</td></tr></table>", "block-level element inside table cell"},
      // The end of input inside a skipped region hands the page over rather
      // than dropping the rest of it.
      {"<head><p>x", "classifier forced tier-2"},
      {"<script>x", "classifier forced tier-2"},
      {"<template>x", "classifier forced tier-2"},
      {"<nav>x", "classifier forced tier-2"},
      {"<form><p>x", "classifier forced tier-2"},
      {"<table><tr><td colspan=65535>x</td></tr></table>", "table cell has rowspan or colspan != 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(reason(c.html), c.markdown) << c.html;
}

// The markers at every place of a long tag, so that each falls at every
// offset of the blocks the tag is read in, and near misses that are not.
TEST(Tier1Scan, HiddenMarkersAtEveryOffsetOfLongTags) {
  const std::string hidden = "hidden element (hidden attribute or style) at byte offset 0";
  for (std::size_t k = 0; k < 40; ++k) {
    const std::string pad = "title='" + std::string(k, 'a') + "'";
    EXPECT_EQ(reason("<span " + pad + " hidden>x</span>"), hidden) << k;
    EXPECT_EQ(reason("<span " + pad + " HIDDEN>x</span>"), hidden) << k;
    EXPECT_EQ(reason("<span " + pad + " Style='display:none'>x</span>"), hidden) << k;
    EXPECT_EQ(md("<span " + pad + " hid-den styl_e>x</span>"), "x\n") << k;
    EXPECT_EQ(md("<span " + pad + " data-d=d>x</span>"), "x\n") << k;
    // Without a '>' the tag runs to the end of the text: the marker is its last bytes.
    EXPECT_EQ(reason("<span " + pad + " hidden"), hidden) << k;
    EXPECT_EQ(reason("<span " + pad + " HIDDEN"), hidden) << k;
    EXPECT_EQ(reason("<span " + pad + " hiden"), "literal '<' at byte offset 0") << k;
  }
}

// Each link's target is decoded into the storage the one before left.
TEST(Tier1Scan, LinksOneAfterAnother) {
  const Case cases[] = {
      {"<p><a href='https://example.com/first-long-target'>a</a> <a href='https://e.com/b'>b</a> "
       "<a href='https://example.com/third&amp;x=1'>c</a></p>",
       "[a](https://example.com/first-long-target) [b](https://e.com/b) [c](https://example.com/third&x=1)\n"},
      {"<p><a href='https://e.com/long-long-long'>https://e.com/long-long-long</a> "
       "<a href='https://e.com/another-long-one'>x</a></p>",
       "<https://e.com/long-long-long> [x](https://e.com/another-long-one)\n"},
      {"<p><a href='https://example.com/outer-long-target'>a<a href='https://example.com/inner-long'>b</a></a></p>",
       "[a\\[b\\](https://example.com/inner-long)](https://example.com/outer-long-target)\n"},
      {"<p><a href='https://example.com/first-long-target'>a</a><a href='\xFF'>b</a></p>",
       "REASON: classifier forced tier-2"},
      // Inner links with and without a target leave the outer one's.
      {"<p><a href='https://example.com/outer'>a <a>b</a> c <a href='in&amp;ner'>d</a></a> <a href='next'>e</a></p>",
       "[a b c \\[d\\](in&ner)](https://example.com/outer) [e](next)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.html), c.markdown) << c.html;
}

TEST(Tier1Scan, NestingDepthLimit) {
  std::string html;
  for (int i = 0; i < 64; ++i) html += "<div>";
  EXPECT_EQ(md(html + "x"), "x\n");
  EXPECT_EQ(reason(html + "<div>x"), "open-tag nesting depth 64 reached the effective limit of 64");
  HtmlOptions deep = fast();
  deep.max_depth = 5000;
  EXPECT_EQ(md(html + "<div>x", deep), "x\n");
  // Inline tags bare of attributes count the same.
  for (const char* tag : {"<em>", "<b>", "<code>", "<del>", "<ins>"})
    EXPECT_EQ(reason(html + tag + "x"), "open-tag nesting depth 64 reached the effective limit of 64") << tag;
}

// Inline start tags without attributes write their delimiter alone; the
// code tag keeps the language its pre named, and each counts as a tag
// inside a link label.
TEST(Tier1Scan, BareInlineStartTags) {
  const Case cases[] = {
      {"<p>x<del>y</del> <ins>z</ins> <s>w</s></p>", "x~~y~~ ==z== ~~w~~\n"},
      {"<p><b>a<strong>b</strong></b> <i>c</i><em>d</em></p>", "**ab** *c**d*\n"},
      {"<pre class='language-js'><code>x</code></pre>", "```js\nx\n```\n"},
      {"<pre><b>x</b></pre>", "```\n**x**\n```\n"},
      {"<p><code><del>x</del></code> <kbd>k</kbd></p>", "`x` `k`\n"},
      // Spans with a blank, a non-ASCII byte or nothing at an edge.
      {"<p><em>a </em>b <strong>c\xC3\xA9</strong> <b>\xC3\xA9</b> <i> d</i>e<em></em>f</p>",
       "*a* b **c\xC3\xA9** **\xC3\xA9**  *d*ef\n"},
      {"<a href='https://e.com'>https://e.com<b></b></a>",
       "REASON: autolink-eligible <a> href had a nested tag inside the label before close"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.html), c.markdown) << c.html;
}

TEST(Tier1Scan, Tables) {
  EXPECT_EQ(md("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"),
            "| a | b |\n| --- | --- |\n| c | d |\n");
  EXPECT_EQ(md("<table><tr><th>é</th><th>bb</th></tr><tr><td>c</td><td>d</td></tr></table>"),
            "| é | bb |\n| --- | --- |\n| c | d  |\n");
  EXPECT_EQ(md("<table><tr><th colspan=2>x</th></tr></table>"), "| x | |\n| --- | --- |\n");
  EXPECT_EQ(md("<table><caption>Sales - 2024</caption><tr><td>a</td></tr></table>"),
            "*Sales \\- 2024*\n\n| a |\n| --- |\n");
  // A pipe in a cell ended by the next cell is escaped.
  EXPECT_EQ(md("<table><tr><th>a|b<th>c</tr></table>"), "| a\\|b | c |\n| ---- | --- |\n");
  // A nested table becomes one line of its cell.
  EXPECT_EQ(md("<table><tr><th>h</th></tr><tr><td><table><tr><th>x</th></tr></table></td></tr></table>"),
            "| h                 |\n| ----------------- |\n| \\| x \\| \\| --- \\| |\n");
  // Runs in cells keep their leading space, but in a link.
  EXPECT_EQ(md("<table><tr><th>h</th><th>i</th></tr><tr><td>a <a href='u'> x</a>b</td><td>c<b> y</b>d <i>e</i> "
               "f</td></tr></table>"),
            "| h         | i              |\n| --------- | -------------- |\n| a [x](u)b | c **y**d *e* f |\n");
  EXPECT_EQ(md("<table><tr><th>h</th></tr><tr><td><ul><li>a</li><li> b</li></ul></td></tr></table>"),
            "| h    |\n| ---- |\n| a  b |\n");
  EXPECT_EQ(md("<table><tr><th>h</th></tr><tr><td>a - <b></b> x</td></tr></table>"),
            "| h      |\n| ------ |\n| a -  x |\n");
  // Cells longer than the short copies, one spanning past the columns.
  EXPECT_EQ(md("<table><tr><th>0123456789abcdefghij0123456789abc</th><th>x</th></tr><tr><td>y</td><td colspan=2>"
               "0123456789abcdefghij0123456789abcdefghij</td></tr></table>"),
            "| 0123456789abcdefghij0123456789abc | x                                        |\n"
            "| --------------------------------- | ---------------------------------------- | --- |\n"
            "| y                                 | 0123456789abcdefghij0123456789abcdefghij | |\n");
  // Cells before a row starts are dropped by it; the row's own cells, and
  // the rows after it, stay.
  EXPECT_EQ(md("<table><th>x</th><td>a</td><tr><th>b</th><td>c</td></tr><tr><td>d</td></tr></table>"),
            "| b | c |\n| --- | --- |\n| d |\n");
  EXPECT_EQ(md("<table><tr><th>a</th></tr><th>xyz</th><td>w</td><tr><td>b</td></tr></table><table><tr><th>z</th></tr></table>"),
            "| a |\n| --- |\n| b |\n\n| z |\n| --- |\n");
}

TEST(Tier1Scan, EndTagsNamingTheInnermostElement) {
  // An end tag of the start tag's very bytes closes the element; another
  // case, a blank before '>', a name of other bytes or more than eight
  // bytes take the full reading, with the same results.
  const Case cases[] = {
      {"<p><b>x</b> <strong>y</strong> <code>z</code> <a href='u'>l</a></p>", "**x** **y** `z` [l](u)\n"},
      {"<p><EM>x</em> <em>y</EM></p>", "*x* *y*\n"},
      {"<p><b>x</i></p>", "REASON: depth mismatch for </i>: expected 1 open(s), got 2"},
      {"<p><em>x</eq></p>", "REASON: unknown custom element <eq> at byte offset 8"},
      {"<p><strong>x</stronk></p>", "REASON: unknown custom element <stronk> at byte offset 12"},
      {"<ul><li>a</li ><li>b</li></ul>", "- a\n- b\n"},
      {"<blockquote>q</blockquote>", "> q\n"},
      {"<table><caption>c</caption><tr><th>h</th></tr></table>", "*c*\n\n| h |\n| --- |\n"},
      {"<table><caption>c</captioq><tr><th>h</th></tr></table>",
       "REASON: unknown custom element <captioq> at byte offset 17"},
      {"<h2>t</h2><h3>u</h2>", "## t\n\n## u\n"},
      {"<p>a</p><b>x</b>", "a\n\n**x**\n"},
      // Kinds whose end reads the name.
      {"<p><abbr title='World Health'>WHO</abbr> y</p>", "WHO (World Health) y\n"},
      {"<div>a</div>b", "a\n\nb\n"},
      {"<b>x<body>y</body>z</b>", "**xyz**\n"},
  };
  // Bare, where the last end tags lie too near the end for a word read, and
  // with blanks after, which change nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(md(c.html), c.markdown) << c.html;
    EXPECT_EQ(md(std::string(c.html) + std::string(10, ' ')), c.markdown) << c.html;
  }
}

TEST(Tier1Scan, TablesAfterTablesStartFromNoCells) {
  // Rows of a finished table lend their storage to the next tables: wider
  // and narrower tables after it, one nested in a cell, hold their own cells.
  const std::string wide = "<table><tr><th>a</th><th>b</th><th>c</th></tr><tr><td>d</td><td>e</td><td>f</td></tr>"
                           "<tr><td>g</td><td>h</td><td>i</td></tr></table>";
  const std::string narrow = "<table><tr><th>x</th></tr><tr><td>y</td></tr></table>";
  const std::string nested = "<table><tr><th>h</th></tr><tr><td><table><tr><th>x</th></tr></table></td></tr></table>";
  EXPECT_EQ(md(wide + narrow + wide + nested + narrow),
            "| a | b | c |\n| --- | --- | --- |\n| d | e | f |\n| g | h | i |\n\n"
            "| x |\n| --- |\n| y |\n\n"
            "| a | b | c |\n| --- | --- | --- |\n| d | e | f |\n| g | h | i |\n\n"
            "| h                 |\n| ----------------- |\n| \\| x \\| \\| --- \\| |\n\n"
            "| x |\n| --- |\n| y |\n");
}

TEST(Tier1Scan, MarkdownFarLargerThanThePageIsHandedOver) {
  HtmlOptions deep = fast();
  deep.max_depth = 1024;
  std::string html;
  for (int i = 0; i < 500; ++i) html += "<ul><li>x";
  html += "<pre>x\n" + std::string(40000, '\n') + "y";
  for (int i = 0; i < 40000; ++i) html += "z\n";
  html += "</pre><p>after</p>";
  EXPECT_EQ(reason(html, deep), "classifier forced tier-2");
  std::string small;
  for (int i = 0; i < 500; ++i) small += "<ul><li>x";
  EXPECT_TRUE(convert_tier1(small + "<pre>x\ny</pre>", deep).has_value());
}

TEST(Tier1Scan, TableLayoutRefusals) {
  for (const char* html : {
           "<table></table>",
           "<table><tr><td> </td></tr></table>",
           "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
           "<table border=0><tr><td rowspan=2>a</td></tr><tr><td>b</td></tr></table>",
       })
    EXPECT_EQ(reason(html), "classifier forced tier-2") << html;
  // Spanned columns that would dwarf the text go to the tree path.
  std::string rows;
  for (int i = 0; i < 2000; ++i) rows += "<tr><th colspan=1000>x</th></tr>";
  EXPECT_EQ(reason("<table>" + rows + "</table>"), "classifier forced tier-2");
}

TEST(Tier1Scan, NavigationAndFormsAreDropped) {
  EXPECT_EQ(md("<nav><p>menu</p></nav><p>x</p>"), "x\n");
  EXPECT_EQ(md("<header class='site_header x'>h</header><p>x</p>"), "x\n");
  EXPECT_EQ(md("<header class='site-header-wrapper'>h</header>"), "h\n");
  HtmlOptions keep = fast();
  keep.remove_navigation = false;
  EXPECT_EQ(md("<nav>menu</nav>", keep), "menu\n");
}

TEST(Tier1Scan, HeadRangeAndFrontMatter) {
  auto scan = tier1::scan_tier1("<head><title>T</title></head><p>x</p>", fast());
  ASSERT_TRUE(scan);
  ASSERT_TRUE(scan->head_range);
  EXPECT_EQ(scan->head_range->first, 6u);
  EXPECT_EQ(scan->head_range->second, 22u);
  HtmlOptions off = fast();
  off.extract_metadata = false;
  EXPECT_EQ(md("<head><title>T</title></head><p>x</p>", off), "x\n");
  EXPECT_EQ(md("<head><title>T</title></head>"), "---\ntitle: T\n---\n");
  // The caller's range counts only without a head element.
  const std::string page = "<title>T</title><p>x</p>";
  EXPECT_EQ(reason(page), "classifier forced tier-2");
  EXPECT_EQ(*convert_tier1("<p>x</p>", std::make_pair(std::size_t{0}, std::size_t{0}), fast()), "x\n");
}

}  // namespace
}  // namespace vornet

namespace vornet {
namespace {

// Every saved page gives Markdown or a reason; through the router it always
// gives Markdown.
TEST(Tier1Scan, FixturePagesGiveMarkdownOrAReason) {
  const std::filesystem::path dir = std::filesystem::path(KREL_FIXTURE_ROOT) / "html";
  std::size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++pages;
    const auto r = convert_tier1(bytes, fast());
    if (r) {
      EXPECT_TRUE(r->empty() || r->ends_with('\n')) << entry.path();
    } else {
      EXPECT_FALSE(r.error().display().empty()) << entry.path();
    }
    const auto routed = convert(bytes, fast());
    ASSERT_TRUE(routed) << entry.path();
    EXPECT_TRUE(routed->content && !routed->content->empty()) << entry.path();
  }
  EXPECT_GE(pages, 30u);
}

}  // namespace
}  // namespace vornet
