/*
 * Pins the LaTeX produced from Office math markup, both as one string for an element and as a list
 * with one string per equation. Small builders assemble the markup, tex_of or math_of wraps it in
 * a root that declares the namespaces, and convert_root parses it and runs the chosen conversion.
 * The tables cover defaults for absent properties as closely as explicit values. The last test
 * builds deep trees in memory instead of parsing them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dovrel/limits.h"
#include "dovrel/xml.h"
#include "shared/math/omml.h"

namespace dovrel::math {
namespace {

// Declares the two prefixes used in the bodies. The leading space lets the text follow directly
// after a tag name.
constexpr std::string_view kNamespaces =
    " xmlns:m='http://schemas.openxmlformats.org/officeDocument/2006/math'"
    " xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'";

// Calls `convert` on the root element of `xml`, while its document node
// (which owns what the tree views into) is alive.
template <class Convert>
auto convert_root(std::string_view xml, Convert convert) {
  // doc is destroyed on return, so convert has to return something that owns its data, as both
  // callers do with strings.
  auto doc = parse_xml(xml);
  EXPECT_TRUE(doc) << xml;
  if (doc)
    for (const XmlNode& n : doc->children)
      if (const XmlElement* e = n.element()) return convert(*e);
  // Reached when parsing failed or no root element was found. Converting an empty element keeps
  // the deduced return type the same and lets the test run on after the recorded failure.
  return convert(XmlElement());
}

// The equations of an element named `tag` around `body`.
std::vector<std::string> math_of(std::string_view tag, std::string_view body) {
  // Unlike tex_of, the root is chosen by the caller, because an oMathPara can hold several
  // equations while an oMath is a single one.
  std::string xml = "<m:" + std::string(tag) + std::string(kNamespaces) + ">";
  xml += body;
  xml += "</m:" + std::string(tag) + ">";
  return convert_root(xml, [](const XmlElement& e) { return omml_element_to_math(e); });
}

std::string tex_of(std::string_view body) {
  std::string xml = "<m:oMath" + std::string(kNamespaces) + ">";
  xml += body;
  xml += "</m:oMath>";
  return convert_root(xml, [](const XmlElement& e) { return omml_element_to_tex(e); });
}

// A math run, and an element with one child of the given name.
std::string r(std::string_view text) { return "<m:r><m:t>" + std::string(text) + "</m:t></m:r>"; }
// body goes in as raw markup without escaping, so nested calls compose, and a literal ampersand
// has to be passed as &amp;.
std::string el(std::string_view name, std::string_view body) {
  return "<m:" + std::string(name) + ">" + std::string(body) + "</m:" + std::string(name) + ">";
}
// prop("fPr", "type", "lin") gives <m:fPr><m:type m:val='lin'/></m:fPr>. The value sits in single
// quotes, so it must not contain one itself. For two properties in one container the cases call el
// with both written out.
std::string prop(std::string_view container, std::string_view name, std::string_view value) {
  return el(container, "<m:" + std::string(name) + " m:val='" + std::string(value) + "'/>");
}

struct Case {
  // An owning string, since most bodies are concatenated at run time and a view would outlive the
  // temporary. The expected texts are literals, so a view is enough there.
  std::string body;
  std::string_view expected;
};

void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(tex_of(c.body), c.expected) << c.body;
}

TEST(OmmlToTex, FractionsScriptsAndRadicals) {
  const std::string ab = el("num", r("a")) + el("den", r("b"));
  // A property value is accepted as m:val, as plain val or as the trimmed text of the element. An
  // absent denominator still yields empty braces, because \frac would otherwise take the next
  // token as its argument. degHide set to on drops the degree even though one is given, 0 keeps
  // it, and an empty degree gives a plain root.
  expect_all({
      {el("f", prop("fPr", "type", "lin") + ab), "{a}/{b}"},
      {el("f", prop("fPr", "type", "noBar") + ab), "{a\\atop b}"},
      {el("f", prop("fPr", "type", "skw") + ab), "{}^{a}/_{b}"},
      {el("f", ab), "\\frac{a}{b}"},
      {el("f", "<m:fPr><m:type val='lin'/></m:fPr>" + ab), "{a}/{b}"},
      {el("f", "<m:fPr><m:type> lin </m:type></m:fPr>" + ab), "{a}/{b}"},
      {el("f", el("num", r("a"))), "\\frac{a}{}"},
      {el("sSup", el("e", r("x+1")) + el("sup", r("2"))), "{x+1}^{2}"},
      {el("sSup", el("e", r("x")) + el("sup", r("2"))), "x^{2}"},
      {el("sSup", el("e", "") + el("sup", r("2"))), "{}^{2}"},
      {el("sSub", el("e", r("\u03b1")) + el("sub", r("i"))), "\\alpha_{i}"},
      {el("sSubSup", el("e", r("x")) + el("sub", r("i")) + el("sup", r("2"))), "x_{i}^{2}"},
      {el("sPre", el("sub", r("c")) + el("sup", r("d")) + el("e", r("X"))), "{}_{c}^{d}{X}"},
      {el("rad", prop("radPr", "degHide", "on") + el("deg", r("3")) + el("e", r("x"))), "\\sqrt{x}"},
      {el("rad", prop("radPr", "degHide", "0") + el("deg", r("3")) + el("e", r("x"))), "\\sqrt[3]{x}"},
      {el("rad", el("deg", "") + el("e", r("x"))), "\\sqrt{x}"},
  });
}

TEST(OmmlToTex, DelimitersAndNaryOperators) {
  // Two items, so that a separator has to be written between them.
  const std::string items = el("e", r("a")) + el("e", r("b"));
  // An absent property and an empty one differ: without begChr the fence is "(", with an empty
  // begChr it is ".". Likewise the separator defaults to \middle| but becomes a comma when sepChr
  // is empty. An n-ary operator without chr is an integral. limLoc adds \limits or \nolimits, and
  // its absence adds neither. subHide suppresses a lower limit that is present, and a character
  // without a symbol command goes into \operatorname*.
  expect_all({
      {el("d", items), "\\left(a\\middle|b\\right)"},
      {el("d", prop("dPr", "begChr", "") + items), "\\left.a\\middle|b\\right)"},
      {el("d", prop("dPr", "sepChr", "") + items), "\\left(a,b\\right)"},
      {el("d", el("dPr", "<m:begChr m:val='&#x27E8;'/><m:endChr m:val='&#x2016;'/>") + el("e", r("v"))),
       "\\left\\langle v\\right\\Vert"},
      {el("d", el("dPr", "<m:begChr m:val='{'/><m:endChr m:val=''/>") + el("e", r("x"))), "\\left\\{x\\right."},
      {el("nary", el("naryPr", "<m:chr m:val='\u2211'/><m:limLoc m:val='subSup'/>") + el("sub", r("i=1")) +
                      el("sup", r("n")) + el("e", r("x"))),
       "\\sum\\nolimits_{i=1}^{n}{x}"},
      {el("nary", el("naryPr", "<m:chr m:val='\u222b'/><m:limLoc m:val='undOvr'/>") + el("sub", r("0")) +
                      el("sup", r("1")) + el("e", r("x"))),
       "\\int\\limits_{0}^{1}{x}"},
      {el("nary", el("sub", r("0")) + el("sup", r("1")) + el("e", r("f"))), "\\int_{0}^{1}{f}"},
      {el("nary", el("naryPr", "<m:chr m:val='\u2211'/><m:subHide m:val='1'/>") + el("sub", r("i")) +
                      el("sup", r("n")) + el("e", "")),
       "\\sum^{n}{}"},
      {el("nary", prop("naryPr", "chr", "\u2206") + el("e", r("x"))), "\\operatorname*{\u2206}{x}"},
      {el("nary", prop("naryPr", "chr", "\u22c3") + el("e", r("A"))), "\\bigcup{A}"},
  });
}

TEST(OmmlToTex, Runs) {
  // A nor element without a value counts as on, and 0 turns it off. A script such as double-struck
  // outranks the style, so bold is dropped there, while roman leaves the choice to sty. Italic
  // adds no command, being the default look of math letters. Text is also taken straight from an r
  // without t, and scr is honoured outside rPr.
  expect_all({
      {"<m:r><m:rPr><m:nor/></m:rPr><m:t>a b</m:t></m:r>", "\\text{a b}"},
      {"<m:r><m:rPr><m:nor m:val='0'/></m:rPr><m:t>a b</m:t></m:r>", "a b"},
      {"<m:r><m:rPr><m:scr m:val='double-struck'/><m:sty m:val='b'/></m:rPr><m:t>R</m:t></m:r>", "\\mathbb{R}"},
      {"<m:r><m:rPr><m:scr m:val='roman'/><m:sty m:val='b'/></m:rPr><m:t>v</m:t></m:r>", "\\mathbf{v}"},
      {"<m:r><m:rPr><m:sty m:val='p'/></m:rPr><m:t>=</m:t></m:r>", "\\mathrm{=}"},
      {"<m:r><m:rPr><m:sty m:val='bi'/></m:rPr><m:t>x</m:t></m:r>", "\\boldsymbol{x}"},
      {"<m:r><m:rPr><m:sty m:val='i'/></m:rPr><m:t>x</m:t></m:r>", "x"},
      {"<m:r><m:scr m:val='fraktur'/><m:t>g</m:t></m:r>", "\\mathfrak{g}"},
      {"<m:r><m:t>a</m:t><m:t>b</m:t></m:r>", "ab"},
      {"<m:r>ab</m:r>", "ab"},
      {"<m:r>  </m:r>", ""},
      {"<m:r><m:t>\U0001D465+1</m:t></m:r><m:r><m:t>\u2212</m:t></m:r>", "x+1-"},
      {"<m:r><m:t>50%</m:t></m:r>", "50\\%"},
      {"<m:t>\u03b1</m:t>", "\\alpha"},
  });
}

TEST(OmmlToTex, FunctionsAndLimits) {
  expect_all({
      {el("func", el("fName", r("sin")) + el("e", r("x"))), "\\sin{x}"},
      {el("func", el("fName", r("foo")) + el("e", r("x"))), "\\operatorname{foo}{x}"},
      {el("func", el("fName", r("log")) + el("e", r("sin"))), "\\log{sin}"},
      {el("func",
          el("fName", el("limLow", el("e", r("lim")) + el("lim", r("n\u2192\u221e")))) + el("e", r("a"))),
       "\\lim_{n\\to\\infty}{a}"},
      {el("limLow", el("e", r("x")) + el("lim", r("y"))), "\\underset{y}{x}"},
      {el("limUpp", el("e", r("x")) + el("lim", r("y"))), "\\overset{y}{x}"},
      {el("func", el("fName", r("f_2")) + el("e", r("x"))), "f\\_2{x}"},
  });
}

TEST(OmmlToTex, MatricesArraysAndDecorations) {
  const std::string x = el("e", r("x"));
  // In eqArr an ampersand in a row's own run is an alignment point and selects aligned; with none
  // the rows are gathered. In the third eqArr case the one inside the superscript is not a point
  // and comes out as \&. An accent with an absent, empty or unknown character falls back to \hat.
  // Without a position, bar and groupChr go below the base.
  expect_all({
      {el("m", el("mr", el("e", r("a")) + el("e", r("b"))) + el("mr", el("e", r("c")) + el("e", r("d")))),
       "\\begin{matrix} a & b \\\\ c & d \\end{matrix}"},
      {el("eqArr", el("e", r("a&amp;=b")) + el("e", r("c&amp;=d"))), "\\begin{aligned} a & =b \\\\ c & =d \\end{aligned}"},
      {el("eqArr", el("e", r("a=b")) + el("e", r("c=d"))), "\\begin{gathered} a=b \\\\ c=d \\end{gathered}"},
      {el("eqArr", el("e", r("&amp;a&amp;")) + el("e", el("sSup", el("e", r("x")) + el("sup", r("2&amp;"))))),
       "\\begin{aligned} & a & \\\\ x^{2\\&} \\end{aligned}"},
      {el("acc", x), "\\hat{x}"},
      {el("acc", prop("accPr", "chr", "\u2192") + x), "\\vec{x}"},
      {el("acc", prop("accPr", "chr", "") + x), "\\hat{x}"},
      {el("acc", prop("accPr", "chr", "q") + x), "\\hat{x}"},
      {el("bar", prop("barPr", "pos", "top") + x), "\\overline{x}"},
      {el("bar", x), "\\underline{x}"},
      {el("box", x), "{x}"},
      {el("borderBox", x), "\\boxed{x}"},
      {el("phant", prop("phantPr", "show", "off") + x), "\\phantom{x}"},
      {el("phant", x), "{x}"},
      {el("groupChr", x), "\\underbrace{x}"},
      {el("groupChr", el("groupChrPr", "<m:chr m:val='='/><m:pos m:val='top'/>") + x), "\\overset{=}{x}"},
      {el("groupChr", prop("groupChrPr", "chr", "&amp;")), "\\underset{\\&}{}"},
  });
}

TEST(OmmlToTex, WhatIsWalkedAndWhatIsSkipped) {
  // Unknown elements are walked for the math inside them, so m:foo and other keep their x, but the
  // Pr ending marks m:fooPr as properties and hides its content. Word runs contribute no text of
  // their own. Inserted content is kept and deleted content is dropped.
  expect_all({
      {"<w:r><w:t>word text</w:t></w:r>", ""},
      {"<m:ctrlPr><w:rPr/></m:ctrlPr>" + r("x"), "x"},
      {"<m:fooPr>" + r("x") + "</m:fooPr>", ""},
      {"<m:foo>" + r("x") + "</m:foo>", "x"},
      {"<w:ins>" + r("x") + "</w:ins><w:del>" + r("y") + "</w:del>", "x"},
      {"<other>" + r("x") + "</other>", "x"},
      {"<m:oMathPara>" + el("oMath", r("a")) + "</m:oMathPara>", "a"},
  });
}

TEST(OmmlToMath, OneTextPerEquation) {
  // The extra parentheses keep the comma inside the braces from splitting the macro argument.
  EXPECT_EQ(math_of("oMathPara", el("oMath", r("a")) + el("oMath", r("b"))), (std::vector<std::string>{"a", "b"}));
  // The properties element and the blank equation leave no empty string behind, so b is the sole
  // entry.
  EXPECT_EQ(math_of("oMathPara", el("oMathParaPr", "") + el("oMath", r(" ")) + el("oMath", r("b"))),
            (std::vector<std::string>{"b"}));
  EXPECT_EQ(math_of("oMath", r(" x ")), (std::vector<std::string>{"x"}));
  // Blank math gives an empty list rather than a list holding an empty string.
  EXPECT_EQ(math_of("oMath", r("   ")), (std::vector<std::string>{}));
  EXPECT_EQ(math_of("oMath", "<w:r><w:t>x</w:t></w:r>"), (std::vector<std::string>{}));
}

TEST(OmmlToMath, DeepTreesReturn) {
  const XmlNamespace ns{std::string(kOfficeMathNs)};
  // Each pass wraps inner in an e and then in an sSup, which has no sup child. The innermost run
  // is an r with a t holding x, the same shape that r() writes as markup.
  const auto nested = [&](std::size_t depth) {
    XmlElement t("t", ns);
    t.children.emplace_back(std::string("x"));
    XmlElement inner("r", ns);
    inner.children.emplace_back(std::move(t));
    for (std::size_t i = 0; i < depth; ++i) {
      XmlElement e("e", ns);
      e.children.emplace_back(std::move(inner));
      XmlElement sup("sSup", ns);
      sup.children.emplace_back(std::move(e));
      inner = std::move(sup);
    }
    XmlElement math("oMath", ns);
    math.children.emplace_back(std::move(inner));
    return math;
  };
  // Each sSup level walks its e child: two elements per level.
  const std::size_t levels = limits::kMaxMathDepth.value / 2;
  // The checks stay one level to either side of the limit and leave the level between unasserted.
  // They look for x alone, since the scripts around it are written whether or not it is reached.
  EXPECT_NE(omml_element_to_tex(nested(levels - 1)).find('x'), std::string::npos);
  EXPECT_EQ(omml_element_to_tex(nested(levels + 1)).find('x'), std::string::npos);
  // Past the limit the x is lost, but the outer scripts still leave text, so the equation does not
  // count as blank.
  EXPECT_FALSE(omml_element_to_math(nested(300)).empty());
  // That is 200'000 nested elements, so neither the conversion nor the destruction of the tree may
  // recurse to the bottom.
  EXPECT_FALSE(omml_element_to_math(nested(100'000)).empty());
}

}  // namespace
}  // namespace dovrel::math
