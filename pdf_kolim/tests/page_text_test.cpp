// The entries of text extraction: page spans (each step, then real pages
// through a driver) and page characters.
#include "pdf_kolim/extractors/page_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "layout/span_compare.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/warnings.h"
#include "pdf_kolim/extractors/link_patterns.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

TextSpan at(std::string text, float x, float y, float width = 30, float size = 10) {
  TextSpan s;
  s.text = std::move(text);
  s.bbox = {x, y, width, size};
  s.font_size = size;
  s.font_name = "F" + std::to_string(static_cast<int>(size * 10));
  return s;
}

std::vector<std::string> texts(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// --- The driver: a page through get_page, its content, an extractor.

struct PageRun {
  std::unique_ptr<PdfDocument> doc;
  PdfResult<std::vector<TextSpan>> spans = std::vector<TextSpan>{};
};

PdfResult<std::vector<TextSpan>> page_spans(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  auto content = doc.page_content_data(index);
  if (!content) return std::unexpected(std::move(content.error()));
  TextExtractor ex;
  ex.set_page_index(static_cast<std::uint32_t>(index));
  ex.set_document(&doc);
  if (const Object* r = page->dict() ? page->dict()->get("Resources") : nullptr) ex.set_resources(*r);
  if (auto fonts = doc.load_page_fonts(index, ex); !fonts) return std::unexpected(std::move(fonts.error()));
  return extract_page_spans(ex, *content);
}

PdfResult<std::vector<TextChar>> page_chars(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  auto content = doc.page_content_data(index);
  if (!content) return std::unexpected(std::move(content.error()));
  TextExtractor ex;
  ex.set_page_index(static_cast<std::uint32_t>(index));
  ex.set_document(&doc);
  if (const Object* r = page->dict() ? page->dict()->get("Resources") : nullptr) ex.set_resources(*r);
  if (auto fonts = doc.load_page_fonts(index, ex); !fonts) return std::unexpected(std::move(fonts.error()));
  if (auto r = extract_page_chars(ex, *content); !r) return std::unexpected(std::move(r.error()));
  return ex.take_chars();
}

std::unique_ptr<PdfDocument> open_fixture(std::string_view name) {
  auto doc = PdfDocument::open(kFixtures / name);
  if (!doc) return nullptr;
  return std::move(*doc);
}

std::string joined(const std::vector<TextSpan>& spans) {
  std::string all;
  for (const auto& s : spans) all += s.text + "|";
  return all;
}

// --- Steps on synthetic spans

TEST(PageSpans, TwoColumnsReadColumnByColumn) {
  std::vector<TextSpan> spans;
  for (int line = 0; line < 20; ++line) {
    const float y = 700.0f - 14.0f * static_cast<float>(line);
    spans.push_back(at("L" + std::to_string(line), 50, y, 240));
    spans.push_back(at("R" + std::to_string(line), 320, y, 240));
  }
  sort_spans_by_reading_order(spans);
  const auto t = texts(spans);
  ASSERT_EQ(t.size(), 40u);
  EXPECT_EQ(t[0], "L0");
  EXPECT_EQ(t[19], "L19");
  EXPECT_EQ(t[20], "R0");
  EXPECT_EQ(t[39], "R19");
  EXPECT_EQ(detect_span_columns(spans).size(), 2u);

  // A gutter of 10 points is no gutter: rows run across.
  std::vector<TextSpan> narrow{at("a", 50, 700, 240), at("b", 300, 700, 240), at("c", 50, 686, 240),
                               at("d", 300, 686, 240)};
  sort_spans_by_reading_order(narrow);
  EXPECT_EQ(texts(narrow), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(PageSpans, RowsRoundTheBaseline) {
  std::vector<TextSpan> same{at("right", 100, 700.4f), at("left", 50, 699.6f)};
  sort_spans_by_reading_order(same);
  EXPECT_EQ(texts(same), (std::vector<std::string>{"left", "right"}));
  std::vector<TextSpan> apart{at("right", 100, 700.4f), at("left", 50, 700.6f)};
  sort_spans_by_reading_order(apart);
  EXPECT_EQ(texts(apart), (std::vector<std::string>{"left", "right"}));
  std::vector<TextSpan> lower{at("left", 50, 700.4f), at("right", 100, 700.6f)};
  sort_spans_by_reading_order(lower);
  EXPECT_EQ(texts(lower), (std::vector<std::string>{"right", "left"}));
}

TEST(PageSpans, VerticalPagesUseTheVerticalOrder) {
  std::vector<TextSpan> spans;
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) {
      TextSpan s = at(std::to_string(col) + std::to_string(row), 100.0f + 40.0f * static_cast<float>(col),
                      700.0f - 12.0f * static_cast<float>(row), 10);
      s.wmode = 1;
      spans.push_back(s);
    }
  }
  const std::vector<TextSpan> expected = order_spans_in_groups(spans);
  sort_spans_by_reading_order(spans);
  EXPECT_EQ(texts(spans), texts(expected));
  EXPECT_EQ(texts(spans).front(), "20");  // the rightmost column first
}

TEST(PageSpans, SmallMarkMovesOntoItsLine) {
  // A size-6 mark 1 point after a size-10 word whose baseline is 3 lower.
  std::vector<TextSpan> spans{at("word", 100, 697, 30, 10), at("1", 131, 700, 4, 6)};
  align_small_span_baselines(spans);
  EXPECT_FLOAT_EQ(spans[1].bbox.y, 697);
  std::vector<TextSpan> nine{at("word", 100, 697, 30, 10), at("1", 131, 700, 4, 9)};
  align_small_span_baselines(nine);
  EXPECT_FLOAT_EQ(nine[1].bbox.y, 700);
  // Too far after the word (more than one of its sizes) stays put.
  std::vector<TextSpan> far{at("word", 100, 697, 30, 10), at("1", 141.5f, 700, 4, 6)};
  align_small_span_baselines(far);
  EXPECT_FLOAT_EQ(far[1].bbox.y, 700);
}

TEST(PageSpans, TextDrawnTwiceIsKeptOnce) {
  std::vector<TextSpan> stroked{at("word", 100, 700), at("word", 100.2f, 700.1f), at("other", 100, 650)};
  dedupe_stroke_fill_spans(stroked);
  EXPECT_EQ(texts(stroked), (std::vector<std::string>{"word", "other"}));

  // One letter escapes the first rule but not the second.
  std::vector<TextSpan> letters{at("a", 100, 700, 6), at("a", 100.5f, 700, 6)};
  dedupe_stroke_fill_spans(letters);
  EXPECT_EQ(letters.size(), 2u);
  dedupe_repeated_spans(letters);
  EXPECT_EQ(texts(letters), (std::vector<std::string>{"a"}));

  // A running header drawn again 1.5 points off is a content repeat.
  std::vector<TextSpan> header{at("Chapter One", 100, 750, 60), at("body", 100, 700), at("Chapter One", 103, 751.5f, 60)};
  platform::log::CaptureSink sink;
  dedupe_repeated_spans(header);
  EXPECT_EQ(texts(header), (std::vector<std::string>{"Chapter One", "body"}));
  EXPECT_TRUE(sink.contains("Deduplicated 1 spans (geometric: 0, content: 1) (3 -> 2 spans)"));
}

TEST(PageSpans, RightToLeftDrawOrderIsMarked) {
  std::vector<TextSpan> hebrew{at("\u05D0\u05D1", 200, 700), at(" ", 195, 700), at("\u05D2\u05D3", 150, 700)};
  mark_rtl_draw_order(hebrew);
  EXPECT_TRUE(hebrew[0].rtl_draw_logical);
  EXPECT_TRUE(hebrew[2].rtl_draw_logical);
  std::vector<TextSpan> mixed{at("\u05D0\u05D1", 200, 700), at("English", 150, 700)};
  mark_rtl_draw_order(mixed);
  EXPECT_FALSE(mixed[0].rtl_draw_logical);
  EXPECT_FALSE(mixed[1].rtl_draw_logical);
}

TEST(PageSpans, EmptyContentLogsOnlyTheCounts) {
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  TextExtractor ex;
  auto spans = extract_page_spans(ex, "");
  ASSERT_TRUE(spans);
  EXPECT_TRUE(spans->empty());
  EXPECT_EQ(sink.messages(),
            (std::vector<std::string>{"Before sort_spans_by_reading_order(): 0 spans total, 0 space-only, 0 offset_semantic=true"}));
}

TEST(PageSpans, ContentThroughTheEntry) {
  TextExtractor ex;
  const std::string content =
      "BT /F1 10 Tf 72 700 Td (Hello) Tj ET "
      "BT /F1 10 Tf 72 700 Td (Hello) Tj ET "  // drawn twice
      "BT /F1 10 Tf 72 680 Td [(Wor) -20 (ld)] TJ ET";
  auto spans = extract_page_spans(ex, content);
  ASSERT_TRUE(spans);
  EXPECT_EQ(texts(*spans), (std::vector<std::string>{"Hello", "World"}));
  EXPECT_TRUE(ex.spans().empty());
  for (const auto& s : *spans) EXPECT_FALSE(s.provenance);  // F1 is not in the font map
}

TEST(PageSpans, HostileLinesStayNearLinear) {
  // 100,000 spans on one baseline, sizes alternating 6 and 10.
  std::vector<TextSpan> line;
  for (int i = 0; i < 100000; ++i) {
    line.push_back(at(i % 2 ? "1" : "word", static_cast<float>(i) * 3, i % 2 ? 702.0f : 700.0f, 2.5f, i % 2 ? 6 : 10));
  }
  align_small_span_baselines(line);
  EXPECT_FLOAT_EQ(line[1].bbox.y, 700);
  // Coordinates at the ends of the float range neither overflow nor hang.
  std::vector<TextSpan> extreme{at("big", 3e38f, 3e38f, 3e38f, 10), at("1", 3e38f, 3e38f, 1, 6),
                                at("low", -3e38f, -3e38f, 1, 10), at("2", -3e38f, -3e38f, 1, 6)};
  align_small_span_baselines(extreme);
  sort_spans_by_reading_order(extreme);
  dedupe_stroke_fill_spans(extreme);
  dedupe_repeated_spans(extreme);
  EXPECT_EQ(extreme.size(), 4u);
  // One text 100,000 times inside one 16-point cell, each a little apart.
  std::vector<TextSpan> stack;
  for (int i = 0; i < 100000; ++i) stack.push_back(at("same", 100.0f + static_cast<float>(i % 1000) * 0.01f, 700, 10));
  dedupe_stroke_fill_spans(stack);
  EXPECT_FALSE(stack.empty());
  EXPECT_LT(stack.size(), 100000u);
}

// --- Word-boundary mode of TJ

std::optional<Object> parse_resources() {
  Dictionary fonts;
  fonts.set("F1", Object(ObjectRef(3, 0)));
  Dictionary resources;
  resources.set("Font", Object(std::move(fonts)));
  return Object(std::move(resources));
}

SharedFontInfo helvetica(PdfDocument*& keep) {
  static std::unique_ptr<PdfDocument> doc = [] {
    auto d = PdfDocument::from_bytes(std::string(
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> "
        "endobj\n3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\ntrailer << /Root 1 0 R >>\n"));
    return d ? std::move(*d) : nullptr;
  }();
  keep = doc.get();
  auto font = load_resource_fonts(*doc, *parse_resources());
  return font && !font->empty() ? font->front().second : nullptr;
}

TEST(WordMode, TjBecomesOneSpanPerWord) {
  PdfDocument* doc = nullptr;
  auto font = helvetica(doc);
  ASSERT_TRUE(font);
  auto words = [&](std::string_view content, bool mode) {
    TextExtractor ex;
    ex.add_font("F1", font);
    ex.set_word_boundary_mode(mode);
    EXPECT_TRUE(parse_and_dispatch_content(ex, content));
    ex.flush_span_buffer();
    return ex.take_spans();
  };
  // Off: the usual runs and space spans.
  EXPECT_EQ(texts(words("BT /F1 10 Tf 10 700 Td [(ab) -300 (cd)] TJ ET", false)),
            (std::vector<std::string>{"ab", " ", "cd"}));
  const auto on = words("BT /F1 10 Tf 10 700 Td [(ab) -300 (c\\256)] TJ ET", true);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].text, "ab");
  EXPECT_EQ(on[1].text, "cfi");  // the final ligature becomes its letters
  EXPECT_FLOAT_EQ(on[1].bbox.x, 10 + 11.12f + 3);
  EXPECT_NEAR(on[1].bbox.width, (font->glyph_width('c') + font->glyph_width(0xAE)) / 100.0f, 1e-4);
  EXPECT_TRUE(on[0].primary_detected);
  // Without a boundary the TJ is shown as usual.
  EXPECT_EQ(texts(words("BT /F1 10 Tf 10 700 Td [(ab) 10 (cd)] TJ ET", true)), (std::vector<std::string>{"abcd"}));
  // A ligature followed closely by its word stays one glyph.
  const auto inner = words("BT /F1 10 Tf 10 700 Td [(ab) -300 (\256x)] TJ ET", true);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_NE(inner[1].text, "fix");
  // A word in suppressed content still uses its sequence number.
  TextExtractor hidden;
  hidden.add_font("F1", font);
  hidden.set_word_boundary_mode(true);
  ASSERT_TRUE(parse_and_dispatch_content(
      hidden, "/PlacedPDF BMC BT /F1 10 Tf 10 700 Td [(ab) -300 (cd)] TJ ET EMC BT /F1 10 Tf (x) Tj ET"));
  hidden.flush_span_buffer();
  ASSERT_EQ(hidden.spans().size(), 1u);
  EXPECT_EQ(hidden.spans()[0].sequence, 2u);
}

TEST(LinkPatterns, Cases) {
  auto marks = [](std::u32string text) {
    std::vector<TjGlyph> glyphs(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) glyphs[i].code = text[i];
    detect_url_patterns(glyphs);
    std::string out;
    for (const auto& g : glyphs) out.push_back(g.in_link ? '^' : '.');
    return out;
  };
  EXPECT_EQ(marks(U"see jo.doe@ex.org now"), "....^^^^^^^^^^^^^....");
  EXPECT_EQ(marks(U"a@b"), "...");
  EXPECT_EQ(marks(U"@ab.c"), ".....");
  EXPECT_EQ(marks(U"x @ y."), "..^...");
  EXPECT_EQ(marks(U"HTTPS://a.b/c, next"), "^^^^^^^^^^^^^^.....");
  EXPECT_EQ(marks(U"go http://"), "...^^^^^^^");
  EXPECT_EQ(marks(U"a@b.cd"), "^^^^^^");
}

// --- Characters

TextChar ch(char32_t c, float x, float y, float glyph_width = 6) {
  TextChar t;
  t.ch = c;
  t.bbox = {x, y, glyph_width, 10};
  t.glyph_width = glyph_width;
  return t;
}

TEST(PageChars, OverlapDedupe) {
  struct Case {
    const char* name;
    std::vector<TextChar> chars;
    std::size_t kept;
  };
  const std::vector<Case> cases = {
      {"0.5 apart, width 6", {ch('a', 100, 700), ch('a', 100.5f, 700)}, 1},
      {"2.5 apart", {ch('a', 100, 700), ch('a', 102.5f, 700)}, 2},
      {"different characters at one place", {ch('a', 100, 700), ch('b', 100, 700)}, 2},
      {"no width: 2.0 stands in", {ch('a', 100, 700, 0), ch('a', 100.5f, 700, 0), ch('a', 101.5f, 700, 0)}, 2},
      {"three copies", {ch('a', 100, 700), ch('a', 100.2f, 700), ch('a', 100.4f, 700)}, 1},
      {"rows 701 and 700", {ch('a', 100, 700.6f), ch('a', 100, 700.4f)}, 2},
  };
  for (const Case& c : cases) {
    std::vector<TextChar> chars = c.chars;
    dedupe_overlapping_chars(chars);
    EXPECT_EQ(chars.size(), c.kept) << c.name;
  }
}

TEST(PageChars, SortedIntoRows) {
  TextExtractor ex;
  ASSERT_TRUE(extract_page_chars(ex, "BT /F1 10 Tf 100 699.6 Td (b) Tj -50 0.8 Td (a) Tj 0 20 Td (T) Tj ET"));
  std::u32string got;
  for (const auto& c : ex.chars()) got.push_back(c.ch);
  EXPECT_EQ(got, U"Tab");
}

// --- Real pages through the driver

// Repairs recorded while reading the documents stay with this test.
class PageSpansFixtures : public ::testing::Test {
 protected:
  void TearDown() override { (void)take_thread_warnings(); }
};

TEST_F(PageSpansFixtures, Table) {
  if (!fs::exists(kFixtures)) GTEST_SKIP() << "fixtures not present";
  {
    auto doc = open_fixture("001-trivial_minimal-document.pdf");
    ASSERT_TRUE(doc);
    auto spans = page_spans(*doc, 0);
    ASSERT_TRUE(spans);
    ASSERT_FALSE(spans->empty());
    const TextSpan& first = spans->front();
    EXPECT_EQ(first.text, "Lorem ipsum dolor sit amet, consetetur sadipscing elitr, sed diam nonumy eirmod")
        << joined(*spans);
    EXPECT_NEAR(first.bbox.x, 100.2f, 0.01f);
    EXPECT_NEAR(first.bbox.y, 746.742f, 0.01f);
    EXPECT_EQ(first.font_name, "KNEUFH+CMR10");
    EXPECT_NEAR(first.font_size, 10.9091f, 1e-3f);
    ASSERT_TRUE(first.provenance);
    EXPECT_EQ(text_provenance_name(*first.provenance), "to_unicode");
    EXPECT_EQ(spans->back().text, "1");
  }
  {
    auto doc = open_fixture("026-latex-multicolumn_multicolumn.pdf");
    ASSERT_TRUE(doc);
    auto spans = page_spans(*doc, 1);
    ASSERT_TRUE(spans);
    ASSERT_GE(spans->size(), 2u);
    EXPECT_EQ((*spans)[0].text, "lacus vel est. Curabitur consectetuer.") << joined(*spans);
    EXPECT_EQ((*spans)[1].text, "luctus et ultrices posuere cubilia Curae; Pellentesque");
  }
  {
    auto doc = open_fixture("015-arabic_habibi.pdf");
    ASSERT_TRUE(doc);
    auto spans = page_spans(*doc, 0);
    ASSERT_TRUE(spans);
    ASSERT_FALSE(spans->empty());
    EXPECT_EQ(spans->front().text, "\u062D\u064E\u0628\u064A\u0628\u064A habibi") << joined(*spans);
    EXPECT_EQ(spans->front().font_name, "XGBNKK+DejaVuSerif");
    ASSERT_TRUE(spans->front().provenance);
    EXPECT_EQ(text_provenance_name(*spans->front().provenance), "to_unicode");
  }
  {
    auto doc = open_fixture("011-google-doc-document_google-doc-document.pdf");
    ASSERT_TRUE(doc);
    auto spans = page_spans(*doc, 0);
    ASSERT_TRUE(spans);
    auto count = [&](std::string_view text) {
      return std::ranges::count_if(*spans, [&](const TextSpan& s) { return s.text == text; });
    };
    EXPECT_EQ(count("Example document"), 1) << joined(*spans);
    for (const char* flag : {"\U0001F1EE\U0001F1E9", "\U0001F1E9\U0001F1EA", "\U0001F1E6\U0001F1F9",
                             "\U0001F1FB\U0001F1E6"}) {
      EXPECT_EQ(count(flag), 1) << flag;
    }
  }
}

TEST_F(PageSpansFixtures, CharactersStartWithTheFirstWords) {
  auto doc = open_fixture("001-trivial_minimal-document.pdf");
  if (!doc) GTEST_SKIP() << "fixtures not present";
  auto chars = page_chars(*doc, 0);
  ASSERT_TRUE(chars);
  std::u32string first;
  for (std::size_t i = 0; i < 11 && i < chars->size(); ++i) first.push_back((*chars)[i].ch);
  EXPECT_EQ(first, U"Lorem ipsum");
}

// Every page of every fixture, and of mutated copies: spans and characters
// come back or fail with a PdfError, never a crash.
TEST_F(PageSpansFixtures, EveryPageAndMutatedCopies) {
  if (!fs::exists(kFixtures)) GTEST_SKIP() << "fixtures not present";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() == ".pdf" && fs::file_size(entry.path()) < 2'000'000) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::size_t pages = 0;
  auto run_all = [&](PdfDocument& doc) {
    const std::uint64_t n = std::min<std::uint64_t>(doc.page_count_or_zero(), 50);
    for (std::uint64_t i = 0; i < n; ++i) {
      (void)page_spans(doc, i);
      (void)page_chars(doc, i);
      ++pages;
    }
  };
  for (const auto& f : files) {
    auto doc = PdfDocument::open(f);
    if (doc) run_all(**doc);
  }
  std::mt19937 rng(27);
  for (int copy = 0; copy < 1000; ++copy) {
    const std::string& f = files[static_cast<std::size_t>(copy) % files.size()];
    std::ifstream in(f, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) continue;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        case 1: bytes.erase(at, std::min<std::size_t>(bytes.size() - at, 1 + rng() % 16)); break;
        default: bytes.insert(at, std::string(1 + rng() % 4, static_cast<char>(rng()))); break;
      }
      if (bytes.empty()) break;
    }
    auto doc = PdfDocument::from_bytes(std::move(bytes));
    if (doc) run_all(**doc);
  }
  EXPECT_GT(pages, 0u);
}

}  // namespace
}  // namespace pdf_kolim
