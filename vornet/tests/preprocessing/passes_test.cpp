#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/utility/preprocessing/hidden_elements.h"
#include "converter/utility/preprocessing/list_items.h"
#include "converter/utility/preprocessing/markup_cleanup.h"
#include "converter/utility/preprocessing/preprocess_html.h"
#include "converter/utility/preprocessing/script_style.h"

namespace vornet {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

void expect_pass(CowText (*pass)(std::string_view), const Cases& cases) {
  for (const auto& [in, out] : cases) {
    const CowText r = pass(in);
    EXPECT_EQ(r, out) << in;
    // Unchanged text comes back without a copy.
    if (in == out) {
      EXPECT_EQ(r.data(), in.data()) << in;
    }
  }
}

TEST(ListItems, ClosesImplicitEnds) {
  expect_pass(close_open_list_items, {
      {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
      {"<ul><li>a</li><li>b</li></ul>", "<ul><li>a</li><li>b</li></ul>"},
      {"<dl><dt>t<dd>d</dl>", "<dl><dt>t</dt><dd>d</dd></dl>"},
      {"<ul><li>a<ul><li>b</ul></ul>", "<ul><li>a<ul><li>b</li></ul></li></ul>"},
      {"<ol><li>a", "<ol><li>a</li>"},
      {"<pre><li>x<li>y</pre>", "<pre><li>x<li>y</pre>"},
      {"<!-- <li>a<li>b -->", "<!-- <li>a<li>b -->"},
      {"<UL><LI>a<LI>b</UL>", "<UL><LI>a</li><LI>b</li></UL>"},
      {"<li>x< li>a", "<li>x</li>< li>a</li>"},
      {"< li>a< li>b", "< li>a< li>b"},
      {"<li title='<li>'>a<li>b", "<li title='<li>'>a</li><li>b</li>"},
      // Past the last item tag: an item still open, or saved by an outer
      // list, is closed later on; "< li" and a quoted "<li>" count as item
      // tags for where the walk may stop.
      {"<ul><li>a<ul><li>b</li></ul><p>x</p>", "<ul><li>a<ul><li>b</li></ul><p>x</p></li>"},
      {"<ul><li>a<ol><li>b</li><p>x</p></ol></ul>", "<ul><li>a<ol><li>b</li><p>x</p></ol></li></ul>"},
      {"<ul><li>a</li><p>< li>b</ul>", "<ul><li>a</li><p>< li>b</li></ul>"},
      {"<ul><li>a</li></ul><p title=\"<li>\">x<ul><li>y</ul>", "<ul><li>a</li></ul><p title=\"<li>\">x<ul><li>y</li></ul>"},
      // Names near the acted-on ones are other elements, a NUL in the name
      // included; the acted-on ones count in any case.
      {std::string("<ul><li\0>a<li>b</ul>", 20), std::string("<ul><li\0>a<li>b</li></ul>", 25)},
      {"<ul><li>a<LIx>b<ulx>d<Dd>e</ul>", "<ul><li>a<LIx>b<ulx>d</li><Dd>e</dd></ul>"},
      {"<li>a<Pre><li>b</PRE><li>c<sCrIpT><li>d", "<li>a<Pre><li>b</PRE></li><li>c<sCrIpT><li>d</li>"},
  });
}

TEST(ListItems, LastItemTagAtTheEnd) {
  // The search for the last item tag reads from the back, sixteen bytes a
  // step: an item tag in the text's last bytes, after every length of text.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    const std::string head = "<ul><li>a</li></ul>" + std::string(pad, ' ');
    for (const auto& [tail, fixed] : std::vector<std::pair<std::string, std::string>>{
             {"<li", "<li</li>"}, {"<LI>", "<LI></li>"}, {"< dd", "< dd</dd>"}, {"<dt>x", "<dt>x</dt>"}}) {
      EXPECT_EQ(close_open_list_items(head + tail), head + fixed) << pad << tail;
    }
    // One after white space, in the sixteen bytes of one before it.
    const std::string tail = "<li></li>< li>" + std::string(pad % 17, 'c');
    EXPECT_EQ(close_open_list_items(head + tail), head + tail + "</li>") << pad;
  }
}

TEST(BogusMarkup, Removal) {
  expect_pass(strip_bogus_markup, {
      {"<?xml version='1.0'?><p>a</p>", "<p>a</p>"},
      {"a<!ELEMENT x>b", "ab"},
      {"a</ >b", "ab"},
      {"a</1>b", "ab"},
      {"a<?b", "a"},
      {"<!DOCTYPE html>", "<!DOCTYPE html>"},
      {"<!-- <?x?> -->", "<!-- <?x?> -->"},
      {"<![CDATA[<?x?>]]>", "<![CDATA[<?x?>]]>"},
      {"<a title='<?x?>'>", "<a title='<?x?>'>"},
      {"<!-- x<?pi?>", "<!-- x<?pi?>"},
      {"a<", "a<"},
      // Markup of that kind inside comments and tags, then outside them.
      {"<!--[if IE]><![endif]--><p title='</ >'>x<?y?>z", "<!--[if IE]><![endif]--><p title='</ >'>xz"},
      {"<!--[if IE]><![endif]--><p>x</p><!-- <?a?> -->", "<!--[if IE]><![endif]--><p>x</p><!-- <?a?> -->"},
  });
}

TEST(CommentDelimiters, Normalised) {
  expect_pass(normalize_comment_delimiters, {
      {"<!-->", "<!---->"},
      {"<!--->", "<!---->"},
      {"<!-- a --->", "<!-- a -->"},
      {"<!-- a ----->", "<!-- a -->"},
      {"<!---->", "<!---->"},
      {"<!-- a -- b -->", "<!-- a -- b -->"},
      {"<!-- a > b -->", "<!-- a > b -->"},
      {"a<!-- b", "a<!-- b"},
      // Past the first 16 bytes, and an arrow that ends no comment.
      {"<!-- a long comment text --->x", "<!-- a long comment text -->x"},
      {"<p>0123456789abcdef</p><!-->", "<p>0123456789abcdef</p><!---->"},
      {"<p>0123456789abcdef</p> a -> b <!-- c -->", "<p>0123456789abcdef</p> a -> b <!-- c -->"},
  });
}

TEST(BrokenEndTags, Joined) {
  expect_pass(join_broken_end_tags, {
      {"</div\n>", "</div>"},
      {"</my-tag\r\n>", "</my-tag>"},
      {"</div >\n", "</div >\n"},
      {"</h1\nclass=x>", "</h1\nclass=x>"},
      {"a</p \t\n >b", "a</p>b"},
      // Line breaks that end no tag name, before one that does.
      {"a\n\nb \n>c\n</\n>d</x\n", "a\n\nb \n>c\n</\n>d</x\n"},
      {"<a t='x\n'>\n\n</b\n\n\n>", "<a t='x\n'>\n\n</b>"},
      {"\n</q\r>", "\n</q>"},
      {"\n<p\r>", "\n<p\r>"},
      {"</a\r>", "</a\r>"},
      {"\n\n\n", "\n\n\n"},
      // Past the first 16 bytes: a start tag broken the same way stays.
      {"<div class=\"wide\"\n>text</section\n  >", "<div class=\"wide\"\n>text</section>"},
      {"<p>0123456789abcdef</p>\n<br >\n</ p\n>\n<x\n>", "<p>0123456789abcdef</p>\n<br >\n</ p\n>\n<x\n>"},
  });
  const std::string one_line = "</div  >";
  EXPECT_EQ(join_broken_end_tags(one_line).data(), one_line.data());
}

TEST(DelimiterWork, TellsWhichPassCanChangeTheText) {
  struct Case {
    const char* text;
    bool comments, end_tags;
  };
  for (const Case c : {
           Case{"<p>x</p><!-- a -->", false, false},
           Case{"<!-- a --->", true, false},
           Case{"<!-->", true, false},
           Case{"a -> b", false, false},
           Case{"</div\n>", false, true},
           Case{"<div\n>", false, false},
           Case{"<p>0123456789abcdef</p><!-- x ---></section \r\n >", true, true},
       }) {
    const DelimiterWork w = find_delimiter_work(c.text);
    EXPECT_EQ(w.comments, c.comments) << c.text;
    EXPECT_EQ(w.end_tags, c.end_tags) << c.text;
    // A pass the answer leaves out hands the text back as it is.
    if (!c.comments) {
      EXPECT_TRUE(normalize_comment_delimiters(c.text).is_borrowed()) << c.text;
    }
    if (!c.end_tags) {
      EXPECT_TRUE(join_broken_end_tags(c.text).is_borrowed()) << c.text;
    }
  }
}

TEST(PreprocessHtml, FinalPass) {
  expect_pass(preprocess_html, {
      {"", ""},
      {"<!DOCTYPE html><P>a<BR>b</P>", "<P>a<br>b</P>"},
      {"<! doctype html>x", "x"},
      {"<svg><BR></svg>", "<svg><BR></svg>"},
      {"<svg><g>a < b</g></svg>", "<svg><g>a &lt; b</g></svg>"},
      {"a < b", "a &lt; b"},
      {"1<2", "1&lt;2"},
      {"x<", "x&lt;"},
      {"<![CDATA[x]]>", "&lt;![CDATA[x]]>"},
      {"</ p>", "&lt;/ p>"},
      {"<?xml?>", "<?xml?>"},
      {"<!x", "<!x"},
      {"</p>", "</p>"},
      {"<!---->", "<!-- -->"},
      {"<br/>", "<br>"},
      {"<hr/><img/>", "<hr><img>"},
      {"<br />", "<br />"},
      {"<BR/>", "<br/>"},
      {"<IMG SRC=a>", "<img SRC=a>"},
      {"<BRX>", "<BRX>"},
      {"<script src=x>var a;</script>", "<script src=x></script>"},
      {"<style>p{}", "<style></style>p{}"},
      {"<script>document.write('<script>x</script>')</script>", "<script></script>"},
      {"<script type=application/ld+json>{\"a\": 1 < 2}</script>",
       "<script type=application/ld+json>{\"a\": 1 &lt; 2}</script>"},
      {"<script></script>", "<script></script>"},
  });
}

TEST(Passes, FindMarkupAtEveryOffsetOfLongTexts) {
  // The whole-text searches read 32, 16 or 1 byte a step: each construct
  // sits at every offset of texts long enough for all three, alone and
  // with a near miss before it.
  struct Case {
    CowText (*pass)(std::string_view);
    const char* in;
    const char* out;
  };
  const std::string before = "a <b>x</b\t> <style2> <span>s</span> padding <!-- c --> -> </b > yl dd c ";
  for (const Case c : {
           Case{strip_script_style, "<script>x()</script>", ""},
           Case{strip_script_style, "<STYLE>p{}</style>", ""},
           Case{strip_script_style, "<svg><script>x</script></svg><script>y</script>", "<svg><script>x</script></svg>"},
           Case{strip_script_style, "<SVG><style>a</style></SVG><style>b</style>", "<SVG><style>a</style></SVG>"},
           Case{strip_bogus_markup, "<?pi?>", ""},
           Case{strip_bogus_markup, "</3>", ""},
           Case{remove_hidden_elements, "<p hidden>x</p>", ""},
           Case{remove_hidden_elements, "<i STYLE='display:none'>x</i>", ""},
           Case{normalize_comment_delimiters, "<!-- a --->", "<!-- a -->"},
           // Openings that are not a comment's before one.
           Case{normalize_comment_delimiters, "<!x> <!- <!-x <!--->", "<!x> <!- <!-x <!---->"},
           Case{join_broken_end_tags, "</div\n>", "</div>"},
           Case{close_open_list_items, "<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
           // Item names in capitals, after every byte that ends a name, names
           // of 16 bytes and more, and bytes that do not end one (a quote, a
           // control byte).
           Case{close_open_list_items, "<UL><Li class=a>a<LI\tx>b</uL\n>", "<UL><Li class=a>a</li><LI\tx>b</li></uL\n>"},
           Case{close_open_list_items, "<ul><li\f>a<li\r>b<li/>c</ul>", "<ul><li\f>a</li><li\r>b</li><li/>c</li></ul>"},
           Case{close_open_list_items, "<dL><dT>t<Dd>d</DL>", "<dL><dT>t</dt><Dd>d</dd></DL>"},
           Case{close_open_list_items, "<ul><li>a<abcdefghijklmnopqrstu>b<li>c</ul>",
                "<ul><li>a<abcdefghijklmnopqrstu>b</li><li>c</li></ul>"},
           Case{close_open_list_items, "<ul><li>a<li\"x>b<li\x0b>c<li>d</ul>", "<ul><li>a<li\"x>b<li\x0b>c</li><li>d</li></ul>"},
           Case{close_open_list_items, "<ul><code><li>x</code><li>y<style><li>z</style><li>w</ul>",
                "<ul><code><li>x</code><li>y<style><li>z</style></li><li>w</li></ul>"},
           // Item tags inside tags of other names: in quoted values, after a
           // quoted ">", in a tag that runs over them; a quote in a name; a
           // value longer than 64 bytes.
           Case{close_open_list_items, "<ul><li>a<a title=\"<li>\">b</a><li>c</ul>",
                "<ul><li>a<a title=\"<li>\">b</a></li><li>c</li></ul>"},
           Case{close_open_list_items, "<ul><li>a<a title='<li>'>b<li>c</ul>", "<ul><li>a<a title='<li>'>b</li><li>c</li></ul>"},
           Case{close_open_list_items, "<ul><li>a<a t=\"x>y\" u='>'><li>b</ul>", "<ul><li>a<a t=\"x>y\" u='>'></li><li>b</li></ul>"},
           Case{close_open_list_items, "<ul><li>a<b c=d <li>e</ul>", "<ul><li>a<b c=d <li>e</li></ul>"},
           Case{close_open_list_items, "<ul><li>a<b\"c=\">\" d>e<li>f</ul>", "<ul><li>a<b\"c=\">\" d>e</li><li>f</li></ul>"},
           Case{close_open_list_items,
                "<ul><li>a<a href=\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxx<li>\">b<li>c</ul>",
                "<ul><li>a<a href=\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                "xxxxxxxxxxxxxxxxxxxxxxxxxxx<li>\">b</li><li>c</li></ul>"},
           // The last item tag, found from the back, after white space or
           // followed by a '<' that starts none.
           Case{close_open_list_items, "<ul><li>a</li></ul><ul>< li>b<\tLi>c</ul>", "<ul><li>a</li></ul><ul>< li>b</li><\tLi>c</li></ul>"},
           Case{close_open_list_items, "<ul><li>a</li></ul><ul><dT>b<\nDD>c</ul>x", "<ul><li>a</li></ul><ul><dT>b</dt><\nDD>c</dd></ul>x"},
           Case{close_open_list_items, "<ul><li>a</li></ul>< \tx><ul><li>b<li>c</ul>< lx",
                "<ul><li>a</li></ul>< \tx><ul><li>b</li><li>c</li></ul>< lx"},
           Case{close_open_list_items, "<ul><li>a</b\t><div class=\"x\" id='y'><span>b</span></div><li>c</ul>",
                "<ul><li>a</b\t><div class=\"x\" id='y'><span>b</span></div></li><li>c</li></ul>"},
           // Two-byte names closed by '>' in either case, beside names of one
           // and three bytes and two-byte names followed by other bytes.
           Case{close_open_list_items, "<UL><Li>a<lI>b</Ul><dL><Dt>t<dD>d</Dl><ol><li\f>x<li>y</oL>",
                "<UL><Li>a</li><lI>b</li></Ul><dL><Dt>t</dt><dD>d</dd></Dl><ol><li\f>x</li><li>y</li></oL>"},
           Case{close_open_list_items, "<ul><li>a<lix>b<li >c</ul x><ul><li>d<l>e</ul>",
                "<ul><li>a<lix>b</li><li >c</li></ul x><ul><li>d<l>e</li></ul>"},
           Case{close_open_list_items, "<ul><li>a<li/>b</u>c</ul>", "<ul><li>a</li><li/>b</u>c</li></ul>"},
           Case{preprocess_html, "<BR>", "<br>"},
           Case{preprocess_html, "<p><aREA><tr><wbR>", "<p><area><tr><wbr>"},
           Case{preprocess_html, "</p>< p", "</p>&lt; p"},
           Case{preprocess_html, "</s><script>x</script>", "</s><script></script>"},
           // Tags the last pass's search passes over sit next to the ones it
           // acts on: names starting alike, capitals after a first small letter.
           Case{preprocess_html, "<svg><BR></sVg><BR>", "<svg><BR></sVg><br>"},
           Case{preprocess_html, "<span><sTyle>p{}</style>", "<span><sTyle></style>"},
           Case{preprocess_html, "<b><i><br/><h2><hr/><im><img/>", "<b><i><br><h2><hr><im><img>"},
           // Every void name with capitals after a small first letter, beside
           // names sharing its first letter or its first two.
           Case{preprocess_html, "<aREA><aX><bASE><bR><bX><cOL><cX><eMBED><hR><iMG><iNPUT><iX><lINK><mETA><pARAM><sOURCE><tRACK><wBR>",
                "<area><aX><base><br><bX><col><cX><embed><hr><img><input><iX><link><meta><param><source><track><wbr>"},
           Case{preprocess_html, "<arX><baX><coX><emX><inX><liX><meX><paX><soX><trX><wbX><tRACKS><tr>",
                "<arX><baX><coX><emX><inX><liX><meX><paX><soX><trX><wbX><tRACKS><tr>"},
           // The byte after the pair decides for names that only a void name
           // with capitals changes: its third letter in either case, or not.
           Case{preprocess_html, "<liNK><lInk><lin><liX><li><trACK><tRack><trX><tr><coL><cOl><code><aREa><article>",
                "<link><link><lin><liX><li><track><track><trX><tr><col><col><code><area><article>"},
           Case{preprocess_html, "<eMBED><emBED><em><mETA><meTA><menu><pARAM><paRAM><path><wBR><wbR><wbx>",
                "<embed><embed><em><meta><meta><menu><param><param><path><wbr><wbr><wbx>"},
       }) {
    for (const bool near_miss : {false, true}) {
      for (std::size_t offset = 0; offset < 80; ++offset) {
        const std::string head = (near_miss ? before : "") + std::string(offset, ' ');
        const std::string tail(90 - offset, ' ');
        const std::string in = head + c.in + tail;
        EXPECT_EQ(c.pass(in), head + c.out + tail) << c.in << " at " << head.size();
        // Nothing to change: the text comes back as it is.
        const std::string plain = head + tail + tail;
        EXPECT_TRUE(c.pass(plain).is_borrowed()) << c.in << " at " << head.size();
      }
    }
  }
}

TEST(Passes, InPlaceVariantsMatchTheCopyingPasses) {
  // The chain edits a text it owns in its own buffer: the result is the
  // copying pass's, wherever the edits sit and whether the output stays
  // behind the bytes still to be read or outgrows them ("&lt;" before any
  // shrinking edit, slack used up by later growth).
  struct Case {
    CowText (*pass)(std::string_view);
    bool (*in_place)(std::string&);
    std::string in;
  };
  const std::string lts(12, '<');
  for (const Case& c : std::vector<Case>{
           {preprocess_html, preprocess_html_in_place, "<!DOCTYPE html><P>a<BR>b</P>"},
           {preprocess_html, preprocess_html_in_place, "a < b < c <br/> d < e"},
           {preprocess_html, preprocess_html_in_place, "<!doctype x>" + lts + "<hr/>" + lts + "<img/>x"},
           {preprocess_html, preprocess_html_in_place, "<!----><!----><br/>" + lts},
           {preprocess_html, preprocess_html_in_place, "<script>x()</script>a<script>unclosed"},
           {preprocess_html, preprocess_html_in_place, "<style>p{}</style><svg><BR></svg><BR><Img src=x>"},
           {preprocess_html, preprocess_html_in_place, "<script type=application/ld+json>{\"a\": 1 < 2}</script><p>"},
           {preprocess_html, preprocess_html_in_place, "<p>plain</p>"},
           {remove_hidden_elements, remove_hidden_elements_in_place, "a<div hidden>x<div>y</div>z</div>b"},
           {remove_hidden_elements, remove_hidden_elements_in_place, "<p hidden>x"},
           {remove_hidden_elements, remove_hidden_elements_in_place,
            "<i hidden>1</i>2<b style='display:none'>3</b><p hidden>4</p>5<span hidden>6</span>"},
           {remove_hidden_elements, remove_hidden_elements_in_place,
            "<span style='font-size:0'>a<b style='font-size:12px'>b</b></span><u style=\"font-size:0\">c</u>d"},
           {remove_hidden_elements, remove_hidden_elements_in_place, "<p style=\"color:red\">shown</p>"},
       }) {
    for (std::size_t offset = 0; offset < 70; ++offset) {
      for (const std::string& pad : {std::string(offset, 'a'), std::string(offset / 3, '\n') + std::string(offset % 3, 'x')}) {
        const std::string in = pad + c.in + pad;
        const CowText expected = c.pass(in);
        std::string buffer = in;
        EXPECT_EQ(c.in_place(buffer), !expected.is_borrowed()) << in;
        EXPECT_EQ(buffer, expected.view()) << in;
      }
    }
  }
}

TEST(Passes, FindMarkupEndingTextsOfEveryLength) {
  // The whole-text searches hand the last bytes from the 64-byte step to
  // the 32-byte, 16-byte and byte steps: a construct that ends the text is
  // found whatever the text's length.
  struct Case {
    CowText (*pass)(std::string_view);
    const char* in;
    const char* out;
  };
  for (const Case c : {
           Case{strip_bogus_markup, "<?pi?>", ""},
           Case{strip_bogus_markup, "</ >", ""},
           Case{remove_hidden_elements, "<p hidden>x</p>", ""},
           Case{remove_hidden_elements, "<b style=display:none>x</b>", ""},
           Case{normalize_comment_delimiters, "<!-- a --->", "<!-- a -->"},
           Case{join_broken_end_tags, "</div\n>", "</div>"},
       }) {
    for (std::size_t length = 0; length < 200; ++length) {
      const std::string head(length, 'a');
      EXPECT_EQ(c.pass(head + c.in), head + c.out) << c.in << " after " << length;
    }
  }
}

}  // namespace
}  // namespace vornet
