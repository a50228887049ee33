// Escaping, fences, destinations, slugs, labels and model measures.
#include <gtest/gtest.h>

#include <cstring>

#include "model/text_measures.h"
#include "model_builders.h"
#include "render/markdown/escape.h"
#include "render/markdown/labels.h"
#include "render/markdown/slugs.h"

namespace dovrel::markdown {
namespace {

// Escapes s as if it opened a line, with every other state flag at its default. Most tables below
// use it, so their expected texts include the escapes needed for block markup.
std::string at_line_start(std::string_view s, InlineMode mode = InlineMode::Paragraph) {
  EscapeState st;
  st.at_line_start = true;
  return escape_markdown_text(s, mode, st);
}

TEST(MarkdownEscape, ParagraphLineStart) {
  // A character is escaped only where it could start markup. "# Title" needs it but "#hashtag" has
  // no space; "a*b*" has a closing star but "a*b" has none. Once the opener is escaped its closer
  // can stay bare. An ampersand changes only when it begins a complete reference such as "&amp;".
  const std::pair<const char*, const char*> cases[] = {
      {"# Title", "\\# Title"}, {"#hashtag", "#hashtag"}, {"- item", "\\- item"}, {"-5", "-5"},
      {"---", "\\---"},         {"+ x", "\\+ x"},         {"1. x", "1\\. x"},   {"1.5", "1.5"},
      {"12) x", "12\\) x"},     {"> q", "\\> q"},         {"===", "\\==="},     {"a*b*", "a\\*b*"},
      {"a*b", "a*b"},           {"2 * 3", "2 * 3"},       {"snake_case_name", "snake_case_name"},
      {"_x_", "\\_x_"},         {"x~y~", "x\\~y~"},       {"a`b", "a`b"},       {"`w`", "\\`w`"},
      {"[link]", "\\[link]"},   {"[", "["},               {"cost $5", "cost $5"}, {"$x$", "\\$x$"},
      {"AT&T", "AT&T"},         {"&amp;", "&amp;amp;"},   {"&#169;", "&amp;#169;"}, {"&;", "&;"},
      {"<b>", "\\<b>"},         {"< b", "< b"},           {"<=@b>", "\\<=@b>"},           {"1 < 2", "1 < 2"},   {"<!--", "\\<!--"},
      {"C:\\dir", "C:\\\\dir"}, {"_ _ _", "\\_ _ _"},     {"~~~", "\\~\\~~"},     {"a|b", "a|b"},
      {"x\n# y", "x\n\\# y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(at_line_start(in), out) << in;
}

TEST(MarkdownEscape, ModesAndFlags) {
  // Block syntax only at paragraph line starts; the bar only in cells.
  for (const char* s : {"# Title", "- item", "1. x", "> q", "==="}) {
    EXPECT_EQ(at_line_start(s, InlineMode::Heading), s);
    EXPECT_EQ(at_line_start(s, InlineMode::TableCell), s);
    EXPECT_EQ(escape_markdown_text(s, InlineMode::Paragraph, {}), s);
  }
  EXPECT_EQ(at_line_start("a|b", InlineMode::TableCell), "a\\|b");
  // A run of "#" after a space at the end of a heading would be read as its closing sequence and
  // vanish. One backslash before the run is enough, even for "##", and "C#" needs none because no
  // space comes before it.
  EXPECT_EQ(at_line_start("Item #", InlineMode::Heading), "Item \\#");
  EXPECT_EQ(at_line_start("Item ## ", InlineMode::Heading), "Item \\## ");
  EXPECT_EQ(at_line_start("C#", InlineMode::Heading), "C#");

  EscapeState st;
  st.next_is_markup = true;
  // What follows this text is markup, which may supply a closing star, so the lone "*" is escaped.
  // The final "!" is escaped too, since in front of a link it would turn the link into an image.
  EXPECT_EQ(escape_markdown_text("a*b!", InlineMode::Paragraph, st), "a\\*b\\!");
  // The state is reset before each case so that one flag at a time explains the result. With
  // literal_delimiters set, delimiters are escaped even when nothing could pair with them.
  st = {};
  st.literal_delimiters = true;
  EXPECT_EQ(escape_markdown_text("a*_~`", InlineMode::Paragraph, st), "a\\*\\_\\~\\`");
  st = {};
  // A lone "[" is normally left bare, but here the state says that a "]" comes in later text, so
  // the two could pair.
  st.closer_follows.set(kCloseBracket);
  EXPECT_EQ(escape_markdown_text("[", InlineMode::Paragraph, st), "\\[");
  st = {};
  st.in_link_text = true;
  // Inside link text a bare "]" could end the label early.
  EXPECT_EQ(escape_markdown_text("a]", InlineMode::Paragraph, st), "a\\]");

  EXPECT_EQ(escape_standalone_text("1. First", InlineMode::Paragraph), "1\\. First");
  EXPECT_EQ(escape_standalone_text("a\nb", InlineMode::Paragraph), "a b");
  EXPECT_EQ(escape_code_pipes("a|b"), "a\\|b");
  // The backslash already in the code is doubled and the bar then gets its own, giving three
  // backslashes before the bar. Without the doubling the two sources "a|b" and "a\|b" could not be
  // told apart.
  EXPECT_EQ(escape_code_pipes("a\\|b"), "a\\\\\\|b");
  EXPECT_EQ(fence_length("code", 3), "```");
  // A fence must be longer than the longest backtick run inside it: five backticks need six, and
  // the second argument is the least length.
  EXPECT_EQ(fence_length("a `````", 3), "``````");
}

TEST(MarkdownEscape, NonAsciiNeighbours) {
  // Characters beside markup decide: white space keeps a line start and
  // ends a heading, letters join words, digits end list markers. Texts
  // that are not valid UTF-8 read each bad byte as U+FFFD, which is none
  // of these.
  struct Case {
    const char* in;
    InlineMode mode;
    const char* out;
  };
  constexpr InlineMode P = InlineMode::Paragraph, H = InlineMode::Heading, C = InlineMode::TableCell;
  // Underscores after the letter é stay bare, as within a word, while after a full stop or wide
  // space they are escaped. A stray byte counts as neither letter nor space: "_x_" after it is
  // escaped, but a "#" after it no longer stands at a line start.
  const Case cases[] = {
      {"\u3000# x", P, "\u3000\\# x"},           {"\u00e9# x", P, "\u00e9# x"},
      {"\u00e9_x_", P, "\u00e9_x_"},             {"._x_", P, ".\\_x_"},
      {"\u3000_x_", P, "\u3000\\_x_"},           {"a_\u00e9_", P, "a_\u00e9_"},
      {"Item #\u3000", H, "Item \\#\u3000"},     {"Item\u3000#", H, "Item\u3000\\#"},
      {"Item\u00e9#", H, "Item\u00e9#"},         {"1.\u3000x", P, "1\\.\u3000x"},
      {"1.\u00e9x", P, "1.\u00e9x"},             {"\u00e9*x*", P, "\u00e9\\*x*"},
      {"x$\u0663$", P, "x\\$\u0663$"},           {"\u00e9|x", C, "\u00e9\\|x"},
      {"\xFF_x_", P, "\xFF\\_x_"},               {"\xC3_x_", P, "\xC3\\_x_"},
      {"a\xFF_b_", P, "a\xFF\\_b_"},             {"\u3000\xFF# x", P, "\u3000\xFF# x"},
      {"Item \xFF#", H, "Item \xFF#"},           {"\xE2\x80# x", P, "\xE2\x80# x"},
  };
  for (const auto& [in, mode, out] : cases) EXPECT_EQ(at_line_start(in, mode), out) << in;
  EXPECT_EQ(closing_delimiter_kinds("\u00e9*").bits, 1 << kAsterisk);
  // A star after white space can only open emphasis, so it is not reported as a closer.
  EXPECT_EQ(closing_delimiter_kinds("\u3000*").bits, 0);
  EXPECT_EQ(closing_delimiter_kinds("\xFF*").bits, 1 << kAsterisk);
  EXPECT_EQ(closing_delimiter_kinds("\u00e9_\u00e9").bits, 0);
}

// A text's byte classes are those of its bytes together, wherever in the
// text (and in its sixteen-byte stretches) a byte of each class stands.
TEST(MarkdownEscape, TextProfileIsTheUnionOfItsBytes) {
  const std::string prose = "The quick brown fox jumps over the lazy dog and runs on ";
  const char* specials[] = {"", "*", "_", "-", "7", "\n", "\t", ",", "\xC3\xA9", "|", "~", "]", "`", "$", "Z@", "[", "{"};
  for (const char* special : specials) {
    // The text is over 100 bytes long, and offsets 0 to 40 carry the special through the first,
    // second and third sixteen-byte stretches. The two-byte ones also straddle the boundaries, at
    // offsets 15 and 31.
    for (std::size_t at = 0; at <= 40; ++at) {
      std::string text = prose + prose;
      text.insert(at, special);
      std::uint8_t expected = 0;
      // The expected value is built one byte at a time from the class table, a plain reference for
      // the faster scan to match.
      for (unsigned char c : text) expected |= kTextByteClasses[c];
      EXPECT_EQ(profile_text(text).bits, expected) << special << " at " << at;
    }
  }
  // Spaces belong to no class, so they add no bits. The next test relies on this when it uses them
  // as filler.
  EXPECT_EQ(profile_text(std::string(100, ' ')).bits, 0);
  EXPECT_EQ(profile_text(std::string(100, 'q')).bits, TextProfile::kNonBlankAscii);
}

// Short texts go four bytes a round, then one at a time: a lone class in
// spaces is found at every position of every length below the wide path.
TEST(MarkdownEscape, ShortTextProfileFindsEveryPosition) {
  const char* specials[] = {"*", "7", "\n", "\xC3\xA9", "|", "q", "$"};
  for (const char* special : specials) {
    std::uint8_t expected = 0;
    for (unsigned char c : std::string_view(special)) expected |= kTextByteClasses[c];
    for (std::size_t size = 1; size < 64; ++size) {
      for (std::size_t at = 0; at + std::strlen(special) <= size; ++at) {
        std::string text(size, ' ');
        // Replacing rather than inserting keeps the text at exactly size bytes, so each length
        // under 64 is tested as named. The loop bound skips offsets where a two-byte special would
        // not fit.
        text.replace(at, std::strlen(special), special);
        EXPECT_EQ(profile_text(text).bits, expected) << special << " at " << at << " of " << size;
      }
    }
  }
}

// Away from a line start a paragraph text keeps what starts markup only
// there; a line feed before it brings the line start back.
TEST(MarkdownEscape, LineStartMarkupAwayFromLineStarts) {
  const std::pair<const char*, const char*> cases[] = {
      {"# c", "\\# c"}, {"- c", "\\- c"}, {"+ c", "\\+ c"}, {"===", "\\==="},
      {"> c", "\\> c"}, {"1. c", "1\\. c"}, {"12) c", "12\\) c"}};
  // A default state is not at a line start, so the first expectation wants the text untouched. The
  // second puts a line feed before the same special and wants the escape back.
  EscapeState away;
  for (const auto& [special, at_start] : cases) {
    for (const std::string head : {"", "a ", "abcdefg "}) {
      EXPECT_EQ(escape_markdown_text(head + special, InlineMode::Paragraph, away), head + special) << special;
      EXPECT_EQ(escape_markdown_text(head + "\n" + special, InlineMode::Paragraph, away), head + "\n" + at_start)
          << special;
    }
    EXPECT_EQ(at_line_start(special), at_start) << special;
  }
}

// A cell leaves alone what starts markup only at a line start, and escapes
// its own markup bytes, at every position of texts around the scan's
// four-byte steps.
TEST(MarkdownEscape, CellTextsStopAtTheirMarkupEverywhere) {
  // Specials whose second string equals the first must pass unchanged although the text is scanned
  // as a line start, because block markup has no meaning inside a cell.
  const std::pair<const char*, const char*> cases[] = {
      {"\\", "\\\\"}, {"|", "\\|"},   {"&amp;", "&amp;amp;"}, {"<b", "\\<b"},  {"*x*", "\\*x*"},
      {"_x_", "\\_x_"}, {"`x`", "\\`x`"}, {"~x~", "\\~x~"},     {"[x]", "\\[x]"}, {"$x$", "\\$x$"},
      {"#", "#"},         {"+", "+"},         {"-", "-"},             {"=", "="},         {">", ">"},
      {"1.", "1."},       {"\n", "\n"},     {"\u00e9", "\u00e9"}};
  const std::string plain = "abcdefghijklmnop";
  for (const auto& [special, written] : cases) {
    for (std::size_t size = 0; size <= plain.size(); ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        const std::string head = plain.substr(0, at), tail = plain.substr(at, size - at);
        // The spaces around the special matter: set directly between letters, "_x_" would count as
        // part of a word and stay bare, and the expected escape would be wrong.
        EXPECT_EQ(at_line_start(head + " " + special + " " + tail, InlineMode::TableCell),
                  head + " " + written + " " + tail)
            << special << " at " << at << " of " << size;
      }
    }
  }
}

TEST(MarkdownEscape, LiteralCellTexts) {
  // Literal texts are what a cell writes unchanged; the rest is escaped,
  // cleaned or trimmed there.
  for (const char* s : {"", "2024-01-31", "-1,234.50", "# x", "+a=b>c", "a b"})
    EXPECT_TRUE(is_literal_cell_text(s)) << s;
  // A false answer does not mean that the text will change. An é is written unaltered in a cell,
  // as the test above shows, yet any text holding one is not literal.
  for (const char* s : {" a", "a ", "a|b", "a_b", "x*", "&amp;", "<b>", "a\tb", "caf\xC3\xA9", "a\\b", "$5"})
    EXPECT_FALSE(is_literal_cell_text(s)) << s;
  for (const char* s : {"2024-01-31", "# x", "+a=b>c", "1. x", "> q", "a!"})
    EXPECT_EQ(at_line_start(s, InlineMode::TableCell), s) << s;
}

// closing_delimiter_kinds reports, one bit per kind, which delimiters in a text could close a run
// opened earlier. In "a *b" the star follows a space and can only open; in "a_b" the underscore is
// inside a word; in "x$5" the digit after the dollar rules it out as a closer.
TEST(MarkdownEscape, DelimiterRuns) {
  EXPECT_EQ(closing_delimiter_kinds("a*").bits, DelimiterSummary{1 << kAsterisk}.bits);
  EXPECT_EQ(closing_delimiter_kinds("a *b").bits, 0);
  EXPECT_EQ(closing_delimiter_kinds("a_b").bits, 0);
  EXPECT_EQ(closing_delimiter_kinds("x$").bits, 1 << kDollar);
  EXPECT_EQ(closing_delimiter_kinds("x$5").bits, 0);
  EXPECT_EQ(closing_delimiter_kinds("x $5").bits, 0);
  EXPECT_EQ(closing_delimiter_kinds("]`").bits, (1 << kCloseBracket) | (1 << kBacktick));
}

TEST(MarkdownEscape, LinkDestinations) {
  // Spaces and parentheses put the destination in angle brackets, while angle brackets, bars and
  // control characters are percent-encoded byte by byte, so U+0085 becomes %C2%85. A backslash is
  // doubled only before punctuation or at the end, where it would act as an escape; in "C:\dir" it
  // stays single.
  const std::pair<const char*, const char*> cases[] = {
      {"a b", "<a b>"},          {"f(x)", "<f(x)>"},  {"x|y", "x%7Cy"},         {"", ""},
      {"<x>", "%3Cx%3E"},        {"a\x01", "a%01"},   {"a\u0085", "a%C2%85"},   {"é", "é"},
      {"C:\\dir", "C:\\dir"},    {"x\\", "x\\\\"},    {"a\\)", "<a\\\\)>"},     {"?a&amp;b", "?a&amp;amp;b"},
      {"http://h/p?q=1&x=2#f\u00A0g", "<http://h/p?q=1&x=2#f\u00A0g>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(format_link_destination(in), out) << in;
}

// Plain bytes are copied in runs found four at a time: one special byte at
// every position of destinations of every length around those steps.
TEST(MarkdownEscape, LinkDestinationSpecialAtEveryPosition) {
  struct Case {
    const char* special;
    const char* written;
    // True when this special forces angle brackets around the whole destination, not just around
    // itself.
    bool wraps;
  };
  const Case cases[] = {{"<", "%3C", false}, {">", "%3E", false}, {"|", "%7C", false}, {"\x01", "%01", false},
                        {"\x7F", "%7F", false}, {"(", "(", true}, {")", ")", true}, {" ", " ", true},
                        {"&amp;", "&amp;amp;", false}, {"\\)", "\\\\)", true}, {"\u00e9", "\u00e9", false}};
  for (const Case& c : cases) {
    // Lengths 0 to 13 cover destinations shorter than one four-byte step, exact multiples of it
    // and each possible remainder.
    for (std::size_t size = 0; size <= 13; ++size) {
      const std::string plain = std::string("abcdefghijklm").substr(0, size);
      for (std::size_t at = 0; at <= size; ++at) {
        const std::string url = plain.substr(0, at) + c.special + plain.substr(at);
        std::string expected = plain.substr(0, at) + c.written + plain.substr(at);
        if (c.wraps) expected = "<" + expected + ">";
        EXPECT_EQ(format_link_destination(url), expected) << c.written << " at " << at << " of " << size;
      }
    }
  }
}

TEST(MarkdownEscape, Slugs) {
  // Each space or hyphen gives its own hyphen and runs are not merged: "a - b" yields three, and
  // dropping "&" from "A+B & C!" leaves two. Lower-casing ignores context, so a final sigma stays
  // σ, and it can lengthen a text, as İ becomes i plus a combining dot.
  const std::pair<const char*, const char*> cases[] = {
      {"Hello World", "hello-world"}, {"a - b", "a---b"}, {"A+B & C!", "ab--c"},
      {"Ünïcode", "ünïcode"},         {"?!", ""},         {"İx", "i̇x"},
      {"snake_case", "snake_case"},   {"ΣΑΣ", "σασ"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(slugify(in), out) << in;

  // These calls share one registry, so their order is part of the test. "intro-1" is already taken
  // by the second "intro" and becomes "intro-1-1", while the count for "intro" goes on to 2.
  SlugRegistry r;
  EXPECT_EQ(unique_slug(r, "intro"), "intro");
  EXPECT_EQ(unique_slug(r, "intro"), "intro-1");
  EXPECT_EQ(unique_slug(r, "intro-1"), "intro-1-1");
  EXPECT_EQ(unique_slug(r, "intro"), "intro-2");

  using namespace dovrel::test;
  DocumentModel m = doc({heading("***"), heading("!!"), heading("Results"),
                         para({Anchor{"--"}, Anchor{"Über"}, Anchor{"Results"}, Anchor{"unlinked"},
                               link(LinkTarget::Kind::Fragment, "--", {}), link(LinkTarget::Kind::Fragment, "Über", {}),
                               link(LinkTarget::Kind::Fragment, "Results", {})})});
  const AnchorMap anchors = assign_heading_slugs(m);
  // Bookmark slugs keep less than heading slugs: "Über" loses its first letter, and a name with
  // nothing left falls back to "anchor". "Results" gets a suffix because the heading of that text
  // already holds "results".
  EXPECT_EQ(anchors.at("--").slug, "anchor");
  EXPECT_EQ(anchors.at("Über").slug, "ber");
  EXPECT_EQ(anchors.at("Results").slug, "results-1");
  EXPECT_TRUE(anchors.at("Results").emit);
  // A bookmark that no link points to gets no entry, so look up names with contains before using
  // at.
  EXPECT_FALSE(anchors.contains("unlinked"));
}

TEST(MarkdownLabels, Kinds) {
  EXPECT_EQ(format_list_label(ListKind::LowerLetter, 0), "0");
  EXPECT_EQ(format_list_label(ListKind::LowerLetter, 26), "z");
  EXPECT_EQ(format_list_label(ListKind::LowerLetter, 27), "aa");
  // Letter labels have no zero digit. One to three letters cover 26 + 676 + 17576 = 18278 numbers,
  // so 18278 is "zzz" and the next is "aaaa".
  EXPECT_EQ(format_list_label(ListKind::LowerLetter, 18278), "zzz");
  EXPECT_EQ(format_list_label(ListKind::LowerLetter, 18279), "aaaa");
  EXPECT_EQ(format_list_label(ListKind::LowerRoman, 3999), "mmmcmxcix");
  // Roman numerals cover 1 to 3999; outside that range, 0 included, the plain decimal number is
  // used.
  EXPECT_EQ(format_list_label(ListKind::LowerRoman, 4000), "4000");
  EXPECT_EQ(format_list_label(ListKind::UpperRoman, 28), "XXVIII");
  EXPECT_EQ(format_list_label(ListKind::UpperRoman, 0), "0");
  EXPECT_EQ(format_list_label(ListKind::Decimal, UINT64_MAX), "18446744073709551615");
  EXPECT_EQ(list_label(ListKind::Bullet, 7), "-");
  EXPECT_EQ(list_label(ListKind::UpperLetter, 2), "B.");
  EXPECT_EQ(list_label(ListKind::LowerRoman, 4), "iv.");
}

TEST(ModelMeasures, BlankTextAndSize) {
  using namespace dovrel::test;
  EXPECT_TRUE(inline_is_blank(link(LinkTarget::Kind::Url, "", {text(" \u00a0")})));
  // A link with a target is not blank even if its text is, whereas an anchor on its own counts as
  // blank.
  EXPECT_FALSE(inline_is_blank(link(LinkTarget::Kind::Url, "u", {text(" ")})));
  EXPECT_FALSE(inline_is_blank(Inline{Checkbox{}}));
  EXPECT_TRUE(inline_is_blank(Inline{Anchor{"a"}}));
  const std::vector<Inline> runs{text("a"), link(LinkTarget::Kind::Url, "http", {text("b")}), LineBreak{},
                                 Inline{Checkbox{true}}, Inline{Math{"x"}}, Inline{NoteRef{"n1"}}};
  EXPECT_EQ(plain_text(runs), "ab\n[x]x");
  // The size counts more than plain_text shows: "a" 1, the link target "http" 4, "b" 1, the line
  // break 1, the checkbox 3, the math 1 and the note id "n1" 2, 13 in all.
  EXPECT_EQ(inline_text_size(runs), 1u + 4 + 1 + 1 + 3 + 1 + 2);
  Table t;
  t.rows = {{cell("abc"), TableSlot{TableSlot::Covered{}}}};
  // Covered slots and thematic breaks add nothing, which leaves 2 + 3 + 4.
  EXPECT_EQ(block_text_size({para("xy"), t, CodeBlock{"code", {}}, ThematicBreak{}}), 2u + 3 + 4);
}

}  // namespace
}  // namespace dovrel::markdown

namespace dovrel::markdown {
namespace {

TEST(MarkdownEscape, LongHostileRunsStayLinear) {
  // Every "#" of a heading, every "&" and every "<" looks ahead; none may
  // rescan the rest of the text.
  std::string hashes, amps;
  for (int i = 0; i < 200000; ++i) hashes += "# ";
  for (int i = 0; i < 200000; ++i) amps += "&a";
  EscapeState st;
  const std::string h = escape_markdown_text(hashes, InlineMode::Heading, st);
  // Only the last "#" belongs to the closing run, so it alone is escaped. The expectations compare
  // text and not time, so a quadratic scan would show up just as a very slow test.
  EXPECT_EQ(h.substr(h.size() - 5), "# \\# ");
  EXPECT_EQ(escape_markdown_text(amps, InlineMode::Paragraph, st), amps);
}

}  // namespace
}  // namespace dovrel::markdown
