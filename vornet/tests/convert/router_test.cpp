#include <gtest/gtest.h>

#include <string>

#include "convert_api.h"
#include "convert_support.h"
#include "platform/log.h"

namespace vornet {
namespace {

using test::md;
using platform::log::CaptureSink;
using platform::log::Level;

TEST(Router, DefaultsGoStraightToTheTreePathAndSayWhy) {
  {
    CaptureSink capture(Level::Debug);
    EXPECT_EQ(md("<p>x</p>"), "x\n");
    EXPECT_TRUE(capture.contains("router selected tier-2 conversion path directly"));
    const auto records = capture.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].target, "vornet::convert_api");
    EXPECT_EQ(*records[0].field("output_format"), "Markdown");
    EXPECT_EQ(*records[0].field("input_len"), "8");
    for (const auto& r : records)
      if (r.message != "enter") {
        EXPECT_EQ(r.spans, std::vector<std::string>{"vornet::convert"});
      }
  }
  {
    CaptureSink capture(Level::Trace);
    EXPECT_EQ(md("<p>x</p>", test::tier2_options()), "x\n");
    EXPECT_FALSE(capture.contains("router selected"));
    EXPECT_FALSE(capture.contains("tier-1"));
  }
}

TEST(Router, ScannerGiveUpFallsBackWithItsReason) {
  HtmlOptions o;
  o.highlight_style = HighlightStyle::None;
  ASSERT_FALSE(options_require_tier2(o));
  {
    // An unclosed head: the scanner hands the page over instead of
    // swallowing it, and the tree path converts it.
    CaptureSink capture(Level::Debug);
    EXPECT_EQ(md("<head><p>x", o), "x\n");
    bool found = false;
    for (const auto& r : capture.records())
      if (r.message == "tier-1 conversion bailed; falling back to tier-2") {
        found = true;
        EXPECT_EQ(r.level, Level::Warn);
        EXPECT_EQ(*r.field("reason"), "classifier forced tier-2");
      }
    EXPECT_TRUE(found);
    EXPECT_FALSE(capture.contains("tier-1 fast-path conversion completed"));
  }
  {
    CaptureSink capture(Level::Debug);
    EXPECT_EQ(md("<p>x</p>", o), "x\n");
    bool found = false;
    for (const auto& r : capture.records())
      if (r.message == "tier-1 fast-path conversion completed") {
        found = true;
        EXPECT_EQ(r.level, Level::Debug);
        EXPECT_EQ(*r.field("output_len"), "2");
      }
    EXPECT_TRUE(found);
    EXPECT_FALSE(capture.contains("bailed"));
  }
}

TEST(Router, PlainTextRoad) {
  EXPECT_EQ(md("Tom &amp; Jerry"), "Tom & Jerry\n");
  EXPECT_EQ(md("  \n\n"), "");
  EXPECT_EQ(md(""), "");
  EXPECT_EQ(md("  a \t b  \n"), " a b\n");
  // Blanks after the last line break collapse; the result still ends in one line feed.
  EXPECT_EQ(md("a\n  "), "a\n");
  EXPECT_EQ(md("a\n  \n"), "a\n");
  HtmlOptions stars;
  stars.escape_asterisks = true;
  EXPECT_EQ(md("a*b", stars), "a\\*b\n");
  stars.output_format = OutputFormat::Plain;
  EXPECT_EQ(md("a*b", stars), "a*b\n");
  HtmlOptions wrap;
  wrap.wrap = true;  // text without markup takes the tree path under wrap,
  // and the wrap pass ends every paragraph with a blank line.
  EXPECT_EQ(md("a   b", wrap), "a b\n\n");
}

TEST(Router, BinaryInputIsRefused) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string nul10 = "<p>" + std::string(10, '\0') + std::string(487, 'a');
  const std::string nul8 = "<p>" + std::string(8, '\0') + std::string(487, 'a');
  const Case cases[] = {
      {"%PDF-1.7", "ERROR: Invalid input: binary data detected (PDF data); decode/decompress to UTF-8 HTML first"},
      {"%PDF", "%PDF\n"},
      {std::string("\x1F\x8B\x08", 3), "ERROR: Invalid input: binary data detected (gzip-compressed data); decode/decompress to UTF-8 HTML first"},
      {"PK\x03\x04xx", "ERROR: Invalid input: binary data detected (zip archive); decode/decompress to UTF-8 HTML first"},
      {nul10, "ERROR: Invalid input: binary data detected (excess NUL bytes)"},
      {nul8, std::string(487, 'a') + "\n"},
      {std::string(31, '\x01'), std::string(31, '\x01') + "\n"},
      {std::string(32, '\x01'), "ERROR: Invalid input: binary data detected (excess control bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(md(c.input), c.expected) << c.input.size();
}

TEST(Router, Utf16InputIsDecoded) {
  auto utf16le = [](std::string_view ascii, bool mark) {
    std::string s = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) {
      s += c;
      s += '\0';
    }
    return s;
  };
  EXPECT_EQ(md(utf16le("<p>x</p>", true)), "x\n");
  EXPECT_EQ(md(utf16le("<p>hello world</p>", false)), "hello world\n");
  std::string be = "\xFE\xFF";
  for (char c : std::string_view("<p>y</p>")) {
    be += '\0';
    be += c;
  }
  EXPECT_EQ(md(be), "y\n");
  // Marks that start the text go; a pair decodes, a lone surrogate is U+FFFD.
  std::string marked = std::string("\xFF\xFE\xFF\xFE", 4) + utf16le("<p>", false) +
                       std::string("\x3D\xD8\x00\xDE\x00\xDC", 6) + utf16le("</p>", false);
  EXPECT_EQ(md(marked), "\xF0\x9F\x98\x80\xEF\xBF\xBD\n");
  // A lone mark decodes to nothing and is then read as bytes.
  EXPECT_EQ(detect_binary_input(std::string("\xFF\xFE\0\0", 4))->display(),
            "Invalid input: binary data detected (UTF-16LE BOM); decode to UTF-8 HTML first");
}

TEST(Router, PreparedInput) {
  struct Case {
    std::string_view input, prepared;
  };
  const Case cases[] = {
      {"a\r\nb\rc", "a\nb\nc"},
      {"<br/>", "<br />"},
      {"<br class=x/>", "<br class=x/>"},
      {"<my-el/><x:y/>", "<my-el /><x:y />"},
      {"<p>a\xFF" "b</p>", "<p>a\xEF\xBF\xBD" "b</p>"},
  };
  for (const auto& c : cases) {
    auto r = prepare_input(c.input);
    ASSERT_TRUE(r) << c.input;
    EXPECT_EQ(r->view(), c.prepared);
  }
  auto clean = prepare_input("<p>x</p>");
  EXPECT_TRUE(clean->is_borrowed());
  EXPECT_EQ(md("<p>a\xFF" "b</p>"), "a\xEF\xBF\xBD" "b\n");
}

// Each thing preparation mends, and multi-byte characters it keeps, at every
// offset of a long text, so that each falls at every place of the blocks
// the text is read in (16, 32 or 64 bytes) and across their ends.
TEST(Router, PreparedInputAtEveryOffset) {
  struct Case {
    std::string_view piece, prepared;
  };
  const Case cases[] = {
      {"\r", "\n"},
      {std::string_view("\0", 1), ""},
      {"<br/>", "<br />"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xC3\xA9\xDF\xBF\xC2\x80", "\xC3\xA9\xDF\xBF\xC2\x80"},
      {"\xC2\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},
      {"\xA9\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},
      {"\xC3\xA9\xA9", "\xC3\xA9\xEF\xBF\xBD"},
      {"\xE2\x82\xAC\xA9", "\xE2\x82\xAC\xEF\xBF\xBD"},
      {"\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a/b>", "a/b>"},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < 136; ++k) {
      for (const std::size_t tail :
           {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{40}, std::size_t{72}}) {
        const std::string before(k, 'x'), after(tail, 'y');
        const std::string input = before + std::string(c.piece) + after;
        auto r = prepare_input(input);
        ASSERT_TRUE(r) << k;
        EXPECT_EQ(r->view(), before + std::string(c.prepared) + after) << k << " " << tail;
        EXPECT_EQ(r->is_borrowed(), c.piece == c.prepared) << k << " " << tail;
      }
    }
  }
}

TEST(Router, CustomElementTest) {
  EXPECT_TRUE(has_custom_element_tag("<my-widget>x</my-widget>"));
  EXPECT_TRUE(has_custom_element_tag("<p></x-y>"));
  EXPECT_FALSE(has_custom_element_tag("<p data-x=1>a-b</p>"));
  EXPECT_FALSE(has_custom_element_tag("<!-- <a-b> --><p>"));
  EXPECT_FALSE(has_custom_element_tag("<!-- <a-b>"));
  EXPECT_FALSE(has_custom_element_tag("<?x <a-b>"));
  EXPECT_TRUE(has_custom_element_tag("<![CDATA[x]]><a-b>"));
  // Only a '-' inside a name that starts with a letter counts; white space,
  // '/' and '>' end the name, and a name running to the end has no '-'.
  const struct {
    std::string_view input;
    bool custom;
  } cases[] = {
      {"<a-", true},          {"</A-b>", true},       {"<a\t-b>", false}, {"<a/-b>", false},
      {"<-a>", false},        {"<1-a>", false},       {"<abc", false},     {"<", false},
      {"<!x><x-y>", true},    {"<!-x <a-b>", false},  {"<p><q-->", true},  {"<p\f-x>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_custom_element_tag(c.input), c.custom) << c.input;
  // The same after a long text with a '-' in an attribute name, where the
  // '-' are few enough to be read before the tags: the run before each '-'
  // decides, up to names longer than any the walk reads back over.
  const std::string lead = "<p data-x=1>" + std::string(600, 'w') + " ";
  const struct {
    std::string tail;
    bool custom;
  } after_lead[] = {
      {"<ab-", true},   {"</ab-", true},   {"x<ab-", true},  {"<a<b-", true},       {"<1ab-", false},
      {"< ab-", false}, {"</-", false},    {"a/b-", false},  {"</1-", false},       {"<!-- <a-b> -->", false},
      {"<a\fb-", false}, {"<ab -", false}, {"x</ab-", true}, {"<?x <a-b> ?>", false}, {"<!-- <a-b>", false},
  };
  for (const auto& c : after_lead) EXPECT_EQ(has_custom_element_tag(lead + c.tail), c.custom) << c.tail;
  for (std::size_t length = 28; length <= 40; ++length) {
    const std::string name(length, 'n');
    EXPECT_TRUE(has_custom_element_tag(lead + "<" + name + "-")) << length;
    EXPECT_TRUE(has_custom_element_tag(lead + "</" + name + "-")) << length;
    EXPECT_FALSE(has_custom_element_tag(lead + "<1" + name + "-")) << length;
  }
}

TEST(Router, RepairsAreLoggedAndConversionGoesOn) {
  {
    CaptureSink capture(Level::Warn);
    EXPECT_EQ(md("<my-widget>x</my-widget>"), "x\n");
    EXPECT_TRUE(capture.contains("custom element tags detected; re-parsed input with "));
  }
  {
    CaptureSink capture(Level::Warn);
    EXPECT_EQ(md("<span><div>x</div></span>"), "x\n");
    EXPECT_TRUE(capture.contains("block-level element misnested under an inline ancestor; re-parsed with "));
  }
}

TEST(Router, PageBeyondTheNodeLimitFailsNamingIt) {
  // More nodes than one parse may create, and too many start tags for the
  // repair to take on.
  std::string html;
  for (int i = 0; i < 4'100'000; ++i) html += "<b>";
  CaptureSink capture(Level::Error);
  EXPECT_EQ(md(html), "ERROR: HTML parsing error: Failed to parse HTML");
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "failed to parse HTML; no repair strategy recovered a valid document");
  EXPECT_EQ(*records[0].field("limit"), "max_html_nodes");
}

TEST(Router, ErrorDisplayTexts) {
  using K = ConversionError::Kind;
  EXPECT_EQ((ConversionError{K::Parse, "Failed to parse HTML"}).display(), "HTML parsing error: Failed to parse HTML");
  EXPECT_EQ((ConversionError{K::Panic, "x"}).display(), "Internal panic: x");
  EXPECT_EQ((ConversionError{K::Other, "x"}).display(), "Conversion error: x");
}

}  // namespace
}  // namespace vornet
