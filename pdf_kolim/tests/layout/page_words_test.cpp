// A page's words: white space and clustering gaps, fragments of one word
// drawn as separate spans joined again, and the cases that never join.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/page_classification.h"
#include "document/spans/region_match.h"
#include "document/tables/conversion_table_steps.h"
#include "layout/span_words.h"
#include "pdf_kolim/words.h"
#include "pipeline/page_order.h"

namespace pdf_kolim {
namespace {

using testing::PdfFixtureBuilder;

std::unique_ptr<PdfDocument> one_page(const std::string& content) {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.stream_object(4, "", content);
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  EXPECT_TRUE(doc);
  return doc ? std::move(*doc) : nullptr;
}

std::vector<std::string> texts(const PageWords& w) {
  std::vector<std::string> out;
  for (const Word& word : w.words) out.push_back(word.text);
  return out;
}

PageWords words_of(const std::string& content) {
  auto doc = one_page(content);
  if (!doc) return {};
  auto w = doc->extract_words(0);
  EXPECT_TRUE(w) << w.error().display();
  return w ? std::move(*w) : PageWords{};
}

TEST(PageWordsTest, SpaceSeparatedWordsAreNotAttached) {
  const PageWords w = words_of("BT /F1 12 Tf 72 700 Td (ab cd) Tj ET");
  EXPECT_EQ(texts(w), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(w.attached, (std::vector<bool>{false, false}));
  ASSERT_EQ(w.words.size(), 2u);
  EXPECT_NEAR(w.words[0].bbox.x, 72, 0.5);
  EXPECT_FLOAT_EQ(w.words[0].font_size, 12);
}



TEST(PageWordsTest, EmptyPagesGiveEmptyLists) {
  for (const char* content : {"", "BT /F1 12 Tf 72 700 Td (   ) Tj ET", "0 0 m 10 10 l S"}) {
    const PageWords w = words_of(content);
    EXPECT_TRUE(w.words.empty()) << content;
    EXPECT_EQ(w.words.size(), w.attached.size());
  }
}

TEST(PageWordsTest, RotatedSpanWordsNeverMerge) {
  // A 90-degree span followed by an upright one at its end.
  const PageWords w = words_of("BT /F1 12 Tf 0 1 -1 0 100 700 Tm (ab) Tj ET BT /F1 12 Tf 100 712 Td (cd) Tj ET");
  EXPECT_EQ(w.words.size(), 2u);
}

TEST(PageWordsTest, EveryFixturePageWithoutCrash) {
  // Words, paths and the classification of every page of every fixture.
  std::size_t pages_read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PDF_KOLIM_FIXTURE_ROOT "/pdf")) {
    if (entry.path().extension() != ".pdf") continue;
    auto doc = PdfDocument::open(entry.path());
    if (!doc) continue;
    const std::uint64_t pages = (*doc)->page_count_or_zero();
    for (std::uint64_t p = 0; p < pages; ++p) {
      auto w = (*doc)->extract_words(p);
      if (w) {
        EXPECT_EQ(w->words.size(), w->attached.size()) << entry.path();
      }
      (void)(*doc)->extract_paths(p);
      (void)(*doc)->classify_page(p);
      ++pages_read;
    }
  }
  EXPECT_GT(pages_read, 30u);
  auto multi = PdfDocument::open(PDF_KOLIM_FIXTURE_ROOT "/pdf/026-latex-multicolumn_multicolumn.pdf");
  ASSERT_TRUE(multi);
  auto w = (*multi)->extract_words(0);
  ASSERT_TRUE(w);
  EXPECT_GT(w->words.size(), 100u);
}



TEST(PageWordsTest, WordsInARectangle) {
  auto doc = one_page("BT /F1 12 Tf 72 700 Td (left) Tj 300 0 Td (right) Tj ET");
  ASSERT_TRUE(doc);
  auto left = doc->extract_words_in_rect(0, Rect{0, 600, 200, 200}, RegionMatch::Intersects, 0);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].text, "left");
  auto both = doc->extract_words_in_rect(0, Rect{0, 0, 612, 792}, RegionMatch::Contained, 0);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 2u);
  EXPECT_FALSE(doc->extract_words_in_rect(4, Rect{0, 0, 1, 1}, RegionMatch::Intersects, 0));
}

// A span of `text` at x with `size`, each character `size` wide.
TextSpan span(const char* text, float x, float y, float size = 10) {
  TextSpan s;
  s.text = text;
  std::size_t n = 0;
  for (const char* p = text; *p; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  s.bbox = {x, y, size * static_cast<float>(n), size};
  s.font_size = size;
  return s;
}

PageWords join(std::vector<TextSpan> spans) {
  for (std::size_t i = 0; i < spans.size(); ++i) spans[i].sequence = i;
  auto w = words_from_spans(spans);
  EXPECT_TRUE(w);
  return w ? std::move(*w) : PageWords{};
}

TEST(PageWordsJoin, KerningGapInsideASpanGivesAnAttachedWord) {
  TextSpan s = span("abcd", 0, 100);
  s.char_x_offsets = {0, 6, 30, 36};  // a step of 24 is over 1.5 x size: the width is used
  s.char_widths = {6, 6, 6, 6};
  const PageWords w = join({s});
  EXPECT_EQ(texts(w), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(w.attached, (std::vector<bool>{false, true}));
}

TEST(PageWordsJoin, FragmentsAcrossSpans) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::vector<std::string> words;
  };
  TextSpan hard = span("de", 31, 100);
  hard.split_boundary_before = true;
  TextSpan turned = span("de", 31, 100);
  turned.rotation_degrees = 90;
  TextSpan after_turned = span("fg", 51, 100);
  const std::vector<Case> cases = {
      {"0.1 x size apart", {span("abc", 0, 100), span("de", 31, 100)}, {"abcde"}},
      {"0.2 x size apart", {span("abc", 0, 100), span("de", 32, 100)}, {"abc", "de"}},
      {"hard start", {span("abc", 0, 100), hard}, {"abc", "de"}},
      {"rotated span and the one after", {span("abc", 0, 100), turned, after_turned}, {"abc", "de", "fg"}},
      {"right-to-left piece far to the left", {span("\u05d0\u05d1", 200, 100), span("\u05d2", 100, 100)},
       {"\u05d0\u05d1\u05d2"}},
      {"Latin piece far to the left", {span("ab", 200, 100), span("c", 100, 100)}, {"ab", "c"}},
      {"overprint 1.5 lower", {span("word", 0, 100), span("word", 0.4f, 98.5f)}, {"word", "word"}},
      {"overprint 0.5 lower", {span("word", 0, 100), span("word", 0.4f, 99.5f)}, {"wordword"}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(join(c.spans)), c.words) << c.name;
}

TEST(PageWordsJoin, NoCharactersAndHostileBoxes) {
  EXPECT_TRUE(join({}).words.empty());
  EXPECT_TRUE(join({span("", 0, 0)}).words.empty());
  TextSpan nan = span("ab", std::nanf(""), 100);
  const PageWords w = join({span("ab", 0, 100), nan});
  EXPECT_EQ(w.words.size(), w.attached.size());
  // NaN distances start new words: "ab", then each NaN-placed character.
  EXPECT_EQ(texts(w), (std::vector<std::string>{"ab", "a", "b"}));
}

TEST(TableWordSpans, AttachedWordsGlueWhenTheyNearlyTouch) {
  auto words = [](float gap, bool attached) {
    PageWords w;
    for (float x : {0.0f, 20.0f + gap}) {
      Word word;
      word.text = x == 0 ? "ab" : "cd";
      word.bbox = {x, 100, 20, 10};
      word.font_size = 10;
      word.chars.resize(2);
      w.words.push_back(word);
    }
    w.attached = {false, attached};
    return w;
  };
  struct Case {
    float gap;
    bool attached;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {4.9f, true, {"abcd"}}, {5.0f, true, {"ab", "cd"}}, {0.0f, false, {"ab", "cd"}}};
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const TextSpan& s : table_spans_from_words(words(c.gap, c.attached))) {
      got.push_back(s.text);
      EXPECT_EQ(s.sequence, 0u);
      EXPECT_TRUE(s.char_widths.empty());
    }
    EXPECT_EQ(got, c.texts) << c.gap;
  }
  PageWords bold = words(50, false);
  bold.words[0].is_bold = true;
  const auto spans = table_spans_from_words(bold);
  EXPECT_EQ(spans[0].font_weight, FontWeight::Bold);
  EXPECT_EQ(spans[1].font_weight, FontWeight::Normal);
  EXPECT_TRUE(table_spans_from_words(PageWords{}).empty());
}

// The table word spans built directly equal the ones built from full words,
// and the right-to-left words counted as they are made are those whose
// text reads so.
void expect_same_table_words(const std::vector<TextSpan>& spans, const std::string& what) {
  auto words = words_from_spans(spans);
  ASSERT_TRUE(words) << what;
  std::size_t rtl = SIZE_MAX;
  const std::vector<TextSpan> direct = table_words_from_spans(spans, &rtl);
  EXPECT_EQ(direct, table_spans_from_words(std::move(*words))) << what;
  EXPECT_EQ(rtl, static_cast<std::size_t>(std::count_if(direct.begin(), direct.end(), span_has_rtl_text))) << what;
}

TEST(TableWordSpans, DirectBuildMatchesTheWordRoad) {
  auto with = [](TextSpan s, auto&& change) {
    change(s);
    return s;
  };
  auto offsets = [](TextSpan s, std::vector<float> x, std::vector<float> widths) {
    s.char_x_offsets = std::move(x);
    s.char_widths = CharWidths(widths.begin(), widths.end());
    s.bbox.width = 100;
    return s;
  };
  TextSpan kerned = span("abcd", 0, 100);
  kerned.char_x_offsets = {0, 6, 30, 36};
  kerned.char_widths = {6, 6, 6, 6};
  // Kerned pieces 4 apart glued one after another onto the word they join
  // (steps past 1.5 sizes take the glyph's own width).
  auto pieces3 = [](float third) {
    TextSpan s = span("abcdef", 0, 100);
    s.char_x_offsets = {0, 6, 22, 28, 40 + third, 46 + third};
    s.char_widths = {6, 12, 6, 12, 6, 6};
    s.bbox.width = 100;
    return s;
  };
  const std::vector<std::vector<TextSpan>> cases = {
      {},
      {span("   ", 0, 100)},
      {pieces3(4)},
      {pieces3(20)},
      // A right-to-left letter in the last piece glued on.
      {with(pieces3(4), [](TextSpan& s) { s.text = "abcde\xD8\xA8"; })},
      {span("ab cd  ef", 0, 100), span("gh", 90, 100, 14)},
      {kerned, span("x", 40, 100)},
      {span("Tab", 0, 100), span("le", 30, 100), span("(\xE2\x82\xAC)", 52, 100, 8)},
      {span("ab", 0, 100), with(span("cd", 20, 100), [](TextSpan& s) { s.split_boundary_before = true; })},
      {with(span("up", 0, 100), [](TextSpan& s) { s.rotation_degrees = 90; }), span("x", 20, 100)},
      {with(span("ab", 0, 100), [](TextSpan& s) { s.rotation_degrees = std::nanf(""); }), span("cd", 20, 100)},
      {span("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 50, 100), span("\xD8\xB9", 10, 100)},
      {with(span("ab", 0, 100), [](TextSpan& s) {
         s.mcid = 3;
         s.font_name = "F1";
         s.font_weight = FontWeight::Bold;
       }),
       with(span("cd", 20, 100, 12), [](TextSpan& s) {
         s.mcid = 4;
         s.font_name = "F2-long-font-name-beyond-inline";
         s.is_italic = true;
       })},
      {with(span("wide", 40, 100), [](TextSpan& s) { s.bbox.width = -40; })},
      // Glyphs off the one-row, left-to-right order take the full clustering.
      {with(span("back", 0, 100), [](TextSpan& s) { s.char_x_offsets = {30, 20, 10, 0}; })},
      {with(span("wIde", 0, 100), [](TextSpan& s) {
         s.char_x_offsets = {0, 1, 2, 40};
         s.char_widths = {30, 2, 2, 5};
       })},
      {with(span("flat", 0, 100), [](TextSpan& s) { s.font_size = 0; }), span("x", 44, 100)},
      {with(span("low", 0, 100), [](TextSpan& s) { s.bbox.height = -10; }), span("x", 34, 100)},
      {with(span("nan x", 0, 100), [](TextSpan& s) { s.char_x_offsets = {0, 5, std::nanf(""), 15, 20}; })},
      // Steps back after a word is made: in a later word, at a space and
      // at a NaN edge, behind a span whose words stand.
      {span("xy", 0, 100), with(span("ab cd", 20, 100), [](TextSpan& s) { s.char_x_offsets = {20, 30, 40, 50, 45}; })},
      {span("xy", 0, 100), with(span("ab cd", 20, 100), [](TextSpan& s) { s.char_x_offsets = {20, 30, 25, 50, 60}; })},
      {with(span("ab cd", 0, 100), [](TextSpan& s) { s.char_x_offsets = {0, 10, 20, 30, std::nanf("")}; })},
      // Steps against 0.3 of the narrowest glyph and the median's gap: at
      // both, between them, past both; and NaN widths that make the median,
      // and so the gap, NaN. Pieces 5 apart or more stay apart.
      {offsets(span("ab", 0, 100), {0, 26}, {20, 20})},
      {offsets(span("ab", 0, 100), {0, 26}, {20, 20}),
       with(span("   ", 60, 100), [](TextSpan& s) { s.bbox.width = std::nanf(""); })},
      {offsets(span("abc", 0, 100), {0, 1, 26}, {1, 20, 20})},
      {offsets(span("abc", 0, 100), {0, 1, 28}, {1, 20, 20})},
      // Spans of ten glyphs, whose steps are taken four at a time up to the
      // last glyph, alone: a step back, a wide step or a turned width in
      // the first four, the next four and the last.
      {offsets(span("abcdefghij", 0, 100), {0, 10, 20, 15, 40, 50, 60, 70, 80, 90}, {})},
      {offsets(span("abcdefghij", 0, 100), {0, 10, 20, 30, 40, 50, 45, 70, 80, 90}, {})},
      {offsets(span("abcdefghij", 0, 100), {0, 10, 20, 30, 40, 50, 60, 70, 80, 75}, {})},
      {offsets(span("abcdefghij", 0, 100), {0, 6, 30, 36, 42, 48, 54, 60, 66, 72}, std::vector<float>(10, 6))},
      {offsets(span("abcdefghij", 0, 100), {0, 6, 12, 18, 24, 30, 60, 66, 72, 78}, std::vector<float>(10, 6))},
      {offsets(span("abcdefghij", 0, 100), {0, 6, 12, 18, 24, 30, 36, 42, 48, 90}, std::vector<float>(10, 6))},
      {offsets(span("abcdefghij", 0, 100), {0, 6, 12, 18, 40, 46, 52, 58, 80, 86}, std::vector<float>(10, 6))},
      {offsets(span("abcdefghij", 0, 100), {0, 17, 19, 36, 38, 55, 57, 74, 76, 78}, std::vector<float>(10, 2))},
      {offsets(span("abc defghi", 0, 100), {0, 1, 2, 3, 4, 5, 6, 7, 8, 60}, std::vector<float>(10, 0.5f))},
      {with(span("abcdefghij", 0, 100), [](TextSpan& s) { s.char_widths = {6, 6, -6, 6, 6, 6, 6, 6, 6, 6}; })},
      {with(span("abcdefghij", 0, 100), [](TextSpan& s) { s.char_widths = {6, 6, 6, 6, 6, 6, -0.0f, 6, 6, 6}; })},
      {with(span("abcdefghij", 0, 100), [](TextSpan& s) { s.char_widths = {6, 6, 6, 6, 6, 6, 6, 6, 6, -6}; })},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    expect_same_table_words(cases[i], "case " + std::to_string(i));
  for (const auto& [third, texts] : std::vector<std::pair<float, std::vector<std::string>>>{
           {4, {"abcdef"}}, {20, {"abcd", "ef"}}}) {
    std::vector<std::string> got;
    for (const TextSpan& s : table_words_from_spans(std::vector<TextSpan>{pieces3(third)})) got.push_back(s.text);
    EXPECT_EQ(got, texts) << third;
  }
  // One-row spans of up to four characters from ASCII and other letters
  // (right-to-left among them) and spaces: every place a word can start,
  // end or be cut, beside a second span that may continue it.
  const char* const pieces[] = {"a", " ", "\t", "\xC2\xA0", "\xC3\xA9", "\xD8\xA8"};
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts)
      for (const char* p : pieces) longer.push_back(t + p);
    for (const std::string& t : longer) {
      expect_same_table_words({span(t.c_str(), 0, 100)}, "'" + t + "'");
      expect_same_table_words({span(t.c_str(), 0, 100), span("z", 24, 100)}, "'" + t + "' z");
      // Far to the left: joined only after right-to-left text.
      expect_same_table_words({span(t.c_str(), 0, 100), span("z", -70, 100)}, "z '" + t + "'");
    }
    texts = std::move(longer);
  }
  // Every page of the sample documents, in reading order.
  const std::filesystem::path dir = std::filesystem::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample documents";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    auto doc = PdfDocument::open(entry.path());
    if (!doc) continue;
    (void)(*doc)->authenticate("openpassword");
    for (std::uint64_t p = 0; p < (*doc)->page_count_or_zero(); ++p) {
      auto ordered = page_order(**doc, p, true);
      if (!ordered) continue;
      std::vector<TextSpan> spans;
      for (const OrderedSpan& o : *ordered) spans.push_back(o.span);
      expect_same_table_words(spans, entry.path().filename().string());
    }
  }
}

TEST(PageWordsJoin, LongSpanOfShortWordsKeepsNoSpareRoom) {
  // One cluster of 20,000 characters cut into 10,000 words: each word
  // holds its own characters only, never room for the rest of the cluster.
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "a ";
  const PageWords w = join({span(text.c_str(), 0, 100)});
  ASSERT_EQ(w.words.size(), 10000u);
  for (const Word& word : w.words) ASSERT_EQ(word.chars.capacity(), word.chars.size());
}

TEST(PageWordsJoin, ManySpansOnOneBaseline) {
  std::vector<TextSpan> spans;
  for (int i = 0; i < 100000; ++i) spans.push_back(span("w", static_cast<float>(i) * 0.5f, 100));
  const PageWords w = join(std::move(spans));
  EXPECT_FALSE(w.words.empty());
  EXPECT_EQ(w.words.size(), w.attached.size());
}

}  // namespace
}  // namespace pdf_kolim
