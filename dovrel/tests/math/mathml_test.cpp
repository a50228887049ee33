/*
 * Pins the LaTeX that MathML elements turn into, mostly through tables of markup and expected
 * text. Table cases go through tex_of, which wraps the body in a math element, parses it and
 * converts the first element found; expect_all compares the results. The depth test bypasses the
 * parser and builds its trees in memory, so that it can nest far beyond the limit. Cases share no
 * state, so their order within a table does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "dovrel/limits.h"
#include "dovrel/xml.h"
#include "shared/math/mathml.h"

namespace dovrel::math {
namespace {

// The TeX of a "math" element around `body`.
std::string tex_of(std::string_view body) {
  // The default namespace also covers the unprefixed tags in body, which lets the cases write bare
  // names such as mi.
  std::string xml = "<math xmlns='http://www.w3.org/1998/Math/MathML'>";
  xml += body;
  xml += "</math>";
  auto doc = parse_xml(xml);
  EXPECT_TRUE(doc) << body;
  // EXPECT_TRUE records a failure but does not leave the function, so this return guards the
  // dereference below. No case expects the marker text, so the comparison in expect_all fails as
  // well.
  if (!doc) return "<unparsed>";
  // Conversion happens inside the loop, while doc is still alive; the returned string owns its
  // text. Children that are not elements give null and are passed over.
  for (const XmlNode& n : doc->children)
    if (const XmlElement* e = n.element()) return mathml_element_to_tex(*e);
  return "<no root>";
}

struct Case {
  // Both views point at string literals, so a case owns no text.
  std::string_view body, expected;
};

void expect_all(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(tex_of(c.body), c.expected) << c.body;
}

TEST(MathmlToTex, Tokens) {
  // An mi with several letters becomes a known command, \operatorname for other ASCII letters, or
  // \mathrm for Greek ones, while x2 stays as it is. A mathvariant changes that: bold ab gives
  // \mathbf{ab}, normal ab an operator name. For mspace the sign of the width decides: positive
  // gives a control space, negative gives \! and zero or no width gives nothing. The malformed
  // 1..2em still counts as a space.
  expect_all({
      {"<mi>x</mi>", "x"},
      {"<mi>sin</mi>", "\\sin"},
      {"<mi>foo</mi>", "\\operatorname{foo}"},
      {"<mi>\u03b1\u03b2</mi>", "\\mathrm{\\alpha\\beta}"},
      {"<mi>x2</mi>", "x2"},
      {"<mi mathvariant='bold'>x</mi>", "\\mathbf{x}"},
      {"<mi mathvariant='double-struck'>R</mi>", "\\mathbb{R}"},
      {"<mi mathvariant='normal'>x</mi>", "\\mathrm{x}"},
      {"<mi mathvariant='italic'>x</mi>", "x"},
      {"<mi mathvariant='bold'>ab</mi>", "\\mathbf{ab}"},
      {"<mi mathvariant='normal'>ab</mi>", "\\operatorname{ab}"},
      {"<mi> </mi>", ""},
      {"<mi>\U0001D431</mi>", "\\mathbf{x}"},
      {"<mi>\U0001D431\U0001D432</mi>", "\\mathrm{\\mathbf{xy}}"},
      {"<mi>\u03b1</mi><mi>x</mi>", "\\alpha x"},
      {"<mi>\u03b1</mi><mn>2</mn>", "\\alpha2"},
      {"<mi>a</mi><mn> 3 </mn><mi>b</mi>", "a 3 b"},
      {"<mo>\u2264</mo>", "\\le"},
      {"<mo>:=</mo>", ":="},
      {"<mo>\u2062</mo>", ""},
      {"<mo>lim</mo>", "\\lim"},
      {"<mo>{</mo>", "\\{"},
      {"<mo>^</mo>", "\\char`^"},
      {"<ms>abc</ms>", "\\text{\"abc\"}"},
      {"<ms lquote='&#171;' rquote='&#187;'>\na b\n</ms>", "\\text{\u00aba b\u00bb}"},
      {"<mtext>a_b</mtext>", "\\text{a\\_b}"},
      {"<mtext>50%</mtext>", "\\text{50\\%}"},
      {"<mtext>  </mtext>", ""},
      {"<mi>a</mi><mspace width='1em'/><mi>b</mi>", "a\\ b"},
      {"<mi>a</mi><mspace width='thinmathspace'/><mi>b</mi>", "a\\ b"},
      {"<mi>a</mi><mspace width='-0.2em'/><mi>b</mi>", "a\\!b"},
      {"<mspace width='negativemediummathspace'/>", "\\!"},
      {"<mi>a</mi><mspace width='0em'/><mi>b</mi>", "ab"},
      {"<mi>a</mi><mspace/><mi>b</mi>", "ab"},
      {"<mi>a</mi><mspace width='1..2em'/><mi>b</mi>", "a\\ b"},
      // A control space at the very end is dropped rather than cut in half.
      {"<mi>a</mi><mspace width='1em'/>", "a"},
      {"<mi>a</mi><mspace width='1em'/> <mspace width='1em'/><mn>\u00a0</mn>", "a"},
      {"<mi>a</mi><mn>\u00a0</mn>", "a"},
  });
}

TEST(MathmlToTex, Layout) {
  // A linethickness of exactly 0 selects \atop; 0pt keeps the bar. An mfrac with one child just
  // writes that child. The last separator of mfenced repeats when there are too few: four items
  // with ";," become a;b,c,d. A blank separators value joins the items directly. An empty or
  // unsupported fence character becomes ".", because TeX requires \left and \right in pairs.
  expect_all({
      {"<mfrac><mi>a</mi><mi>b</mi></mfrac>", "\\frac{a}{b}"},
      {"<mfrac linethickness='0'><mi>a</mi><mi>b</mi></mfrac>", "{a\\atop b}"},
      {"<mfrac linethickness='0pt'><mi>a</mi><mi>b</mi></mfrac>", "\\frac{a}{b}"},
      {"<mfrac bevelled='true'><mi>a</mi><mi>b</mi></mfrac>", "{a}/{b}"},
      {"<mfrac><mi>a</mi></mfrac>", "a"},
      {"<mroot><mi>x</mi><mn>3</mn></mroot>", "\\sqrt[3]{x}"},
      {"<mroot/>", "\\sqrt"},
      {"<msqrt><mi>x</mi><mo>+</mo><mn>1</mn></msqrt>", "\\sqrt{x+1}"},
      {"<mphantom><mi>x</mi></mphantom>", "\\phantom{x}"},
      {"<menclose notation='box'><mi>x</mi></menclose>", "\\boxed{x}"},
      {"<menclose notation='circle'><mi>x</mi></menclose>", "{x}"},
      {"<menclose><mi>x</mi></menclose>", "{x}"},
      {"<menclose notation='updiagonalstrike downdiagonalstrike'><mi>x</mi></menclose>", "\\cancel{x}"},
      {"<menclose notation=' top '><mi>x</mi></menclose>", "\\overline{x}"},
      {"<mfenced><mi>a</mi><mi>b</mi></mfenced>", "\\left(a,b\\right)"},
      {"<mfenced separators=';,'><mi>a</mi><mi>b</mi><mi>c</mi><mi>d</mi></mfenced>", "\\left(a;b,c,d\\right)"},
      {"<mfenced separators=' '><mi>a</mi><mi>b</mi></mfenced>", "\\left(ab\\right)"},
      {"<mfenced open=''><mi>a</mi></mfenced>", "\\left.a\\right)"},
      {"<mfenced open='&lt;' close='&#x27E9;'><mi>a</mi></mfenced>", "\\left.a\\right\\rangle"},
      {"<mfenced open='[' close=']'><mi>a</mi></mfenced>", "\\left[a\\right]"},
      {"<mfenced open='{' close='|'><mi>a</mi></mfenced>", "\\left\\{a\\right|"},
      {"<mfenced/>", "\\left(\\right)"},
  });
}

TEST(MathmlToTex, Scripts) {
  expect_all({
      {"<msup><mi>x</mi><mn>2</mn></msup>", "x^{2}"},
      {"<msup><mrow><mi>x</mi><mo>+</mo><mn>1</mn></mrow><mn>2</mn></msup>", "{x+1}^{2}"},
      {"<msup><mi>\u03b1</mi><mn>2</mn></msup>", "\\alpha^{2}"},
      {"<msub><mi>x</mi></msub>", "x"},
      {"<msubsup><mi>x</mi><none/><mn>2</mn></msubsup>", "x_{}^{2}"},
      {"<msubsup><mo>\u222b</mo><mn>0</mn><mn>1</mn></msubsup>", "\\int_{0}^{1}"},
      {"<msub><mrow/><mi>i</mi></msub>", "{}_{i}"},
      {"<munderover><mo>\u2211</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>",
       "\\sum_{i=1}^{n}"},
      {"<munder><mo>lim</mo><mrow><mi>x</mi><mo>\u2192</mo><mn>0</mn></mrow></munder>", "\\lim_{x\\to0}"},
      {"<mover><mi>x</mi><mo>^</mo></mover>", "\\hat{x}"},
      {"<mover accent='false'><mi>x</mi><mo>^</mo></mover>", "\\overset{\\char`^}{x}"},
      {"<mover accent='true'><mi>x</mi><mo> \u2192 </mo></mover>", "\\vec{x}"},
      {"<munder><mi>x</mi><mo>_</mo></munder>", "\\underline{x}"},
      {"<munder><mi>x</mi><mo>^</mo></munder>", "\\hat{x}"},
      {"<munder><mi>x</mi><mi>y</mi></munder>", "\\underset{y}{x}"},
      {"<munder accentunder='false'><mi>x</mi><mo>_</mo></munder>", "\\underset{\\_}{x}"},
      // An accent found in the text of any script element, nested or not.
      {"<mover><mi>x</mi><mrow> <mo>~</mo> </mrow></mover>", "\\tilde{x}"},
      {"<mover><mi>x</mi><mrow><mo>~</mo><mo>~</mo></mrow></mover>", "\\overset{\\sim\\sim}{x}"},
      {"<munderover><mi>b</mi><mi>u</mi><mi>o</mi></munderover>", "\\underset{u}{\\overset{o}{b}}"},
      {"<mmultiscripts><mi>X</mi><mi>a</mi><mi>b</mi><mprescripts/><mi>c</mi><mi>d</mi></mmultiscripts>",
       "{}_{c}^{d}{X}_{a}^{b}"},
      {"<mmultiscripts><mi>X</mi><none/><mi>b</mi></mmultiscripts>", "{X}^{b}"},
      {"<mmultiscripts><mi>X</mi><mi>a</mi></mmultiscripts>", "{X}_{a}"},
      {"<mmultiscripts><mi>X</mi><mprescripts/><mi>c</mi></mmultiscripts>", "{}_{c}{X}"},
  });
}

TEST(MathmlToTex, TablesSemanticsAndWalkThrough) {
  // A TeX annotation replaces the presentation markup, with its encoding compared without regard
  // to case or outer spaces. Only the first matching annotation counts: the blank latex one leads
  // back to y, not on to the later z. In a table, children other than rows are skipped, and the
  // label of an mlabeledtr becomes an ordinary first cell.
  expect_all({
      {"<mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr>"
       "<mtr><mtd><mi>c</mi></mtd><mtd><mi>d</mi></mtd></mtr></mtable>",
       "\\begin{matrix} a & b \\\\ c & d \\end{matrix}"},
      {"<mtable/>", "\\begin{matrix} \\end{matrix}"},
      {"<mtable><mlabeledtr><mtd><mtext>(1)</mtext></mtd><mtd><mi>x</mi></mtd></mlabeledtr><mi>skipped</mi></mtable>",
       "\\begin{matrix} \\text{(1)} & x \\end{matrix}"},
      {"<semantics><mi>y</mi><annotation encoding=' Application/X-TeX '>x^2</annotation></semantics>", "x^2"},
      {"<semantics><mi>y</mi><annotation encoding='latex'>  </annotation>"
       "<annotation encoding='tex'>z</annotation></semantics>",
       "y"},
      {"<semantics><annotation-xml encoding='tex'>z</annotation-xml><mi>y</mi></semantics>", "y"},
      {"<semantics><annotation encoding='text/plain'>z</annotation></semantics>", ""},
      {"<mstyle mathvariant='bold'><mi>x</mi></mstyle>", "x"},
      {"<maction><mi>a</mi><mi>b</mi></maction>", "ab"},
      {"<mtd><mi>a</mi></mtd>", "a"},
      {"<mglyph/><malignmark/><none/>", ""},
      {"  <mtext> </mtext>  ", ""},
  });
}

TEST(MathmlToTex, NestingBeyondTheDepthLimitWritesNothing) {
  // Wraps one mi holding x in the given number of mrow elements and a math root. It works from the
  // inside out in a loop, so building needs no recursion at any depth.
  const auto nested = [](std::size_t rows) {
    XmlElement inner("mi");
    inner.children.emplace_back(std::string("x"));
    for (std::size_t i = 0; i < rows; ++i) {
      XmlElement row("mrow");
      // The move empties inner, which the next line refills with the new outer row, so each pass
      // adds one level without copying the tree.
      row.children.emplace_back(std::move(inner));
      inner = std::move(row);
    }
    XmlElement math("math");
    math.children.emplace_back(std::move(inner));
    return math;
  };
  const std::size_t limit = limits::kMaxMathDepth.value;
  // These two calls fix the exact boundary: limit - 1 rows still reach the x, one more row loses
  // it.
  EXPECT_EQ(mathml_element_to_tex(nested(limit - 1)), "x");
  EXPECT_EQ(mathml_element_to_tex(nested(limit)), "");
  // A depth that would exhaust the stack if the conversion followed it to the end. The temporary
  // tree is destroyed here too, so its destructor has to cope with the same depth.
  EXPECT_EQ(mathml_element_to_tex(nested(100'000)), "");

  // The fractions below the limit lose their parts, not the whole formula.
  XmlElement frac("mi");
  frac.children.emplace_back(std::string("x"));
  // The count must be at least the depth limit, or fewer fractions would be written than the
  // expected text holds. Nesting runs through the numerator; each denominator is a plain 1.
  for (std::size_t i = 0; i < 300; ++i) {
    XmlElement f("mfrac");
    f.children.emplace_back(std::move(frac));
    XmlElement one("mn");
    one.children.emplace_back(std::string("1"));
    f.children.emplace_back(std::move(one));
    frac = std::move(f);
  }
  TexWriter w;
  mathml_to_tex(frac, w);
  std::string expected;
  // With a limit of 3 this would give \frac{\frac{\frac{}{}}{1}}{1}: three fractions written, of
  // which the innermost has lost both parts.
  for (std::size_t i = 1; i < limit; ++i) expected += "\\frac{";
  expected += "\\frac{}{}";
  for (std::size_t i = 1; i < limit; ++i) expected += "}{1}";
  EXPECT_EQ(w.text(), expected);
}

}  // namespace
}  // namespace dovrel::math
