// Script folds, marked-content keys, Arabic letter spaces, redaction runs,
// span text output and the small document routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/spans/mcid_keys.h"
#include "document/spans/redaction_runs.h"
#include "document/spans/script_text.h"
#include "document/spans/small_document.h"
#include "document/spans/span_text.h"
#include "document/spans/span_text_output.h"
#include "pdf_kolim/text_helpers.h"
#include "platform/utf8.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kNaN;

TextSpan text_span(std::string text, float width = 10) {
  TextSpan s;
  s.text = std::move(text);
  s.bbox.width = width;
  return s;
}

TEST(ScriptText, CjkSelectionWidthsAndConcat) {
  std::vector<TextSpan> spans{text_span("abc"), text_span("A\u4E00"), text_span(""), text_span("\uFF70")};
  const auto cjk = collect_cjk_spans(spans);
  ASSERT_EQ(cjk.size(), 2u);
  EXPECT_EQ(cjk[0], &spans[1]);
  EXPECT_EQ(cjk[1], &spans[3]);
  EXPECT_TRUE(collect_cjk_spans(std::vector<TextSpan>{text_span("plain")}).empty());
  // Past long ASCII runs and a non-CJK character.
  std::vector<TextSpan> long_runs{text_span(std::string(40, 'x')), text_span("a long run of ASCII, é, and 一"),
                                  text_span(std::string(33, 'y') + "é" + std::string(20, 'z'))};
  const auto after_runs = collect_cjk_spans(long_runs);
  ASSERT_EQ(after_runs.size(), 1u);
  EXPECT_EQ(after_runs[0], &long_runs[1]);

  std::vector<TextSpan> widths{text_span("a", 2), text_span("b", 0), text_span("c", -1), text_span("d", kNaN),
                               text_span("e", 3)};
  std::vector<const TextSpan*> refs;
  for (const auto& s : widths) refs.push_back(&s);
  EXPECT_EQ(positive_span_widths(refs), (std::vector<float>{2, 3}));
  EXPECT_EQ(concat_span_texts({}), "");
  EXPECT_EQ(concat_span_texts(std::vector<const TextSpan*>{&widths[0], &widths[4]}), "ae");
}

// ASCII texts of every length up to past two words, with a CJK letter, a
// letter that is not CJK, or nothing else at each place: only the first
// kind is taken, however short or long the ASCII around it.
TEST(ScriptText, CjkFoundAtAnyPlaceOfAnyLength) {
  for (std::size_t size = 0; size <= 24; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      const std::string ascii(size, 'q');
      std::vector<TextSpan> spans{text_span(ascii), text_span(ascii.substr(0, at) + "\u4E00" + ascii.substr(at)),
                                  text_span(ascii.substr(0, at) + "\u00E9" + ascii.substr(at))};
      const auto cjk = collect_cjk_spans(spans);
      ASSERT_EQ(cjk.size(), 1u) << size << " " << at;
      EXPECT_EQ(cjk[0], &spans[1]) << size << " " << at;
    }
  }
}

TEST(ScriptText, CountsRightToLeftLetters) {
  std::vector<OrderedSpan> spans;
  spans.push_back(make_ordered_span(text_span("\u05D0\u0627a"), 0, OrderSource::Simple));
  EXPECT_EQ(count_rtl_letters(spans, 5), 7u);
  spans.push_back(make_ordered_span(text_span("\uFB50\uFEFF\u0800"), 1, OrderSource::Simple));
  EXPECT_EQ(count_rtl_letters(spans, 0), 4u);
}

TEST(ScriptText, FoldsRadicals) {
  struct Case { char32_t in; char32_t out; };  // out 0: no fold
  const Case cases[] = {{0x2F00, 0x4E00}, {0x2FD5, 0x9FA0}, {0x2E81, 0x5382}, {0x2E86, 0x4EBA}, {0x2E88, 0x4EBA},
                        {0x2ECE, 0x9F9C}, {0x2E83, 0}, {0x2E9A, 0}, {0x2E80, 0}, {0x2ECF, 0}, {0x2FD6, 0},
                        {0x4E00, 0}, {U'a', 0}};
  for (const Case& c : cases) {
    const auto f = fold_cjk_radical(c.in);
    if (c.out == 0) EXPECT_FALSE(f) << std::hex << static_cast<std::uint32_t>(c.in);
    else EXPECT_EQ(f, std::optional<char32_t>(c.out)) << std::hex << static_cast<std::uint32_t>(c.in);
  }
  EXPECT_EQ(fold_cjk_radicals("\u2F00\u2E9A"), "\u4E00\u2E9A");
  EXPECT_EQ(fold_cjk_radicals("x\u2F08y"), "x\u4EBAy");
}

// Every Kangxi radical folds to one unified ideograph, never to itself.
TEST(ScriptText, EveryKangxiRadicalFoldsToAnIdeograph) {
  for (char32_t c = 0x2F00; c <= 0x2FD5; ++c) {
    const auto f = fold_cjk_radical(c);
    ASSERT_TRUE(f);
    EXPECT_TRUE(*f >= 0x4E00 && *f <= 0x9FFF) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Span texts are tested for ASCII by a few loads that may overlap: a high
// byte at every place of every length around the load sizes is seen.
TEST(SpanTextFacts, AsciiTestSeesEveryByte) {
  for (std::size_t len = 0; len <= 40; ++len) {
    const std::string ascii(len, 'a');
    EXPECT_TRUE(spans::is_ascii_text(ascii)) << len;
    for (std::size_t at = 0; at < len; ++at) {
      for (const char high : {'\x80', '\xFF'}) {
        std::string text = ascii;
        text[at] = high;
        EXPECT_FALSE(spans::is_ascii_text(text)) << len << " " << at;
        // The bytes around the text are never read.
        EXPECT_TRUE(spans::is_ascii_text(std::string_view(text).substr(0, at))) << len << " " << at;
        EXPECT_TRUE(spans::is_ascii_text(std::string_view(text).substr(at + 1))) << len << " " << at;
      }
    }
  }
}

// Blank is White_Space alone once trimmed; the first byte settles most
// texts: every first byte, alone and before a space or a letter.
TEST(SpanTextFacts, BlankTextFollowsTheTrim) {
  std::vector<std::string> texts = {"", " \t\n", "\u3000", "\u00A0 ", " \u2028", "\u3000x", "\x7F", " \xE3\x80"};
  for (unsigned b = 0; b < 256; ++b)
    for (const char* rest : {"", " ", "a", "\u3000"}) texts.push_back(std::string(1, static_cast<char>(b)) + rest);
  for (const std::string& text : texts)
    EXPECT_EQ(spans::is_blank_text(text), platform::unicode::trim_white_space(text).empty()) << text;
}

// A text is folded by tables of encoded folds: every character with a
// lead byte of the folds must come out as its own fold.
TEST(ScriptText, TextFoldsAgreeWithTheCharacterFolds) {
  const auto utf8 = [](char32_t c) {
    std::string s;
    platform::utf8::append_code_point(s, c);
    return s;
  };
  for (char32_t c = 0x2000; c <= 0x2FFF; ++c) {
    const auto f = fold_cjk_radical(c);
    EXPECT_EQ(fold_cjk_radicals("ab" + utf8(c)), "ab" + utf8(f ? *f : c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  for (char32_t c = 0xF000; c <= 0xFFFF; ++c) {
    if (c >= 0xFE70 && c <= 0xFEFC && c != 0xFE73 && c != 0xFE75) continue;  // the forms the table above pins
    EXPECT_EQ(fold_arabic_presentation_forms("ab" + utf8(c)), "ab" + utf8(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(fold_arabic_presentation_forms("\uFE70\uFE7E\uFE80\uFEF4\uFEF5\uFEFC"), "\u064B\u0652\u0621\u064A\u0644\u0644");
}

TEST(ScriptText, FoldsArabicPresentationForms) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"\uFEFB", "\u0644"},       {"\uFB50", "\uFB50"},       {"\uFE70\uFE72\uFE7F", "\u064B\u064C\u0652"},
      {"\uFE73\uFE75", "\uFE73\uFE75"}, {"\uFE80\uFE8E\uFEF4", "\u0621\u0627\u064A"}, {"\uFEFD\uFEFF", "\uFEFD\uFEFF"},
      {"ab", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_arabic_presentation_forms(c.in), c.out) << c.in;
}

// Short texts are copied and searched a word at a time: every length
// around the word sizes, with the character at every place, must come back
// byte for byte, folded only where a fold applies.
TEST(ScriptText, FoldsShortTextsAtEveryPlace) {
  struct Insert { const char* in; const char* cjk; const char* arabic; };
  const Insert inserts[] = {
      {"", "", ""},                                  // filler alone
      {"\u2F00", "\u4E00", "\u2F00"},                // radical
      {"\u2E9A", "\u2E9A", "\u2E9A"},                // lead byte E2, no fold
      {"\uFEFB", "\uFEFB", "\u0644"},                // presentation form, shortens
      {"\uFF21", "\uFF21", "\uFF21"},                // lead byte EF, no fold
      {"\u00E9", "\u00E9", "\u00E9"},                // not ASCII, no lead byte
      {"\xE2", "\xE2", "\xE2"},                      // a lone lead byte
      {"\xEF\xBB", "\xEF\xBB", "\xEF\xBB"},              // a lead byte cut short
      {"\u2F00\u2E81", "\u4E00\u5382", "\u2F00\u2E81"},  // two radicals
      // shortened, then a form left, a lead byte cut short and one folded
      {"\uFEFB\uFF21\xEF\uFE8E", "\uFEFB\uFF21\xEF\uFE8E", "\u0644\uFF21\xEF\u0627"},
  };
  for (std::size_t len = 0; len <= 20; ++len) {
    std::string filler;
    for (std::size_t k = 0; k < len; ++k) filler += static_cast<char>('a' + k);
    for (const Insert& c : inserts) {
      for (std::size_t at = 0; at <= len; ++at) {
        const std::string text = filler.substr(0, at) + c.in + filler.substr(at);
        const std::string cjk = filler.substr(0, at) + c.cjk + filler.substr(at);
        const std::string arabic = filler.substr(0, at) + c.arabic + filler.substr(at);
        EXPECT_EQ(fold_cjk_radicals(text), cjk) << len << " " << at;
        EXPECT_EQ(fold_arabic_presentation_forms(text), arabic) << len << " " << at;
        if (*c.in == 0) break;
      }
    }
  }
}

TEST(McidKeys, EqualityFollowsTheScopeKind) {
  McidKey a{0, 3, 1, 7}, b{0, 3, 2, 7};
  EXPECT_EQ(a, b);
  a.kind = b.kind = 1;
  EXPECT_NE(a, b);
}

TEST(McidKeys, KeysOfContentItems) {
  StructureContentEntry marked;
  marked.mcid = 7;
  StructureContentEntry whole;  // an object reference: no MCID
  StructureContentEntry form;
  form.mcid = 9;
  form.scope = McrScope{McrScope::Form{ObjectRef{12, 0}}};
  StructureContentEntry other_page;
  other_page.mcid = 1;
  other_page.page = 5;
  const std::vector<StructureContentEntry> items{marked, whole, form, other_page};
  EXPECT_EQ(page_mcid_keys(items, 3), (std::vector<McidKey>{{0, 3, 0, 7}, {1, 12, 0, 9}, {0, 3, 0, 1}}));
  EXPECT_EQ(content_mcid_keys(items), (std::vector<McidKey>{{0, 0, 0, 7}, {1, 12, 0, 9}, {0, 5, 0, 1}}));
}

TEST(McidKeys, JoinedAndUnreferencedTexts) {
  const McidKey a{0, 1, 0, 1}, b{0, 1, 0, 2};
  McidTextMap texts{{a, "x"}};
  EXPECT_EQ(joined_mcid_text(std::vector<McidKey>{a, b, a}, texts), "xx");
  EXPECT_EQ(joined_mcid_text(std::vector<McidKey>{}, texts), "");
  texts[b] = "y";
  EXPECT_EQ(unreferenced_mcid_entries(texts, {}).size(), 2u);
  const auto left = unreferenced_mcid_entries(texts, McidKeySet{a});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->second, "y");
}

std::u32string u32(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(platform::utf8::next_code_point(text, pos));
  return out;
}

TEST(ArabicSpaces, FindsSpacesBetweenLetters) {
  struct Case { const char* text; std::vector<std::size_t> spaces; };
  const Case cases[] = {
      {" \u0628", {}},                          // position 0
      {"\u0628 a", {}},                         // Latin after
      {"1 \u0628", {}},                         // digit before
      {"\u0628\u064E \u0628", {2}},             // a mark before the space
      {"\u0628 \u064E\u0628", {1}},             // a mark after it
      {"\u0628 \u0628 \u0628 \u0628", {1, 3, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(arabic_inter_letter_spaces(u32(c.text), 0), c.spaces) << c.text;
  EXPECT_EQ(arabic_inter_letter_spaces(u32("\u0628 \u0628 \u0628"), 2), (std::vector<std::size_t>{3}));
}

TEST(ArabicSpaces, RebuildsTexts) {
  const std::u32string chars = u32("a b c");
  EXPECT_EQ(chars_without_positions(chars, 10, {11, 13}), "abc");
  EXPECT_EQ(chars_without_position(chars, 10, 11), "ab c");
  EXPECT_EQ(chars_without_positions(std::u32string(), 0, {}), "");
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"\u0628 \u0628 \u0628 \u0628", "\u0628\u0628\u0628\u0628"},  // n 3, letters 4
      {"\u0628\u0628 \u0628\u0628", "\u0628\u0628\u0628\u0628"},    // one space after a joining letter
      {"\u0628\u0627 \u0628\u0628", "\u0628\u0627 \u0628\u0628"},    // after alef it stays
      {"\u0628\u0671 \u0628", "\u0628\u0671 \u0628"},                // alef wasla does not join either
      {"no space", "no space"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_split_arabic_words(c.in), c.out) << c.in;
}

LaidOutGlyph glyph(std::string text, float x, std::uint32_t code = 0) {
  LaidOutGlyph g;
  g.text = std::move(text);
  g.bbox = {x, 0, 10, 10};
  g.matrix_ef = {x, 0};
  g.font_hash = 77;
  g.code = code ? code : static_cast<std::uint32_t>(g.text[0]);
  return g;
}

TEST(RedactionRuns, SplitsAroundRegions) {
  const std::vector<LaidOutGlyph> abc{glyph("a", 0), glyph("b", 10), glyph("c", 20)};
  auto none = split_text_runs_around_regions(abc, {}, 0.5f);
  ASSERT_EQ(none.runs.size(), 1u);
  EXPECT_EQ(none.runs[0].text, "abc");
  EXPECT_EQ(none.runs[0].matrix_ef[0], 0);
  EXPECT_EQ(none.removed_count, 0u);
  EXPECT_TRUE(none.removed_codes.empty());

  const std::vector<RedactionRegion> middle{{13, 2, 17, 8}};
  auto split = split_text_runs_around_regions(abc, middle, 0.5f);
  ASSERT_EQ(split.runs.size(), 2u);
  EXPECT_EQ(split.runs[0].text, "a");
  EXPECT_EQ(split.runs[1].text, "c");
  EXPECT_EQ(split.runs[1].matrix_ef[0], 20);
  EXPECT_EQ(split.removed_count, 1u);

  const std::vector<RedactionRegion> all{{-5, -5, 40, 20}};
  EXPECT_TRUE(split_text_runs_around_regions(abc, all, 0.5f).runs.empty());

  // The same code of the same font removed twice: listed once, counted twice.
  const std::vector<LaidOutGlyph> twice{glyph("x", 0, 5), glyph("x", 10, 5), glyph("y", 50)};
  const std::vector<RedactionRegion> first_two{{2, 2, 18, 8}};
  auto counted = split_text_runs_around_regions(twice, first_two, 0.5f);
  EXPECT_EQ(counted.removed_count, 2u);
  EXPECT_EQ(counted.removed_codes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{77, 5}}));
}

// Many removed codes, each removed twice in turn, and the one key that is
// all ones: every (font, code) listed once, in the order first removed.
TEST(RedactionRuns, ListsEveryRemovedCodeOnceInFirstOrder) {
  std::vector<LaidOutGlyph> glyphs;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
  const std::uint32_t all_ones = 0xFFFFFFFFu;
  for (std::uint32_t k = 0; k < 300; ++k) {
    LaidOutGlyph g = glyph("x", 0, 1);
    g.font_hash = k % 3 == 0 ? all_ones : k % 7;
    g.code = k == 150 ? all_ones : (k * 37) % 1000;
    glyphs.push_back(g);
    glyphs.push_back(g);  // the same pair again at once
    const std::pair<std::uint32_t, std::uint32_t> key{g.font_hash, g.code};
    if (std::find(expected.begin(), expected.end(), key) == expected.end()) expected.push_back(key);
  }
  for (std::uint32_t k = 0; k < 300; k += 5) glyphs.push_back(glyphs[2 * k]);  // and again later
  glyphs.push_back(glyph("y", 500));  // outside: kept
  const std::vector<RedactionRegion> region{{-5, -5, 40, 20}};
  const auto split = split_text_runs_around_regions(glyphs, region, 0.5f);
  EXPECT_EQ(split.removed_count, glyphs.size() - 1);
  EXPECT_EQ(split.removed_codes, expected);
  ASSERT_EQ(split.runs.size(), 1u);
  EXPECT_EQ(split.runs[0].text, "y");
}

// Runs are scanned eight and four glyphs at a time: a touched, mirrored or
// non-finite glyph at every place of short lists, against one, two and
// three regions, must cut the runs exactly where the one-glyph test says.
TEST(RedactionRuns, CutsRunsWhereTheOneGlyphTestSays) {
  const RedactionRegion near{100, 0, 110, 10}, far{300, 0, 310, 10}, farther{500, 0, 510, 10};
  const std::vector<std::vector<RedactionRegion>> region_sets{{near}, {near, far}, {near, far, farther}};
  const float inf = std::numeric_limits<float>::infinity();
  struct Odd { float x, width, y = 0, height = 10; };
  const Odd odds[] = {{103, 2}, {320, -15}, {kNaN, 2}, {inf, 2}, {305, 1}, {505, 1}, {-20, 200},
                      // apart in y only, also with a non-finite x or width; apart in x
                      // with a non-finite y or height
                      {103, 2, 30}, {103, 2, -30}, {kNaN, 2, 30}, {103, inf, 30}, {200, 2, kNaN},
                      {200, 2, 0, -inf}, {200, 2, 0, kNaN}, {200, 3e38f, 0, 3e38f}};
  for (const auto& regions : region_sets) {
    for (std::size_t len = 1; len <= 13; ++len) {
      for (std::size_t at = 0; at < len; ++at) {
        for (const Odd& odd : odds) {
          std::vector<LaidOutGlyph> glyphs;
          for (std::size_t k = 0; k < len; ++k) {
            LaidOutGlyph g = glyph(std::string(1, static_cast<char>('a' + k)), 20.0f * static_cast<float>(k));
            if (k == at) g.bbox = {odd.x, odd.y, odd.width, odd.height};
            glyphs.push_back(g);
          }
          std::vector<std::string> runs;
          std::string current;
          bool open = false;
          std::uint64_t removed = 0;
          for (const LaidOutGlyph& g : glyphs) {
            bool touched = false;
            for (const RedactionRegion& r : regions) touched = touched || glyph_touches_region(g.bbox, r, 0.5f);
            if (touched) {
              if (open) runs.push_back(current);
              current.clear();
              open = false;
              ++removed;
            } else {
              current += g.text;
              open = true;
            }
          }
          if (open) runs.push_back(current);
          const auto split = split_text_runs_around_regions(glyphs, regions, 0.5f);
          std::vector<std::string> texts;
          for (const TextRun& run : split.runs) texts.push_back(run.text);
          EXPECT_EQ(texts, runs) << regions.size() << " regions, " << len << " glyphs, odd at " << at;
          EXPECT_EQ(split.removed_count, removed) << regions.size() << " regions, " << len << " glyphs, odd at " << at;
        }
      }
    }
  }
}

TEST(RedactionRuns, GrowthAndTolerance) {
  struct Case { RedactionRegion region; float tolerance; float glyph_x; bool touched; };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {{100, -50, 200, 50}, 0.5f, 88.5f, true},    // height 100 grows by 2: left edge 98
      {{100, -50, 200, 50}, 0.5f, 88.0f, false},   // right edge equals the grown edge: not touching
      {{100, 0, 200, 10}, 0.5f, 89.6f, true},      // height 10 grows by the tolerance 0.5
      {{100, 0, 200, 10}, 0.5f, 89.5f, false},
      {{100, 0, 200, 10}, -1.0f, 89.6f, true},     // a negative tolerance is 0.5
      {{100, 0, 200, 10}, kNaN, 89.4f, false},
      {{100, 0, 200, 10}, inf, 89.6f, true},
      {{100, 0, 200, 10}, 0.0f, 89.0f, false},     // zero is used as it is: grows by 0.2
      {{100, 0, 200, 10}, 0.0f, 89.9f, true},
      {{200, 10, 100, 0}, 0.0f, 95.0f, true},      // corners in either order
  };
  for (const Case& c : cases) {
    const std::vector<LaidOutGlyph> glyphs{glyph("g", c.glyph_x)};
    EXPECT_EQ(split_text_runs_around_regions(glyphs, std::vector<RedactionRegion>{c.region}, c.tolerance).removed_count,
              c.touched ? 1u : 0u)
        << c.glyph_x << " tol " << c.tolerance;
  }
}

TEST(RedactionRuns, FailsClosedOnNonFiniteGeometry) {
  std::vector<LaidOutGlyph> glyphs{glyph("a", 0), glyph("b", 500), glyph("c", 1000)};
  glyphs[1].bbox.y = kNaN;
  const std::vector<RedactionRegion> far{{2000, 2000, 2100, 2100}};
  auto nan_glyph = split_text_runs_around_regions(glyphs, far, 0.5f);
  EXPECT_EQ(nan_glyph.removed_count, 1u);
  ASSERT_EQ(nan_glyph.runs.size(), 2u);
  EXPECT_EQ(nan_glyph.runs[0].text, "a");

  glyphs[1].bbox.y = 0;
  const std::vector<RedactionRegion> nan_region{{kNaN, 0, 10, 10}};
  auto every = split_text_runs_around_regions(glyphs, nan_region, 0.5f);
  EXPECT_TRUE(every.runs.empty());
  EXPECT_EQ(every.removed_count, 3u);

  // Mirrored text (negative width) is tested over its real extent.
  std::vector<LaidOutGlyph> mirrored{glyph("m", 12)};
  mirrored[0].bbox.width = -5;  // covers 7..12
  EXPECT_EQ(split_text_runs_around_regions(mirrored, std::vector<RedactionRegion>{{0, 0, 8, 10}}, 0).removed_count, 1u);
}

TEST(SpanTextOutput, AppendsWithRepairs) {
  struct Case {
    std::string out_before;
    std::string text;
    float font_size;
    float width;
    std::size_t widths;  // glyph widths of 5 each
    std::string out_after;
  };
  const Case cases[] = {
      {"a\n", "\r\n", 10, 10, 0, "a\n"},
      {"a", "\r\n", 10, 10, 0, "a\n"},
      {"", "\n\n", 10, 10, 0, "\n"},
      {"", "12.50", 10, 60, 0, "12 50"},
      {"", "12.50", 10, 30, 0, "12.50"},
      {"", "12.50", 10, 30, 2, "12 50"},  // fewer widths than characters
      {"", "1.2.3", 10, 90, 0, "1.2.3"},
      {"", ".50", 10, 90, 0, ".50"},
      {"", "page12", 10, 30, 4, "page 12"},
      {"", "iPhone", 10, 30, 1, "i Phone"},
      {"", "Iphone", 10, 30, 1, "Iphone"},
      {"", "ab cd", 10, 30, 2, "ab cd"},
      {"", "\u00E9t\u00E92", 10, 30, 3, "\u00E9t\u00E9 2"},
      {"", "abc", 10, 30, 3, "abc"},
  };
  for (const Case& c : cases) {
    TextSpan span = text_span(c.text, c.width);
    span.font_size = c.font_size;
    span.char_widths.assign(c.widths, 5.0f);
    std::string out = c.out_before;
    append_span_text(out, span);
    EXPECT_EQ(out, c.out_after) << c.text << " width " << c.width;
  }
}

// Short pieces are written with fixed-size stores into the buffer's spare
// room: every length around the store sizes, with the room just short,
// exact or ample, and a split text whose pieces are shorter still.
TEST(SpanTextOutput, AppendsShortPiecesAtEveryLengthAndRoom) {
  for (std::size_t len = 1; len <= 34; ++len) {
    std::string text;
    for (std::size_t k = 0; k < len; ++k) text += static_cast<char>('a' + k % 26);
    for (const std::size_t before : {std::size_t{0}, std::size_t{3}, std::size_t{15}, std::size_t{29}}) {
      for (const int slack : {-1, 0, 1}) {
        std::string out(before, 'x');
        out.reserve(static_cast<std::size_t>(static_cast<int>(before + len) + slack));
        const std::size_t room = out.capacity();
        append_span_text(out, text_span(text));
        EXPECT_EQ(out, std::string(before, 'x') + text) << len << " " << before << " room " << room;

        TextSpan glued = text_span(text + "Q" + text);  // a join before a capital
        glued.char_widths.assign(len, 5.0f);
        std::string split(before, 'x');
        split.reserve(room);
        append_span_text(split, glued);
        EXPECT_EQ(split, std::string(before, 'x') + text + " Q" + text) << len << " " << before;
      }
    }
  }
}

TEST(SpanTextOutput, TextTail) {
  EXPECT_EQ(text_tail("abcdefgh"), "defgh");
  EXPECT_EQ(text_tail("abcde"), "abcde");
  EXPECT_EQ(text_tail(""), "");
  EXPECT_EQ(text_tail("abc\u00E9\u00E9"), "c\u00E9\u00E9");     // 7 bytes: from 2
  EXPECT_EQ(text_tail("ab\u4E00\u4E00"), "\u4E00");              // 8 bytes: 3 and 4 are continuations
  EXPECT_EQ(text_tail("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(text_tail("a\x80\x80\x80\x80\x80"), "");  // no boundary among the last five
}

TEST(SmallDocument, Selections) {
  std::vector<std::pair<std::uint64_t, std::string>> points{{3, "A"}, {3, "B"}, {5, "C"}};
  std::unordered_set<std::uint64_t> seen;
  dedupe_split_points(points, seen);
  EXPECT_EQ(points, (std::vector<std::pair<std::uint64_t, std::string>>{{3, "A"}, {5, "C"}}));

  const std::vector<std::pair<std::uint64_t, std::string>> entries{{0, "a"}, {4, "b"}, {1, "c"}};
  using Entry = std::pair<std::uint64_t, std::string>;
  EXPECT_TRUE(entries_before_page<Entry>(entries, 0).empty());
  const auto before = entries_before_page<Entry>(entries, 2);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[1]->second, "c");

  const std::unordered_map<std::string, std::uint64_t> words{{"", 1}, {"ab", 1}, {"a", 0}, {"abc", 2}, {"abcdef", 1}};
  auto prefixes = prefix_words(words, "abcd");
  std::sort(prefixes.begin(), prefixes.end());
  EXPECT_EQ(prefixes, (std::vector<std::string_view>{"ab", "abc"}));

  EXPECT_EQ(first_object_numbers({1, 2, 3, 4, 5}, 20).size(), 5u);
  EXPECT_EQ(first_object_numbers({1, 2, 3, 4, 5}, 2).size(), 2u);
}

TEST(SmallDocument, CodeUnits) {
  EXPECT_EQ(two_byte_code_units(std::string("\x01\x02\xFF\xFE\x07", 5)),
            (std::vector<CodeUnit>{{0x0102, "\x01\x02"}, {0xFFFE, "\xFF\xFE"}}));
  EXPECT_EQ(one_byte_code_units("\xFF" "A"), (std::vector<CodeUnit>{{0xFF, "\xFF"}, {0x41, "A"}}));
  EXPECT_TRUE(two_byte_code_units("\x01").empty());
}

}  // namespace
}  // namespace pdf_kolim
