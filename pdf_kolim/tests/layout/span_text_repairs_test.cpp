// Text repairs of page assembly, and the differential check of the indexed
// drop-capital and script passes against their plain transcriptions.
#include "document/assembly/text_repairs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "literal_page_passes.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::make_span;

// The size is passed to the builder twice, so each test varies the size of the letters through one
// number.
TextSpan span(std::string text, float x, float y, float width, float size, std::string font = "Helvetica") {
  TextSpan s = make_span({std::move(text), x, y, width, size, size});
  s.font_name = std::move(font);
  return s;
}

// A span that a pass has emptied shows up as "" while a removed one is missing, so the comparisons
// below tell the two apart.
std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const TextSpan& s : spans) out.push_back(s.text);
  return out;
}

TEST(SymbolFontDigits, PointOnlyInTexSymbolFonts) {
  struct Case {
    std::string font, text, expected;
  };
  // The sign turns into a point only between digits, and a blank after it is swallowed, as "3.14"
  // shows. A subset prefix before the font name does not prevent the repair, and a sign at the
  // start, at the end or before a letter stays.
  const std::vector<Case> cases = {
      {"ABCDEF+CMSY10", "0\u00AC5", "0.5"},  {"Helvetica", "0\u00AC5", "0\u00AC5"},
      {"CMMI10", "3\u00AC 14", "3.14"},      {"ABCDEF+Symbol", "2\u00AC7", "2.7"},
      {"CMSY10", "\u00AC3", "\u00AC3"},      {"CMSY10", "3\u00ACa", "3\u00ACa"},
      {"CMSY10", "3\u00AC", "3\u00AC"},      {"X+c", "1\u00AC2", "1\u00AC2"},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans{span(c.text, 0, 0, 10, 10, c.font)};
    repair_symbol_font_digits(spans);
    EXPECT_EQ(spans[0].text, c.expected) << c.font << " " << c.text;
  }
}

TEST(DropCapitals, MergeIntoTheFollowingSpan) {
  // The capital ends at 50 + 20 = 70 and the word starts at 70.5, so they nearly touch, and size
  // 36 stands well above the body size of 10.
  std::vector<TextSpan> spans{span("T", 50, 700, 20, 36), span("he quick", 70.5f, 700, 40, 10),
                              span("brown fox", 50, 680, 60, 10)};
  merge_drop_capitals(spans);
  ASSERT_EQ(texts_of(spans), (std::vector<std::string>{"The quick", "brown fox"}));
  EXPECT_FLOAT_EQ(spans[0].bbox.x, 50.0f);
  // The merged box spans both parts, from the capital's left edge at 50 to the word's right edge
  // at 70.5 + 40 = 110.5.
  EXPECT_FLOAT_EQ(spans[0].bbox.x + spans[0].bbox.width, 110.5f);

  // Two capitals compete for one word. The first in the list takes it and the other stays as a
  // span of its own, so a word receives one capital at most.
  std::vector<TextSpan> two{span("T", 50, 700, 20, 36), span("A", 52, 700, 18, 36), span("he quick", 70.5f, 700, 40, 10),
                            span("brown fox", 50, 680, 60, 10)};
  merge_drop_capitals(two);
  EXPECT_EQ(texts_of(two), (std::vector<std::string>{"A", "The quick", "brown fox"}));

  std::vector<TextSpan> alone{span("A", 50, 700, 20, 36), span("brown fox", 300, 500, 60, 10)};
  merge_drop_capitals(alone);
  EXPECT_EQ(texts_of(alone), (std::vector<std::string>{"A", "brown fox"}));

  // A letter of the body size, or a lower-case one, is no capital.
  for (const char* letter : {"T", "t"}) {
    // Each letter fails one condition alone: "T" is a capital at body size, and "t" is large but
    // lower case.
    std::vector<TextSpan> body{span(letter, 50, 700, 20, letter[0] == 't' ? 36.0f : 10.0f),
                               span("he quick", 70.5f, 700, 40, 10), span("brown fox", 50, 680, 60, 10)};
    merge_drop_capitals(body);
    EXPECT_EQ(texts_of(body), (std::vector<std::string>{letter, "he quick", "brown fox"})) << letter;
  }
}

TEST(SpecialSpaces, BecomeBlanksOrGo) {
  // The em space and the narrow no-break space each become a blank. Zero-width spaces vanish, and
  // a span made of nothing else stays in the list with empty text.
  std::vector<TextSpan> spans{span("a\u2003b\u202Fc", 0, 0, 10, 10), span("\u200B\u200B", 0, 0, 10, 10)};
  normalize_special_spaces(spans);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"a b c", ""}));
}

TEST(GlyphBoundarySpaces, AtTheEndOfTheGlyphWidths) {
  struct Case {
    std::string text, expected;
  };
  for (const Case& c : std::vector<Case>{{"abc123", "abc 123"}, {"ab1c23", "ab1c23"}, {"endStart", "end Start"}}) {
    std::vector<TextSpan> spans{span(c.text, 0, 0, 10, 10)};
    // Three widths put the possible break after the third character. "abc|123" and "end|Start" are
    // split there; "ab1|c23" goes from digit to letter and stays whole.
    spans[0].char_widths = {5, 5, 5};
    insert_glyph_boundary_spaces(spans);
    EXPECT_EQ(spans[0].text, c.expected);
  }
}

TEST(ScriptPositions, LoweredDigitBetweenLettersBecomesSubscript) {
  // The digit sits 3 below the letters, is smaller than they are and touches both: H ends at 107,
  // and the digit ends at 111 where O begins.
  std::vector<TextSpan> water{span("H", 100, 700, 7, 10), span("2", 107, 697, 4, 7), span("O", 111, 700, 7, 10)};
  apply_script_positions(water);
  EXPECT_EQ(texts_of(water), (std::vector<std::string>{"H", "\u2082", "O"}));

  // This and the next two inputs must come out unchanged: a signed number after a unit, a raised
  // letter, and a raised digit with no span after it.
  std::vector<TextSpan> unit{span("cm", 100, 700, 12, 10), span("-1", 112, 704, 5, 7), span("of", 117, 700, 10, 10)};
  apply_script_positions(unit);
  EXPECT_EQ(unit[1].text, "-1");

  std::vector<TextSpan> letter{span("x", 100, 700, 6, 10), span("a", 106, 704, 4, 7), span("y", 110, 700, 6, 10)};
  apply_script_positions(letter);
  EXPECT_EQ(letter[1].text, "a");

  std::vector<TextSpan> line_end{span("x", 100, 700, 6, 10), span("2", 106, 704, 4, 7)};
  apply_script_positions(line_end);
  EXPECT_EQ(line_end[1].text, "2");
}

TEST(ScriptPositions, OnlyBelowTheShareOfTheLineSize) {
  // A page whose sizes all reach 0.85 of the largest is left as it is.
  struct Case {
    float size;
    std::string expected;
  };
  // With letters of size 10 the share gives 8.5 and the comparison is strict: 8.4 becomes a
  // subscript, 8.5 does not.
  for (const Case& c : std::vector<Case>{{8.4f, "\u2082"}, {8.5f, "2"}, {9.0f, "2"}}) {
    std::vector<TextSpan> water{span("H", 100, 700, 7, 10), span("2", 107, 697, 4, c.size), span("O", 111, 700, 7, 10)};
    apply_script_positions(water);
    EXPECT_EQ(water[1].text, c.expected) << c.size;
  }
}

TEST(Accents, ComposeWithTheirLetter) {
  // A leading accent and its letter become one composed character, and the rest of the text is
  // kept. An accent with no letter after it stays as it is.
  std::vector<TextSpan> leading{span("\u00B4e", 0, 0, 10, 10), span("^a rest", 0, 20, 10, 10), span("\u00B4", 0, 40, 5, 10)};
  compose_leading_accents(leading);
  EXPECT_EQ(texts_of(leading), (std::vector<std::string>{"\u00E9", "\u00E2 rest", "\u00B4"}));

  // The gap is measured from the accent's own x, not from its right edge, so both words start
  // within the accent's width. At 1.5 the letter is composed and the accent's span is left empty
  // in the list; at 2.0 both stay.
  for (float gap : {1.5f, 2.0f}) {
    std::vector<TextSpan> spans{span("\u00A8", 100, 700, 5, 10), span("uber", 100 + gap, 700, 20, 10)};
    compose_detached_accents(spans);
    if (gap <= 1.5f) EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"", "\u00FCber"}));
    else EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"\u00A8", "uber"}));
  }
}

// Pages that give both passes work: body lines, large capitals beside
// words, small raised and lowered digits, exact ties and odd values.
std::vector<TextSpan> busy_page(testing::RandomPages& rng, std::size_t n) {
  std::vector<TextSpan> spans = rng.page(n, 3);
  for (TextSpan& s : spans) {
    // Half of the eight outcomes rewrite the span and the others leave the generated one alone, so
    // special spans stay mixed with ordinary ones.
    switch (rng.below(8)) {
      case 0: s.text = std::string(1, static_cast<char>('A' + rng.below(3))); s.font_size = rng.pick({30, 36, 10}); break;
      case 1: s.text = rng.pick({1, 2}) == 1 ? "2" : "(1)"; s.font_size = 7; s.bbox.y += rng.pick({-3, 3, 0.5f}); break;
      case 2: s.text = "word"; break;
      case 3: s.text = "H"; break;
      default: break;
    }
  }
  return spans;
}

// Lines of touching words with small digits and signs between them, some
// raised, some lowered, some on the line.
std::vector<TextSpan> formula_page(testing::RandomPages& rng, std::size_t lines) {
  std::vector<TextSpan> spans;
  for (std::size_t l = 0; l < lines; ++l) {
    float x = rng.uniform(0, 50);
    // Lines run down the page 14 apart, and some are 1.5 higher, which keeps their baselines off
    // an even grid.
    const float y = 700.0f - 14.0f * static_cast<float>(l) + rng.pick({0, 0, 1.5f});
    for (std::size_t k = 0, n = 2 + rng.below(12); k < n; ++k) {
      const bool small = rng.chance(40);
      const float size = small ? rng.pick({7, 8, 9}) : rng.pick({10, 10, 12});
      const float width = rng.pick({4, 6, 10, 25});
      std::string text = small ? rng.pick({1, 2, 3}) == 1 ? "2" : "(+1)" : rng.chance(20) ? "-3" : "Hx";
      if (!small && rng.chance(15)) text = "T";
      spans.push_back(make_span({text, x, y + (small ? rng.pick({-3, 3, 2, 0}) : 0), width, size, size}));
      // Steps of 0 make words touch, -1 makes them overlap, and 4 or 12 leave a clear gap, so a
      // small digit does not always have a close neighbour.
      x += width + rng.pick({0, 0, 0.5f, -1, 4, 12});
    }
  }
  return spans;
}

TEST(IndexedPasses, SameAsPlainTranscriptionsOnRandomPages) {
  testing::RandomPages rng(37);
  int merged = 0, scripted = 0;
  // Odd rounds use formula lines and even rounds busy pages. From round 300 the busy pages may
  // hold up to 400 spans in place of 60, so larger inputs are compared as well.
  for (int round = 0; round < 400; ++round) {
    const std::vector<TextSpan> page =
        round % 2 ? formula_page(rng, 1 + rng.below(30)) : busy_page(rng, 1 + rng.below(round < 300 ? 60 : 400));
    // Both versions edit their list in place, so each gets its own copy. The script pass then
    // works on the output of the capital pass, and its comparison means something only once the
    // two lists are known to agree.
    auto fast = page, plain = page;
    merge_drop_capitals(fast);
    testing::literal_drop_capitals(plain);
    ASSERT_EQ(testing::span_digest(fast), testing::span_digest(plain)) << "drop capitals, round " << round;
    merged += fast.size() != page.size();
    // Taken after the capitals are merged, so that scripted counts changes made by the script pass
    // alone.
    const std::string before = testing::span_digest(fast);
    apply_script_positions(fast);
    testing::literal_script_positions(plain);
    ASSERT_EQ(testing::span_digest(fast), testing::span_digest(plain)) << "scripts, round " << round;
    scripted += testing::span_digest(fast) != before;
  }
  // The pages must give both passes something to do.
  EXPECT_GT(merged, 20);
  // Without these totals the test would also pass if neither version ever changed a page.
  EXPECT_GT(scripted, 20);
}

}  // namespace
}  // namespace pdf_kolim
