/*
 * Covers the removal of hidden elements from the bottom up: finding the hidden and style
 * attributes in a single tag, reading the visibility settings out of an inline style, and cutting
 * whole elements out of a text. The removal cases depend on the first two layers, so a failure
 * there is best traced from the attribute tests upwards. The last test repeats removal at many
 * offsets, because the search moves over the text in blocks and a construct can fall across a
 * block's edge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/utility/preprocessing/hidden_elements.h"
#include "converter/utility/preprocessing/hidden_tests.h"

namespace vornet {
namespace {

TEST(HiddenTests, HiddenAttribute) {
  // The attribute's presence decides and its value is ignored, so hidden=false still hides. Its
  // name matches in any case.
  for (const char* tag : {"<p hidden>", "<p HIDDEN>", "<p hidden=false>", "<p class=x hidden/>"})
    EXPECT_TRUE(has_hidden_attribute(tag)) << tag;
  // The word does not count as part of a longer attribute name, inside a value, as the tag's own
  // name, or after a slash that directly follows the tag name. A tag cut off before its end has no
  // attribute either.
  for (const char* tag : {"<p data-hidden>", "<p aria-hidden=true>", "<p title='hidden'>", "<hidden>", "<p", "<input/hidden>"})
    EXPECT_FALSE(has_hidden_attribute(tag)) << tag;
}

TEST(HiddenTests, StyleAttribute) {
  EXPECT_EQ(find_style_attribute("<p style='a:b'>"), "a:b");
  EXPECT_EQ(find_style_attribute("<p style=\"a:b\">"), "a:b");
  EXPECT_EQ(find_style_attribute("<p style=a:b>"), "a:b");
  // A style without an equals sign counts as no style at all, while one with an equals sign and
  // nothing after it is present but empty.
  EXPECT_EQ(find_style_attribute("<p style>"), std::nullopt);
  EXPECT_EQ(find_style_attribute("<p style= >"), "");
  // The first of two style attributes wins, whatever the case of their names.
  EXPECT_EQ(find_style_attribute("<p style='a' STYLE='b'>"), "a");
  EXPECT_EQ(find_style_attribute("<p title='style=x' style='y'>"), "y");
  // A quote that is never closed lets the value run to the end of the input.
  EXPECT_EQ(find_style_attribute("<p style='unclosed"), "unclosed");
}

TEST(HiddenTests, StyleReader) {
  struct Case {
    std::string style;
    bool display_none, visibility_hidden;
    // Three states are needed because an unset size differs from a set one: in the Removal test, a
    // child with its own 12px size keeps a zero-size span in the text, while a child that sets no
    // size does not.
    FontSizeState font;
  };
  using F = FontSizeState;
  // Of repeated declarations the last one wins, so display:none followed by display:block is
  // visible. A zero size needs at least one digit, zeros only, no sign and at most one dot: ".0"
  // passes, while ".", "-0" and "0..0" do not. A known unit may follow in any case, even after a
  // space.
  const std::vector<Case> cases = {
      {"display:none", true, false, F::Absent},
      {"DISPLAY : None !important", true, false, F::Absent},
      {"color:red;display:none", true, false, F::Absent},
      {"display:none;display:block", false, false, F::Absent},
      {"visibility:hidden", false, true, F::Absent},
      {"visibility:collapse", false, false, F::Absent},
      {"font-size:0", false, false, F::Zero},
      {"font-size: 0px", false, false, F::Zero},
      {"font-size:0.0em", false, false, F::Zero},
      {"font-size:.0", false, false, F::Zero},
      {"font-size:0%", false, false, F::Zero},
      {"font-size:0 PX", false, false, F::Zero},
      {"font-size:.", false, false, F::NonZero},
      {"font-size:0.5px", false, false, F::NonZero},
      {"font-size:-0", false, false, F::NonZero},
      {"font-size:0..0", false, false, F::NonZero},
      {"font-size:0 foo", false, false, F::NonZero},
      {"font-size:small", false, false, F::NonZero},
      {"font-size:0;font-size:1px", false, false, F::NonZero},
      {"/* display:none */ color:red", false, false, F::Absent},
      {"display:/* x */none", true, false, F::Absent},
      {"/* a; b */display:none", false, false, F::Absent},
      {"display:none /* unclosed", true, false, F::Absent},
      {"", false, false, F::Absent},
  };
  for (const auto& c : cases) {
    const InlineStyleVisibility v = parse_inline_style_visibility(c.style);
    EXPECT_EQ(v.display_none, c.display_none) << c.style;
    EXPECT_EQ(v.visibility_hidden, c.visibility_hidden) << c.style;
    EXPECT_EQ(v.font_size, c.font) << c.style;
  }
}

TEST(HiddenElements, Removal) {
  // Removal runs to the matching end tag, counting nested elements of the same name: in the first
  // case the inner div's end tag closes only the inner div, and z goes as well. End tags inside
  // comments and scripts do not count, and a self-closed div opens no level. Without a matching
  // end tag only the start tag is dropped, and a void element such as img is just its tag.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a<div hidden>x<div>y</div>z</div>b", "ab"},
      {"<p style='display:none'>x</p>", ""},
      {"<span style='visibility: hidden'>x</span>", ""},
      {"<p style='display:block'>x</p>", "<p style='display:block'>x</p>"},
      {"<span style='font-size:0'>x<b style='font-size:12px'>y</b></span>",
       "<span style='font-size:0'>x<b style='font-size:12px'>y</b></span>"},
      {"<span style='font-size:0'>x<b>y</b></span>", ""},
      {"<div hidden>x", "x"},
      {"<img hidden src=a.png>b", "b"},
      {"<input hidden/>b", "b"},
      {"<div hidden>a<!-- </div> -->b</div>c", "c"},
      {"<div hidden>a<script>x('</div>')</script>b</div>c", "c"},
      {"<DIV HIDDEN>x</div>y", "y"},
      {"a<div hidden>b</div>c", "ac"},
      {"<div hidden>a<div/>b</div>c", "c"},
      // Quoted '>' and quotes of the other kind across 16-byte stretches.
      {"<p title='a > b \" c' data-x=\"1>2\" Hidden>x</p>y", "y"},
      {"<p title='a > b \" c' data-x=\"1>2\">x</p>y", "<p title='a > b \" c' data-x=\"1>2\">x</p>y"},
      // The marker words in text or other tags, before and after a hidden tag.
      {"style hidden <b>x</b><i StYlE='DISPLAY:none'>y</i>z hidden", "style hidden <b>x</b>z hidden"},
      {"<p title=stylehidden>x</p><b class=a>y</b>", "<p title=stylehidden>x</p><b class=a>y</b>"},
      {"<p>a</p><p>b</p><p>c</p><p>d</p><p hiddeN>e</p>", "<p>a</p><p>b</p><p>c</p><p>d</p>"},
      // Names right after a quoted value or '/', and at the tag's end; words
      // in values and longer names before them.
      {"<p class='hidden' aria-hidden=true>a</p><p title=\"x\"hidden>b</p>c", "<p class='hidden' aria-hidden=true>a</p>c"},
      {"<link rel=stylesheet><p a/style='display:none'>b</p>c", "<link rel=stylesheet>c"},
      {"<p a='x'style=\"display:none\">b</p><p\thidden\n>c</p><p title=' hidden '>d</p>",
       "<p title=' hidden '>d</p>"},
      {"<p style = 'display:none'>a</p><p STYLE\f=x>b</p><i hidden/>c", "<p STYLE\f=x>b</p>c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(remove_hidden_elements(in), out) << in;
  const std::string clean = "<p>a</p><div>b</div>";
  // An unchanged text comes back as the caller's own bytes, so the address has to be equal, not
  // only the content.
  EXPECT_EQ(remove_hidden_elements(clean).data(), clean.data());
}

TEST(HiddenElements, TagsFarBeforeTheNextMarkerWord) {
  // Tags far before the next "hidden" or "style" are passed over 64 bytes
  // at a time: each construct at every offset from the blocks' start, after
  // tags without the words and before a hidden element, so that it is read
  // in every place of a block and across block ends.
  const struct {
    std::string in, out;
  } cases[] = {
      {"<a title=\"x>y\" href=\"u\">t</a>", "<a title=\"x>y\" href=\"u\">t</a>"},
      {"<a title='x>y' hidden>t</a>", ""},
      {"<a title='x\">y' href=u>t</a>", "<a title='x\">y' href=u>t</a>"},
      {"<a title=\"<q hidden>\">t</a>", "<a title=\"\">t</a>"},
      {"<a title=\"" + std::string(100, '>') + "\">t</a>", "<a title=\"" + std::string(100, '>') + "\">t</a>"},
      {"<a title=\"" + std::string(70, 'x') + "<q hidden>\">t</a>", "<a title=\"" + std::string(70, 'x') + "\">t</a>"},
      {"<a title=\"" + std::string(100, '>') + "\" hidden>t</a>", ""},
      {"<a title=\"" + std::string(60, '>') + "\" b=\"" + std::string(60, '>') + "\" hidden>t</a>", ""},
      {"<a data-a=1 data-b=2 data-c=3 data-d=4 data-e=5 data-f=6 data-g=7 hidden>t</a>", ""},
      {"<a title=\"x", "<a title=\"x"},
      {" hidden <p hidden>h</p>", " hidden "},
      {"<a b<q hidden>t</a>", ""},
      // A tag running on through a block without a start tag, where a
      // quoted value opens or closes, then over a start tag holding the word.
      {"<a " + std::string(70, 'd') + " t=\"" + std::string(70, 'x') + ">y\" <b hidden>t</a>", ""},
      {"<a t=\"" + std::string(70, 'x') + "\" " + std::string(70, 'd') + " u=\">\" <b hidden>t</a>", ""},
  };
  // Neither this run of 160 bytes nor the filler's 350 holds a marker word, so both are long
  // enough for the search to cross several 64-byte blocks without meeting one.
  std::string plain;
  for (int i = 0; i < 20; ++i) plain += "<i>a</i>";
  std::string filler;
  for (int i = 0; i < 25; ++i) filler += "<b c=\"d\">x</b>";
  for (const auto& c : cases) {
    // Eighty offsets are more than a block's 64 bytes, so each construct starts at every position
    // within a block.
    for (std::size_t offset = 0; offset < 80; ++offset) {
      const std::string head = std::string(offset, ' ') + plain;
      const std::string in = head + c.in + filler + "<p hidden>h</p>z";
      // The hidden paragraph at the end must go in every case, even after the construct whose
      // quote is left open. There the filler's 50 quotes pair up with that one and leave a quote
      // open to the end of the text, so the first tag never ends, yet the later element is still
      // found.
      EXPECT_EQ(remove_hidden_elements(in), head + c.out + filler + "z") << c.in << " at " << offset;
    }
  }
}

}  // namespace
}  // namespace vornet
