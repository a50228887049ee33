#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pipeline/converters/heading_candidate.h"
#include "pipeline/converters/label_value_lines.h"
#include "pipeline/converters/markdown_cleanup.h"
#include "pipeline/converters/markdown_converter.h"
#include "platform/utf8.h"
#include "text/hyphenation.h"

namespace pdf_kolim {
namespace {

// One synthetic span: text, position, size and style.
struct S {
  std::string text;
  float x = 72;
  float y = 700;
  float size = 10;
  int weight = 400;
  bool italic = false;
  bool mono = false;
  std::array<std::uint8_t, 2> role{255, 0};
  const char* link = nullptr;
};

std::vector<OrderedSpan> page(const std::vector<S>& specs) {
  std::vector<OrderedSpan> out;
  for (const S& s : specs) {
    TextSpan t;
    t.text = s.text;
    t.font_size = s.size;
    t.bbox = {s.x, s.y, 0.5F * s.size * static_cast<float>(platform::utf8::code_point_count(s.text)), s.size};
    t.font_weight = static_cast<FontWeight>(s.weight);
    t.is_italic = s.italic;
    t.is_monospace = s.mono;
    t.font_name = "Body";
    OrderedSpan o = make_ordered_span(std::move(t), out.size(), OrderSource::XYCut);
    o.struct_role = s.role;
    if (s.link != nullptr) o.link_annotation = std::make_shared<const std::string>(s.link);
    out.push_back(std::move(o));
  }
  return out;
}

std::string md(const std::vector<S>& specs, const ConverterOptions& options = {}) {
  const auto spans = page(specs);
  const auto result = MarkdownConverter{}.convert(spans, {}, options);
  EXPECT_TRUE(result.has_value());
  return result.value_or("<error>");
}

struct Case {
  const char* name;
  std::vector<S> spans;
  std::string expected;
  ConverterOptions options{};
};

ConverterOptions no_headings() {
  ConverterOptions o;
  o.heading_detection = false;
  return o;
}
ConverterOptions layout() {
  ConverterOptions o;
  o.preserve_layout = true;
  return o;
}

const std::string kMarhaba = "\u0645\u0631\u062D\u0628\u0627";
const std::string kMarhabaVisual = "\u0627\u0628\u062D\u0631\u0645";

TEST(MarkdownConverterTest, GoldenPages) {
  const S body{"Body text line.", 72, 670, 10};
  const std::vector<Case> cases = {
      {"empty", {}, ""},
      {"bullet glyph", {{"\u2022", 72, 700}, {"Item", 80, 700}}, "- Item\n"},
      {"DEL for a bullet", {{"\x7F", 72, 700}, {"Item", 80, 700}}, "- Item\n"},
      {"DEL opening a text", {{"\x7F Item", 72, 700}}, "- Item\n"},
      {"size heading", {{"Introduction", 72, 700, 24, 700}, {"Body text here.", 72, 660, 12}},
       "# Introduction\n\nBody text here.\n"},
      {"code block", {{"Hello", 72, 700, 10, 400, false, true}, {" World", 97, 700, 10, 400, false, true}},
       "```\nHello World\n```"},
      {"footnote",
       {{"See the results", 72, 600, 10}, {"1", 148, 602, 6}, {"1. See the appendix.", 72, 80, 8}},
       "See the results[^1]\n\n[^1]: See the appendix.\n"},
      {"section 1.2", {{"1.2 Scope"}}, "## 1.2 Scope\n"},
      {"section 1.2.3", {{"1.2.3 Scope"}}, "### 1.2.3 Scope\n"},
      {"section 1.2.3.4.5.6", {{"1.2.3.4.5.6 Scope"}}, "###### 1.2.3.4.5.6 Scope\n"},
      {"list marker, no heading", {{"1. Scope"}}, "1. Scope\n"},
      {"number alone", {{"1.2"}}, "1.2\n"},
      {"no dot", {{"12 Scope"}}, "12 Scope\n"},
      {"rest too short", {{"1.2 x"}}, "1.2 x\n"},
      {"detection off", {{"Big Title", 72, 700, 24}, {"Body text.", 72, 660, 10}}, "Big Title\n\nBody text.\n",
       no_headings()},
      {"tagged heading, detection off", {{"Tagged", 72, 700, 10, 400, false, false, {0, 2}}}, "## Tagged\n",
       no_headings()},
      {"18 pt", {{"Overview", 72, 700, 18}, body}, "# Overview\n\nBody text line.\n"},
      {"17.9 pt", {{"Overview", 72, 700, 17.9F}, body}, "## Overview\n\nBody text line.\n"},
      {"bold 10.5 pt", {{"Overview", 72, 700, 10.5F, 700}, body}, "#### Overview\n\nBody text line.\n"},
      {"regular 10.5 pt", {{"Overview", 72, 700, 10.5F}, body}, "Overview\n\nBody text line.\n"},
      {"level byte 9", {{"Tagged", 72, 700, 10, 400, false, false, {0, 9}}, body}, "###### Tagged\n\nBody text line.\n"},
      {"level byte 0", {{"Tagged", 72, 700, 10, 400, false, false, {0, 0}}, body}, "# Tagged\n\nBody text line.\n"},
      {"bold heading without asterisks",
       {{"Intro", 72, 700, 24, 700}, {"duction", 97, 700, 24}, {"Body text here.", 72, 660, 12}},
       "# Introduction\n\nBody text here.\n"},
      {"14 apart", {{"This is the first", 72, 700, 12}, {"second line here.", 72, 686, 12}},
       "This is the first second line here.\n"},
      {"20 apart", {{"This is the first", 72, 700, 12}, {"second line here.", 72, 680, 12}},
       "This is the first\n\nsecond line here.\n"},
      {"hard hyphen", {{"An exam-", 72, 700, 12}, {"ple here", 72, 686, 12}}, "An exam-ple here\n"},
      {"soft hyphen", {{"An exam\u00AD", 72, 700, 12}, {"ple here", 72, 686, 12}}, "An example here\n"},
      {"soft hyphen before parenthesis", {{"An exam\u00AD", 72, 700, 12}, {"(ple) here", 72, 686, 12}},
       "An exam\u00AD (ple) here\n"},
      {"40 pt right", {{"Left", 72, 700, 12}, {"Right", 136, 700, 12}}, "Left\n\nRight\n"},
      {"35 pt right", {{"Left", 72, 700, 12}, {"Right", 131, 700, 12}}, "Left Right\n"},
      {"layout spaces", {{"First line", 72, 700, 10}, {"second", 79.9F, 686, 10}}, "First line       second\n",
       layout()},
      {"bold label", {{"Note:", 72, 700, 10, 700}, {"text", 100, 700, 10}}, "**Note:** text\n"},
      {"sentence join", {{"The end.", 72, 700, 10}, {"Next", 112, 700, 10}}, "The end. Next\n"},
      {"list indents",
       {{"\u2022 One", 72, 700}, {"\u2022 Two", 74.5F, 686}, {"\u2022 Three", 90, 672}},
       "- One\n- Two\n  - Three\n"},
      {"annotation link", {{"site", 72, 700, 10, 400, false, false, {255, 0}, "https://a.org/x y(z)"}},
       "[site](https://a.org/x%20y(z%29)\n"},
      {"script link", {{"site", 72, 700, 10, 400, false, false, {255, 0}, "javascript:alert(1)"}}, "site\n"},
      {"address in text", {{"see https://x.org/a."}}, "see [https://x.org/a](https://x.org/a).\n"},
      {"e-mail", {{"write to ann@example.org today"}}, "write to [ann@example.org](mailto:ann@example.org) today\n"},
      {"address and e-mail", {{"ann@example.org or http://a.org"}},
       "[ann@example.org](mailto:ann@example.org) or [http://a.org](http://a.org)\n"},
      {"no scheme", {{"www.a.org and a:/b"}}, "www.a.org and a:/b\n"},
      // A span with no number for its y neither hides the page's height
      // nor stretches it, wherever it stands.
      {"footnote beside a span without a y",
       {{"Lost", 72, std::numeric_limits<float>::quiet_NaN()}, {"See the results", 72, 600, 10}, {"1", 148, 602, 6},
        {"1. See the appendix.", 72, 80, 8}},
       "Lost See the results[^1]\n\n[^1]: See the appendix.\n"},
      {"footnote before a span without a y",
       {{"See the results", 72, 600, 10}, {"1", 148, 602, 6}, {"1. See the appendix.", 72, 80, 8},
        {"Lost", 72, std::numeric_limits<float>::quiet_NaN()}},
       "See the results[^1]\n\nLost\n\n[^1]: See the appendix.\n"},
      {"symbol footnotes",
       {{"Alpha word", 72, 600}, {"\u2020", 122, 602, 6}, {"and beta word", 127, 600}, {"*", 192, 602, 6},
        {"* Star note text.", 72, 80, 8}, {"\u2020 Dagger note text.", 72, 70, 8}},
       "Alpha word[^1] and beta word[^2]\n\n[^1]: Dagger note text.\n[^2]: Star note text.\n"},
      // Lines that are no definitions stay in the body, where the label and
      // value pass joins them to the line above.
      {"five digits",
       {{"See the results", 72, 600}, {"1", 148, 602, 6}, {"12345 Some text", 72, 80, 8}},
       "See the results1 12345 Some text\n"},
      {"two letters",
       {{"See the results", 72, 600}, {"1", 148, 602, 6}, {"1 Ab", 72, 80, 8}}, "See the results1 1 Ab\n"},
      {"three letters",
       {{"See the results", 72, 600}, {"1", 148, 602, 6}, {"1 Abc", 72, 80, 8}},
       "See the results[^1]\n\n[^1]: Abc\n"},
      {"exponent",
       {{"Area 10", 72, 600}, {"2", 107, 602, 6}, {"2 Square units here.", 72, 80, 8}},
       "Area 102 2 Square units here.\n"},
      {"right-to-left line",
       {{kMarhaba, 72, 700, 12, 700}, {"world", 110, 700, 12}, {"Plain Latin text.", 72, 650, 12}},
       "world " + kMarhabaVisual + "\n\nPlain Latin text.\n"},
      {"artifact kept by default", {{"Page 3"}}, "Page 3\n"},
      {"comma fragment dropped", {{"One", 72, 700}, {",", 87, 700}, {"two", 92, 700}}, "One two\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.spans, c.options), c.expected) << c.name;
}

// A line opening with an ordered marker starts its own block; the marker's
// closing '.' or ')' may stand at any byte from 1 to 4. Look-alikes do not.
TEST(MarkdownConverterTest, OrderedMarkersStartTheirLine) {
  const struct {
    const char* line;
    bool marker;
  } cases[] = {
      {"1. item text", true},  {"12. item text", true},  {"123. item text", true}, {"1234. item text", false},
      {"a) item text", true},  {"iv. item text", true},  {"xiv) item text", true}, {"viii) item text", true},
      {"viiii) item text", false}, {"1.item text", false}, {"ab. item text", false},
      // Texts shorter than six bytes.
      {"1. a", true}, {"12. a", true}, {"a) b", true}, {"iv. b", true}, {"1.ab", false}, {"ab. c", false},
      // Six and seven bytes, and eight: the shortest read as one word.
      {"1. abc", true}, {"iv. abc", true}, {"viii) a", true}, {"1.abcd", false}, {"abcd. x", false},
      {"1. abcde", true}, {"viii) ab", true}, {"1.abcdef", false}, {"viiii) a", false},
  };
  for (const auto& c : cases) {
    const std::string got = md({{"Some words here", 72, 700}, {c.line, 72, 686}});
    const std::string split = std::string("Some words here\n\n") + c.line + "\n";
    const std::string joined = std::string("Some words here ") + c.line + "\n";
    EXPECT_EQ(got, c.marker ? split : joined) << c.line;
  }
}

TEST(MarkdownConverterTest, ArtifactsAndOrder) {
  auto spans = page({{"Page 3", 72, 40}, {"Body", 72, 700}});
  spans[0].span.artifact_type = ArtifactType::PaginationPageNumber;
  ConverterOptions without;
  without.include_artifacts = false;
  EXPECT_EQ(MarkdownConverter{}.convert(spans, {}, without).value(), "Body\n");
  // Spans come out in `order`, not slice order.
  std::swap(spans[0].order, spans[1].order);
  EXPECT_EQ(MarkdownConverter{}.convert(spans, {}, {}).value(), "Body\n\nPage 3\n");
}

// Spans on one line that continue it are written straight onto it; each
// case here turns on one test that may still break the line or change how
// the span is written: right-to-left order, a list role, emphasis, code
// spans (a code line may open with a bullet), link text, a tight line
// spacing; and for a span on the next line, a heading on either side.
TEST(MarkdownConverterTest, OneLineJoinsWeighEveryBreak) {
  const S role_item{"item words", 140, 700, 10, 400, false, false, {1, 0}};
  const std::vector<Case> cases = {
      {"right-to-left pair", {{kMarhaba, 200, 700, 12}, {"123", 150, 700, 12}}, "123 " + kMarhabaVisual + "\n"},
      {"list role begins", {{"Plain words", 72, 700}, role_item}, "Plain words\n\n- item words\n"},
      {"italic begins", {{"plain", 72, 700}, {"slanted", 100, 700, 10, 400, true}}, "plain *slanted*\n"},
      {"italic goes on", {{"plain", 72, 700, 10, 400, true}, {"slanted", 100, 700, 10, 400, true}}, "*plain slanted*\n"},
      {"code spans", {{"Hello", 72, 700, 10, 400, false, true}, {"World", 100, 700, 10, 400, false, true}}, "```\nHello World\n```"},
      {"code then prose", {{"Hello", 72, 700, 10, 400, false, true}, {"World", 100, 700}}, "Hello World\n"},
      {"after a bullet", {{"\u2022", 72, 700}, {"Item", 80, 700}, {"text", 103, 700}}, "- Item text\n"},
      {"after a bullet, code", {{"\u2022", 72, 700}, {"Item", 80, 700, 10, 400, false, true}}, "```\n- Item\n```"},
      {"code after a bullet after prose",
       {{"Plain words", 72, 720}, {"\u2022", 72, 700}, {"Item", 80, 700, 10, 400, false, true}},
       "Plain words\n\n```\n- Item\n```"},
      {"code after a list role's bullet", {{"Plain words", 72, 720}, {"item words", 72, 700, 10, 400, false, true, {1, 0}}},
       "Plain words\n\n```\n- item words\n```"},
      {"e-mail", {{"write", 72, 700}, {"ann@example.org", 100, 700}}, "write [ann@example.org](mailto:ann@example.org)\n"},
      {"annotation", {{"see", 72, 700}, {"site", 92, 700, 10, 400, false, false, {255, 0}, "https://a.org"}}, "see [site](https://a.org)\n"},
      {"digit after a period", {{"The end.", 72, 700}, {"2024", 112, 700}}, "The end. 2024\n"},
      {"glued on", {{"glued", 72, 700}, {"on", 97, 700}}, "gluedon\n"},
      // The next line of a paragraph.
      {"next line", {{"first line words", 72, 700}, {"next line", 72, 686}}, "first line words next line\n"},
      {"next line, heading size", {{"first line words", 72, 700}, {"Big Title", 72, 680, 18}}, "first line words\n\n# Big Title\n"},
      {"next line after a heading", {{"Big Title", 72, 700, 18}, {"Small words", 72, 690, 10}}, "# Big Title\n\nSmall words\n"},
      {"next line, bold goes on", {{"bold words", 72, 700, 10, 700}, {"more bold", 72, 686, 10, 700}}, "**bold words** **more bold**\n"},
      {"next line, italic ends", {{"slanted words", 72, 700, 10, 400, true}, {"upright", 72, 686}}, "*slanted words* upright\n"},
      {"next line, list role", {{"first line words", 72, 700}, {"item words", 72, 686, 10, 400, false, false, {1, 0}}},
       "first line words\n\n- item words\n"},
      {"next line after right-to-left", {{kMarhaba, 200, 700, 12}, {"123", 72, 686, 12}}, "123 " + kMarhabaVisual + "\n"},
      {"line above after right-to-left", {{kMarhaba, 200, 700, 12}, {"123", 72, 714, 12}}, "123 " + kMarhabaVisual + "\n"},
      {"next list line", {{"item one", 72, 700, 10, 400, false, false, {1, 0}}, {"item two", 72, 686, 10, 400, false, false, {1, 0}}},
       "- item one\n- item two\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(md(c.spans, c.options), c.expected) << c.name;
  // A step up of 1 pt within the line: past a line spacing of 0.05 sizes,
  // the pair takes the strict continuation test.
  const auto spans = page({{"first words", 72, 700}, {"second words", 130, 701}});
  EXPECT_EQ(MarkdownConverter{0.05F}.convert(spans, {}, {}).value(), "first words\n\nsecond words\n");
  EXPECT_EQ(MarkdownConverter{}.convert(spans, {}, {}).value(), "first words second words\n");
}

// Plain words of every length from 1 to 20 bytes, alone and after other
// text on their line, come out whole: each byte in its place.
TEST(MarkdownConverterTest, PlainWordsOfEveryLengthComeOutWhole) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (std::size_t k = 1; k <= 20; ++k) {
    const std::string word = letters.substr(0, k);
    EXPECT_EQ(md({{word, 72, 700}}), word + "\n") << k;
    const std::string lead(k % 7 + 1, 'x');  // the line already holds 1 to 7 bytes
    const float x = 72 + 5 * static_cast<float>(lead.size()) + 3;  // a word space after the lead
    EXPECT_EQ(md({{lead, 72, 700}, {word, x, 700}}), lead + " " + word + "\n") << k;
  }
}

// Only the weights 600, 700, 800 and 900 open bold, whatever number a
// font gives.
TEST(MarkdownConverterTest, BoldWeights) {
  for (int w = 0; w <= 65535; w += (w < 1200 ? 1 : 997)) {
    const bool bold = w == 600 || w == 700 || w == 800 || w == 900;
    const std::string got = md({{"Note:", 72, 700, 10, w}, {"text", 100, 700}, {"more words here.", 72, 686}});
    EXPECT_EQ(got, bold ? "**Note:** text more words here.\n" : "Note: text more words here.\n") << w;
  }
}

// A long line of plain words crosses its buffer's capacity at every
// offset: the words and spaces written where it has room and those
// written as it grows come out alike.
TEST(MarkdownConverterTest, LongLinesOfPlainWordsGrowWhole) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (std::size_t k = 1; k <= 18; ++k) {
    for (std::size_t lead = 1; lead <= 8; ++lead) {
      std::vector<S> specs{{std::string(lead, 'x'), 72, 700}};
      std::string want = specs[0].text;
      float x = 72 + 5 * static_cast<float>(lead) + 3;
      for (std::size_t i = 0; i < 40; ++i) {
        const std::string word = letters.substr(i % 8, k);
        specs.push_back({word, x, 700});
        x += 5 * static_cast<float>(k) + 3;
        want += " " + word;
      }
      EXPECT_EQ(md(specs), want + "\n") << k << " " << lead;
    }
  }
}

// A close next line still starts a new paragraph when it lies in another
// block of the reading order or another structure element, unless the
// strict continuation test holds (same element, full line, open sentence,
// lower-case start).
TEST(MarkdownConverterTest, BlocksAndElementsEndParagraphs) {
  const struct {
    std::optional<std::uint64_t> group[2];
    std::optional<std::uint32_t> element[2];
    const char* expected;
  } cases[] = {
      {{0, 0}, {}, "first line words second line words\n"},
      {{0, 1}, {}, "first line words\n\nsecond line words\n"},
      {{}, {1, 2}, "first line words\n\nsecond line words\n"},
      {{}, {1, 1}, "first line words second line words\n"},
      {{0, 1}, {1, 1}, "first line words second line words\n"},
  };
  for (const auto& c : cases) {
    auto spans = page({{"first line words", 72, 700}, {"second line words", 72, 686}});
    for (std::size_t k = 0; k < 2; ++k) {
      spans[k].group = c.group[k];
      spans[k].struct_element = c.element[k];
    }
    EXPECT_EQ(MarkdownConverter{}.convert(spans, {}, {}).value(), c.expected) << c.expected;
  }
}

// The heading level from the size over a 10 pt body, at each edge of the
// ratios: 1.8, 1.4, 1.2 and, bold only, 1.05.
TEST(MarkdownConverterTest, HeadingLevelsAtTheSizeEdges) {
  const struct {
    float size;
    int weight;
    const char* opening;
  } cases[] = {
      {18, 400, "# Overview\n"},    {17.9F, 400, "## Overview\n"}, {14, 400, "## Overview\n"},
      {13.9F, 400, "### Overview\n"}, {12, 400, "### Overview\n"}, {11.9F, 400, "Overview\n"},
      {11.9F, 700, "#### Overview\n"}, {10.5F, 700, "#### Overview\n"}, {10.4F, 700, "**Overview**\n"},
      {10.5F, 400, "Overview\n"},
  };
  for (const auto& c : cases) {
    const std::string got = md({{"Overview", 72, 700, c.size, c.weight},
                                {"Body text line one.", 72, 670},
                                {"Body text line two.", 72, 656},
                                {"Body text line three.", 72, 642}});
    EXPECT_TRUE(got.starts_with(c.opening)) << c.size << " " << c.weight << ": " << got;
  }
}

// Plain words go onto the line as they stand, but the repairs of glued
// text still reach a collapsed word: digits around one period in a box
// wider than they are, and a lower-case letter run into an upper-case one
// where two merged pieces meet.
TEST(MarkdownConverterTest, GluedTextRepairsReachPlainWords) {
  struct GluedCase {
    const char* text;
    float width;
    std::vector<float> widths;
    const char* expected;
  };
  const std::vector<GluedCase> cases = {
      {"12.5", 60, {}, "12 5\n"},          // digits, wide box: the period was a gap
      {"12.5", 20, {}, "12.5\n"},          // a box as wide as the text: a number
      {"9", 60, {}, "9\n"},
      {"x12.5", 60, {}, "x12.5\n"},        // no digit first: no inner period
      {"abcDef", 30, {5, 5, 5}, "abc Def\n"},  // the join after three characters
      {"abcdef", 30, {5, 5, 5}, "abcdef\n"},
      {"abcDef", 30, {}, "abcDef\n"},      // no widths: no join to find
      {"1abc", 20, {5}, "1abc\n"},
  };
  for (const GluedCase& c : cases) {
    auto spans = page({{c.text, 72, 700}});
    spans[0].span.bbox.width = c.width;
    spans[0].span.char_widths.assign(c.widths.begin(), c.widths.end());
    EXPECT_EQ(MarkdownConverter{}.convert(spans, {}, {}).value(), c.expected) << c.text;
  }
}

// The per-span facts (bullet, ordered marker, right-to-left letters, a
// text needing clean-up) follow the spans into reading order: every
// rotation of the slice gives the page the sorted slice gives.
TEST(MarkdownConverterTest, SliceOrderDoesNotMatter) {
  const auto sorted = page({{"Intro words here", 72, 700},
                            {"\xE2\x80\xA2", 72, 686},
                            {"first item", 80, 686},
                            {"12. numbered item", 72, 672},
                            // Right to left: the second word stands left of the first.
                            {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 200, 658},
                            {"\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85", 150, 658},
                            {"two  spaced\twords", 72, 644},
                            {"see https://x.org/a.", 72, 630},
                            {"lower case end", 72, 616}});
  const std::string want = MarkdownConverter{}.convert(sorted, {}, {}).value();
  EXPECT_NE(want.find("- first item"), std::string::npos) << want;
  for (std::size_t r = 1; r < sorted.size(); ++r) {
    std::vector<OrderedSpan> slice = sorted;
    std::rotate(slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(r), slice.end());
    EXPECT_EQ(MarkdownConverter{}.convert(slice, {}, {}).value(), want) << "rotated by " << r;
  }
}

TEST(MarkdownConverterTest, TablesArePlacedOnce) {
  ExtractedTable table;
  table.has_header = true;
  table.col_count = 2;
  table.bbox = Rect{72, 500, 200, 40};
  for (const auto& [a, b] : {std::pair{"Name", "Value"}, std::pair{"x", "1"}}) {
    TableRow row;
    row.is_header = row.cells.empty() && table.rows.empty();
    for (const char* t : {a, b}) {
      TableCell cell;
      cell.text = t;
      cell.is_header = row.is_header;
      row.cells.push_back(cell);
    }
    table.rows.push_back(row);
  }
  // No span points into the table: it follows the text.
  const auto spans = page({{"Before the table."}});
  const std::vector<ExtractedTable> tables{table};
  const std::string out = MarkdownConverter{}.convert(spans, tables, {}).value();
  EXPECT_TRUE(out.starts_with("Before the table.\n\n| Name")) << out;
  EXPECT_EQ(MarkdownConverter{}.convert({}, tables, {}).value().find("| Name"), 0U);
  // Spans inside the table box: the table is written once, where its first
  // span falls, after the paragraph before it; a span no cell shows follows
  // the table, before the page's last block.
  const auto inside = page({{"Before the table."},
                            {"Name", 80, 530},
                            {"Stray", 150, 510},
                            {"x", 80, 510},
                            {"After the table.", 72, 300}});
  EXPECT_EQ(MarkdownConverter{}.convert(inside, tables, {}).value(),
            "Before the table.\n\n| Name | Value |\n|---|---|\n| x | 1 |\n\nStray\n\nAfter the table.\n");
  // A table without rows is never written.
  EXPECT_EQ(MarkdownConverter{}.convert({}, std::vector<ExtractedTable>(1), {}).value(), "");
}

TEST(MarkdownConverterTest, CleanupPasses) {
  EXPECT_EQ(normalize_blocks("A\n\n\n\n  B  \n\n"), "A\n\nB\n");
  EXPECT_EQ(protect_table_lines("Use a|b here\n| not a table"), "Use a|b here\n\\| not a table");
  EXPECT_EQ(protect_table_lines("| a | b |\n|---|---|\n| 1 | 2 |"), "| a | b |\n|---|---|\n| 1 | 2 |");
  EXPECT_EQ(protect_table_lines("| a |\n|---|"), "\\| a |\n\\|---|");
  EXPECT_EQ(tighten_lists("- one\n\n- two"), "- one\n- two");
  EXPECT_EQ(tighten_lists("- one\n\ntext"), "- one\n\ntext");
  EXPECT_EQ(fence_code_blocks(std::string("\0a\0\n\n\0b\0\n\nc", 11)), "```\na\nb\n```\n\nc");
  EXPECT_EQ(fence_code_blocks(std::string("\0 \0\n\nc", 6)), "c");
  // Drop capitals set apart from the rest of their word, also after other
  // bold text and with a capital outside ASCII; a lone bold capital stays.
  EXPECT_EQ(repair_drop_capitals("**O nceUpon time**"), "**OnceUpontime**");
  EXPECT_EQ(repair_drop_capitals("**bold** and **T heBig** story"), "**bold** and **TheBigstory**");
  EXPECT_EQ(repair_drop_capitals("**\u00C9 t\u00E9Bon bien**"), "**\u00C9t\u00E9Bonbien**");
  EXPECT_EQ(repair_drop_capitals("**T** he end **"), "**T** he end **");
  EXPECT_EQ(repair_drop_capitals("no marks here"), "no marks here");
}

TEST(MarkdownConverterTest, HeadingCleanup) {
  EXPECT_EQ(list_figure_headings("# 45%\n# $1.2M\n# 12 days\nNext"), "- 45%\n- $1.2M\n- 12 days\n\nNext");
  EXPECT_EQ(list_figure_headings("# 45%"), "# 45%");
  EXPECT_EQ(list_figure_headings("## 2024\n# 2025"), "## 2024\n# 2025");
  // Lines not opening with the mark (indented, or no space after it) stay as they are.
  EXPECT_EQ(list_figure_headings(" # 45%\n# 45%\n# 12 days\n#45%"), " # 45%\n- 45%\n- 12 days\n\n#45%");
  EXPECT_EQ(merge_heading_runs("# Annual\n# Report\n# 2024"), "# Annual Report 2024");
  EXPECT_EQ(merge_heading_runs("## Results of the,\n## second quarter"), "## Results of the, second quarter");
  EXPECT_EQ(merge_heading_runs("## Results.\n## Outlook"), "## Results.\n## Outlook");
  EXPECT_EQ(merge_heading_runs("## Results\n## outlook"), "## Results outlook");
  EXPECT_EQ(demote_weak_headings("# \n# 45%\n## 1.2 Scope\n# Scope"), "\n45%\n## 1.2 Scope\n# Scope");
}

// Words split at any white space, ASCII or not; letters counted against
// the characters, also past ASCII.
TEST(MarkdownConverterTest, HeadingCandidates) {
  const struct {
    const char* text;
    bool candidate;
  } cases[] = {
      {"Scope of Work", true},
      {"the quick brown fox jumps", false},            // five words, lower-case start
      {"the\tquick\tbrown\vfox\rjumps", false},      // the same, split by control spaces
      {"the\u00A0quick\u2003brown fox jumps", false},  // and by spaces past ASCII
      {"AB 12345678", false},                          // too few letters for its length
      {"AB @[`{ 1234", false},
      {"\u00C9t\u00E9 \u00E0 Paris", true},
      {"x", false},
      {"Results 2024", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_heading_candidate(c.text), c.candidate) << c.text;
}

// Each clean-up pass gives its text back untouched when a first look finds
// nothing it could rewrite; these cases sit on both sides of those looks
// (white space past ASCII, blank lines between, indents, a pipe run before
// its separator, short and long value lines).
TEST(MarkdownConverterTest, CleanupShortcutsKeepTheirAnswers) {
  using Pass = std::string (*)(std::string_view);
  const struct {
    Pass pass;
    std::string_view in, out;
  } cases[] = {
      {list_figure_headings, "#\u00A05\n# 6", "- 5\n- 6\n"},
      {list_figure_headings, "# \u00A0 7\n# 8", "- 7\n- 8\n"},
      {list_figure_headings, "# \u0661\u0662\n# 3", "- \u0661\u0662\n- 3\n"},
      {list_figure_headings, "# \u20AC5\n# \u00A33", "- \u20AC5\n- \u00A33\n"},
      {list_figure_headings, "#5\n# 6", "#5\n# 6"},
      {list_figure_headings, "### 5\n### 6", "### 5\n### 6"},
      {list_figure_headings, "# 5\n\n# 6", "- 5\n- 6\n"},
      {merge_heading_runs, "# Annual\n\n\n# report", "# Annual report"},
      {merge_heading_runs, "# Annual\n  \n# report", "# Annual report"},
      {merge_heading_runs, "# Annual\nx\n# report", "# Annual\nx\n# report"},
      {merge_heading_runs, "  # Annual\n# report", "# Annual report"},
      {merge_heading_runs, "# Annual\n## report", "# Annual\n## report"},
      {merge_heading_runs, "## A\n## B\n## C", "## A B C"},
      {demote_weak_headings, "# x\nbody", "x\nbody"},
      {demote_weak_headings, "text\n# 45%\nmore", "text\n45%\nmore"},
      {demote_weak_headings, "# Scope\n# y\n", "# Scope\ny\n"},
      {protect_table_lines, "| a |\n| b |\n|---|---|\n| c |", "\\| a |\n| b |\n|---|---|\n| c |"},
      {protect_table_lines, "x\n  | y", "x\n  \\| y"},
      {protect_table_lines, "|---|---|\n| a |", "|---|---|\n| a |"},
      {protect_table_lines, "| a |\nx\n| b |\n|---|---|", "\\| a |\nx\n| b |\n|---|---|"},
      {protect_table_lines, "| a |\n| b |\n| c |\n|---|---|", "\\| a |\n\\| b |\n| c |\n|---|---|"},
      {normalize_blocks, "\n\nA\n\n\nB", "A\n\nB"},
      {normalize_blocks, " A \n B\n\n\n\n\n\u00A0C\n", "A \n B\n\nC\n"},
      {normalize_blocks, "  \n\n \n\n", "\n"},
      {tighten_lists, "- a\n\n\n- b", "- a\n- b"},
      {tighten_lists, "- a\n  \n- b", "- a\n- b"},
      {tighten_lists, "1. a\n\n2. b", "1. a\n2. b"},
      {tighten_lists, "- a\n\nb\n\n- c", "- a\n\nb\n\n- c"},
      {tighten_lists, "- a\n- b\n\n", "- a\n- b\n\n"},
      {tighten_lists, "- a\n\n- b\n\n- c\nx\n\n- d\n\n\n- e", "- a\n- b\n- c\nx\n\n- d\n- e"},
      {tighten_lists, "x\n\n- a\n\u00A0\n  - b\n\n", "x\n\n- a\n  - b\n\n"},
      {tighten_lists, "- a\n\n-b\n\n- c", "- a\n\n-b\n\n- c"},
      {tighten_lists, "- a\n\n\u00E9\n\n- c", "- a\n\n\u00E9\n\n- c"},
      {protect_table_lines, "| a | b |\n| :-- | --: |", "| a | b |\n| :-- | --: |"},
      {protect_table_lines, "| a |\n|---|", "\\| a |\n\\|---|"},
      {protect_table_lines, "| a | b |\n|---| |", "\\| a | b |\n\\|---| |"},
      {protect_table_lines, "| a | b |\n|---|-x-|", "\\| a | b |\n\\|---|-x-|"},
      {protect_table_lines, "| a | b | c |\n|-|-|-|", "| a | b | c |\n|-|-|-|"},
      {join_label_value_lines, "Total\n12.50", "Total 12.50"},
      {join_label_value_lines, "Amount due\n\n$5", "Amount due $5"},
      {join_label_value_lines, "Label:\n- 4", "Label:\n- 4"},
      {join_label_value_lines, "Label:\n-4", "Label: -4"},
      {join_label_value_lines, "Label:\n.5", "Label: .5"},
      {join_label_value_lines, "Label:\n. 5", "Label:\n. 5"},
      {join_label_value_lines, "Label:\n-", "Label:\n-"},
      {join_label_value_lines, "- a\n- b\nTotal\n-4", "- a\n- b\nTotal -4"},
      {join_label_value_lines, "Total\n\u20AC5", "Total \u20AC5"},
      {join_label_value_lines, "Total\nthirty one bytes of value 12345", "Total\nthirty one bytes of value 12345"},
      {join_label_value_lines, "Total\n(3)\n", "Total (3)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pass(c.in), c.out) << c.in;
}

// The converter chains the passes through two buffers: a pass writes into
// the spare one, which holds an earlier page text, and tells whether it
// changed anything. Each pass is taken on a text it rewrites and on one it
// leaves, with a stale buffer, against its copying form.
TEST(MarkdownConverterTest, ChainedPassesWriteOverTheSpareBuffer) {
  using Into = bool (*)(std::string_view, std::string&);
  using Pass = std::string (*)(std::string_view);
  const struct {
    Into into;
    Pass pass;
    std::string_view in;
    bool changes;
  } cases[] = {
      {normalize_blocks_into, normalize_blocks, "A\n\n\n\n  B  \n\n", true},
      {normalize_blocks_into, normalize_blocks, "A\n\nB\n", true},  // always rewritten, to the same bytes
      {join_label_value_lines_into, join_label_value_lines, "Total\n12.50", true},
      {join_label_value_lines_into, join_label_value_lines, "Total\nvalue", false},
      {protect_table_lines_into, protect_table_lines, "x\n| y", true},
      {protect_table_lines_into, protect_table_lines, "| a | b |\n|---|---|", false},
      {repair_drop_capitals_into, repair_drop_capitals, "**O nceUpon time**", true},
      {repair_drop_capitals_into, repair_drop_capitals, "**bold** text", false},
      {fence_code_blocks_into, fence_code_blocks, std::string_view("\0a\0\n\nc", 7), true},
      {fence_code_blocks_into, fence_code_blocks, "a\n\nc", false},
      {tighten_lists_into, tighten_lists, "- a\n\n- b", true},
      {tighten_lists_into, tighten_lists, "- a\n\nb", false},
      {list_figure_headings_into, list_figure_headings, "# 45%\n# 12 days", true},
      {list_figure_headings_into, list_figure_headings, "# Scope\ntext", false},
      {merge_heading_runs_into, merge_heading_runs, "# Annual\n# Report", true},
      {merge_heading_runs_into, merge_heading_runs, "# Annual\ntext", false},
      {demote_weak_headings_into, demote_weak_headings, "# 45%\ntext", true},
      {demote_weak_headings_into, demote_weak_headings, "# Scope\ntext", false},
  };
  for (const auto& c : cases) {
    std::string spare = "stale text of an earlier page\n| x |\n";
    const bool changed = c.into(c.in, spare);
    EXPECT_EQ(changed ? spare : std::string(c.in), c.pass(c.in)) << c.in;
    if (c.changes) EXPECT_TRUE(changed) << c.in;
    else EXPECT_FALSE(changed) << c.in;
  }
}

// The hyphen join is skipped on a text its byte test passes: every text
// of up to five pieces (letters, hyphens, line feeds, CR, spaces, a soft
// hyphen, a no-break space) that the test passes comes back unchanged from
// the join, and plain lines pass it.
TEST(MarkdownConverterTest, HyphenJoinTestMissesNoChange) {
  const std::string_view pieces[] = {"ab", "Cd", "-", "\n", "\r", " ", "\u00AD", "\u00A0"};
  const HyphenationConfig config{2, true};
  std::vector<std::string> texts{""};
  std::size_t passed = 0;
  for (std::size_t from = 0, length = 0; length < 5; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t k = from; k < to; ++k)
      for (const std::string_view p : pieces) texts.push_back(texts[k] + std::string(p));
    from = to;
  }
  for (const std::string& t : texts) {
    if (hyphen_join_may_change(t)) continue;
    ++passed;
    EXPECT_EQ(join_hyphenated_lines(t, config), t) << t;
  }
  EXPECT_GT(passed, texts.size() / 4);
  for (const std::string_view t : {"", "ab", "ab\n", "ab\nCd", "a-b\nc-d", "ab \t\n\nCd", "x-"})
    EXPECT_FALSE(hyphen_join_may_change(t)) << t;
}

TEST(MarkdownConverterTest, RightToLeftLines) {
  const std::string arabic = "**" + kMarhaba + "** world";
  EXPECT_EQ(visual_order_rtl_lines(arabic + "\nLatin **bold**\n\n\n"),
            "world " + kMarhabaVisual + "\nLatin **bold**\n\n\n");
  EXPECT_EQ(visual_order_rtl_lines("no change **x**\n\n\n"), "no change **x**\n\n\n");
}

// Random pages: texts with NUL, broken UTF-8 and every kind of white space,
// hostile geometry and random roles convert without failure and without NUL.
TEST(MarkdownConverterTest, RandomPagesNeverFail) {
  std::mt19937 rng(1234);
  const std::vector<std::string> pieces = {"a",    "Word", " ",   "\t",       std::string(1, '\0'), "\xff",  "-",
                                           "\u00AD", "\u2022", "1.", "*",      "|",                  "**",    "\u0645",
                                           "http://x.y/z", "@", "a@b.co", "\n", "1.2 ",               "\u274D", "\x7f"};
  const std::vector<float> numbers = {0, 10, 72, 700, -5, 1e30F, std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity()};
  for (int round = 0; round < 200; ++round) {
    std::vector<OrderedSpan> spans;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      TextSpan t;
      for (int k = static_cast<int>(rng() % 5); k > 0; --k) t.text += pieces[rng() % pieces.size()];
      t.bbox = {numbers[rng() % numbers.size()], numbers[rng() % numbers.size()], numbers[rng() % numbers.size()], 10};
      t.font_size = numbers[rng() % numbers.size()];
      t.font_weight = static_cast<FontWeight>((rng() % 9 + 1) * 100);
      t.is_italic = rng() % 2;
      t.is_monospace = rng() % 3 == 0;
      OrderedSpan o = make_ordered_span(std::move(t), rng() % 50, OrderSource::XYCut);
      if (rng() % 3 == 0) o.struct_role = {static_cast<std::uint8_t>(rng() % 4), static_cast<std::uint8_t>(rng() % 10)};
      if (rng() % 4 == 0) o.struct_element = rng() % 3;
      if (rng() % 4 == 0) o.group = rng() % 3;
      if (rng() % 8 == 0) o.link_annotation = std::make_shared<const std::string>(std::string("http://a b)\0c\xff", 14));
      spans.push_back(std::move(o));
    }
    ConverterOptions options;
    options.preserve_layout = rng() % 2;
    options.heading_detection = rng() % 2;
    const auto out = MarkdownConverter{}.convert(spans, {}, options);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->find('\0'), std::string::npos) << round;
    EXPECT_TRUE(platform::utf8::is_valid(*out)) << round;
  }
}

// 100,000 spans: prose lines, bullets, white-space spans and headings. The
// conversion is linear; this only checks that it finishes and is sane.
TEST(MarkdownConverterTest, HugePage) {
  std::vector<S> specs;
  for (int i = 0; i < 100000; ++i) {
    const float y = 100000.0F - static_cast<float>(i / 5) * 14;
    const float x = 72 + static_cast<float>(i % 5) * 40;
    switch (i % 7) {
      case 0: specs.push_back({"\u2022", x, y}); break;
      case 1: specs.push_back({"   ", x, y, 10, 700}); break;
      case 2: specs.push_back({"Heading", x, y, 20}); break;
      default: specs.push_back({"word text", x, y}); break;
    }
  }
  const std::string out = md(specs);
  EXPECT_GT(out.size(), 100000U);
  EXPECT_EQ(out.find('\0'), std::string::npos);

  // Blank bold spans line after line keep growing one block's trailing
  // white space; the same with kept layout.
  std::vector<S> blank;
  for (int i = 0; i < 100000; ++i) blank.push_back({" \t ", 72, 100000.0F - static_cast<float>(i) * 12, 10, 700});
  blank.push_back({"end", 72, -1e6F});
  ConverterOptions bold_blank;
  bold_blank.bold_blank_spans = true;
  // Each line opens and closes bold; no span is visible, so the block is
  // fenced as code.
  const std::string fenced = md(blank, bold_blank);
  EXPECT_TRUE(fenced.starts_with("```\n**** **** ")) << fenced.substr(0, 40);
  EXPECT_TRUE(fenced.ends_with(" ****\n```\n\nend\n")) << fenced.substr(fenced.size() - std::min<std::size_t>(fenced.size(), 40));
  bold_blank.preserve_layout = true;
  EXPECT_FALSE(md(blank, bold_blank).empty());

  // 100,000 headings of one level that never merge.
  std::string headings;
  for (int i = 0; i < 100000; ++i) headings += "## Three word heading\n";
  EXPECT_TRUE(merge_heading_runs(headings) == headings);
  EXPECT_TRUE(demote_weak_headings(headings) == headings);
}

}  // namespace
}  // namespace pdf_kolim
