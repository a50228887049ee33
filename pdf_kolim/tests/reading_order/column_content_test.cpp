// The column content classifier over hand-made regions.
#include "layout/column_content.h"
#include "document/spans/index_selections.h"
#include "document/spans/span_text.h"
#include "layout/sorting/major_runs_sort.h"
#include "layout/sorting/radix_pass.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace pdf_kolim {
namespace {

TextSpan at(std::string text, float x, float y, float width) {
  TextSpan s;
  s.text = std::move(text);
  s.bbox = {x, y, width, 10};
  s.font_size = 10;
  return s;
}

RegionClass classify(const std::vector<TextSpan>& spans) {
  std::vector<std::size_t> all(spans.size());
  std::iota(all.begin(), all.end(), 0);
  return classify_page_regions(spans, all);
}

TEST(ColumnContent, Cases) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    RegionClass expected;
  };
  auto lines = [](int n, auto make) {
    std::vector<TextSpan> out;
    for (int i = 0; i < n; ++i) make(out, 700.0f - 14.0f * static_cast<float>(i), i);
    return out;
  };
  const std::string sentence = "a sentence of some length";
  const std::vector<Case> cases = {
      {"five spans", lines(5, [&](auto& o, float y, int) { o.push_back(at(sentence + sentence, 50, y, 300)); }),
       RegionClass::Undetermined},
      {"a narrow strip", lines(8, [&](auto& o, float y, int) { o.push_back(at(sentence, 50, y, 9)); }),
       RegionClass::Undetermined},
      {"numbered lines", lines(6, [&](auto& o, float y, int i) {
         o.push_back(at(std::to_string(i + 1) + ". " + sentence, 50, y, 150));
       }),
       RegionClass::List},
      {"one word per line", lines(8, [&](auto& o, float y, int) { o.push_back(at("word", 50, y, 30)); }),
       RegionClass::Sparse},
      {"three cells per row", lines(6, [&](auto& o, float y, int) {
         o.push_back(at("cellone", 50, y, 40));
         o.push_back(at("celltwo", 200, y, 40));
         o.push_back(at("cellthree", 350, y, 40));
       }),
       RegionClass::Tabular},
      // Lower cells come first in top-then-left order: the row's extents
      // must be put left to right before the gaps are measured.
      {"three cells per row, leftmost lowest", lines(6, [&](auto& o, float y, int) {
         o.push_back(at("cellone", 50, y + 2, 40));
         o.push_back(at("celltwo", 200, y + 1, 40));
         o.push_back(at("cellthree", 350, y, 40));
       }),
       RegionClass::Tabular},
      {"running text", lines(8, [&](auto& o, float y, int) { o.push_back(at(sentence + " " + sentence, 50, y, 240)); }),
       RegionClass::Prose},
  };
  for (const Case& c : cases) EXPECT_EQ(classify(c.spans), c.expected) << c.name;
}

TEST(ColumnContent, ListMarkers) {
  auto marked = [](const std::string& start) {
    std::vector<TextSpan> spans;
    for (int i = 0; i < 6; ++i) {
      spans.push_back(at(start + " a sentence of some length here", 50, 700.0f - 14.0f * static_cast<float>(i), 150));
    }
    return classify(spans);
  };
  EXPECT_NE(marked("1234."), RegionClass::List);
  EXPECT_EQ(marked("123)"), RegionClass::List);
  EXPECT_EQ(marked("(4"), RegionClass::List);
}

// Fewer than ten characters a line besides white space is sparse: texts
// whose white space or non-ASCII bytes fall either side of an eight-byte
// word edge, or in a text shorter than one word, count the same.
TEST(ColumnContent, CharactersCountedAcrossWordEdges) {
  const struct {
    const char* text;
    bool sparse;
  } cases[] = {
      {"abcdefghi", true},
      {"abcdefghij", false},
      {"abcdefgh  i", true},
      {"abcdefgh\t\n\vij", false},
      {"abcdefg\rhi", true},
      {"a\x01" "cdefgh\x7fj", false},
      {"abcdefgh\xc2\xa0ij", false},        // no-break space: white space
      {"abcdefgh\xc2\xa0i", true},
      {"abcdefg\xc3\xa9ij", false},         // a letter past the first word
      {"\xe3\x80\x80" "abcdefghi", true},  // ideographic space first
      {"abcde", true},
      {"abcdefghijklmnop q", false},
  };
  for (const auto& c : cases) {
    std::vector<TextSpan> spans;
    for (int i = 0; i < 6; ++i) spans.push_back(at(c.text, 50, 700.0f - 14.0f * static_cast<float>(i), 150));
    EXPECT_EQ(classify(spans) == RegionClass::Sparse, c.sparse) << c.text;
  }
}

// Rows listed top first with a falling major key come out as the stable
// sort puts them; a list that is not so is left as it was.
TEST(ColumnContent, FallingRowsTurnedAround) {
  using Row = std::vector<std::pair<unsigned, unsigned>>;  // (major, minor)
  const struct {
    Row list;
    bool turned;
  } cases[] = {
      {{{9, 1}, {7, 0}, {3, 5}}, true},
      {{{9, 1}, {9, 1}, {9, 4}, {5, 0}, {5, 2}, {2, 2}}, true},
      {{{4, 0}}, true},
      {{{9, 4}, {9, 1}, {5, 0}}, false},  // a row right to left
      {{{5, 0}, {9, 1}}, false},          // a rising major
      {{{9, 1}, {5, 0}, {9, 2}}, false},  // a major met again
  };
  for (const auto& c : cases) {
    std::vector<std::pair<unsigned, std::size_t>> records;  // (major * 100 + minor, listed at)
    for (const auto& [major, minor] : c.list) records.emplace_back(major * 100 + minor, records.size());
    auto sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto got = records;
    const bool turned = reverse_falling_major_runs(
        got, [](const auto& r) { return std::uint64_t{r.first / 100}; }, [](const auto& r) { return r.first; });
    EXPECT_EQ(turned, c.turned) << records.size();
    EXPECT_EQ(got, turned ? sorted : records) << records.size();
  }
}

// The radix sort by major key, then minor within a major, orders as the
// stable sort by both: majors that differ only in high bits, only in low
// bits, in one bit, in all 64, or not at all, with ties in both keys.
TEST(ColumnContent, MajorThenMinorRunsSortAsTheStableSort) {
  struct Record {
    std::uint64_t major;
    std::uint32_t minor;
    std::size_t listed;
    bool operator==(const Record&) const = default;
  };
  const struct {
    const char* name;
    std::uint64_t (*major_of)(std::uint64_t draw);
  } spreads[] = {
      {"high bits", [](std::uint64_t d) -> std::uint64_t { return (d % 9) << 52 | 0x5555; }},
      {"low bits", [](std::uint64_t d) -> std::uint64_t { return 0xABCD000000000000ull | (d % 3000); }},
      {"one bit", [](std::uint64_t d) -> std::uint64_t { return 0x1234ull | (d & 1) << 40; }},
      {"all bits", [](std::uint64_t d) -> std::uint64_t { return d * 0x9E3779B97F4A7C15ull; }},
      {"none", [](std::uint64_t) -> std::uint64_t { return 77; }},
  };
  std::mt19937_64 draw(5);
  for (const auto& spread : spreads) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{500}, kRadixSortFrom + 3}) {
      std::vector<Record> records;
      for (std::size_t i = 0; i < n; ++i)
        records.push_back({spread.major_of(draw()), static_cast<std::uint32_t>(draw() % 7), i});
      auto expected = records;
      std::stable_sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) {
        return a.major != b.major ? a.major < b.major : a.minor < b.minor;
      });
      sort_by_major_then_minor_runs(
          records, 64, [](const Record& r) { return r.major; }, [](const Record& r) { return r.minor; });
      EXPECT_EQ(records, expected) << spread.name << ", " << n << " records";
    }
  }
}

// Regions listed top first, each row left to right, are read without a
// sort: they come out as the same region shuffled, which is sorted. Rows
// close enough to share a line, markers and wide gaps make the classes
// depend on the order the lines take their members in.
TEST(ColumnContent, FallingListingsClassifiedAsSorted) {
  const char* const texts[] = {"1.", "(2", "word", "a longer run of words in a line", "x", "12)"};
  std::vector<RegionClass> seen;
  for (unsigned seed = 0; seed < 400; ++seed) {
    std::mt19937 draw(seed);
    std::vector<TextSpan> spans;
    const int rows = 6 + static_cast<int>(draw() % 12);
    float y = 700;
    for (int r = 0; r < rows; ++r) {
      // A step under the line tolerance now and then joins two rows.
      y -= draw() % 3 == 0 ? 3.0f : 14.0f;
      const int cells = 1 + static_cast<int>(draw() % 4);
      float x = 40.0f + 10.0f * static_cast<float>(draw() % 4);
      for (int c = 0; c < cells; ++c) {
        const float width = 10.0f + 20.0f * static_cast<float>(draw() % 8);
        spans.push_back(at(texts[draw() % std::size(texts)], x, y, width));
        x += width + (draw() % 3 == 0 ? 200.0f : 4.0f);
      }
    }
    const RegionClass listed = classify(spans);
    std::shuffle(spans.begin(), spans.end(), draw);
    ASSERT_EQ(classify(spans), listed) << "seed " << seed;
    seen.push_back(listed);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GE(std::unique(seen.begin(), seen.end()) - seen.begin(), 3);
}

// NaN boxes sort after every number, so where they stand in the region does
// not change the lines the classifier sees (a raw float comparison is no
// strict weak order once a NaN takes part, and left them where they fell).
TEST(ColumnContent, NanBoxesDoNotDependOnInputOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const char* const texts[] = {"x", "1. a b c d e f g h", "some words of a sentence here", "ab"};
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 draw(seed);
    std::vector<TextSpan> spans;
    const int n = 6 + static_cast<int>(draw() % 10);
    for (int i = 0; i < n; ++i) {
      float y = 700.0f - 14.0f * static_cast<float>(draw() % 8);
      float x = 7.0f * static_cast<float>(i) + 0.5f * static_cast<float>(draw() % 5);
      if (draw() % 4 == 0) {
        y = nan;
      } else if (i == 0) {
        x = nan;
      }
      spans.push_back(at(texts[draw() % 4], x, y, 10.0f * static_cast<float>(1 + draw() % 30)));
    }
    const RegionClass expected = classify(spans);
    for (int turn = 0; turn < 4; ++turn) {
      if (turn == 0) std::reverse(spans.begin(), spans.end());
      else std::rotate(spans.begin(), spans.begin() + 1 + static_cast<int>(draw() % static_cast<unsigned>(n - 1)), spans.end());
      ASSERT_EQ(classify(spans), expected) << "seed " << seed << " turn " << turn;
    }
  }
}

// A line of 10 characters that are not white space, on average, is no
// longer sparse: texts under eight bytes are counted from one word of their
// bytes, longer or other ones otherwise, and both must count alike.
TEST(ColumnContent, CharactersCountedAtEitherLength) {
  struct Case {
    const char* text;
    std::size_t chars;
  };
  const Case cases[] = {
      {"a", 1},        {"a b", 2},        {" \t", 0},        {"ab\ncd", 4},         {"abcdefg", 7},
      {"abc d\tef", 6}, {"\xC3\xA9", 1}, {"a\xC3\xA9 b", 3}, {"\xC3\xA9 abcdef", 7}, {"", 0},
  };
  for (const Case& c : cases) {
    for (const std::size_t line_chars : {std::size_t{9}, std::size_t{10}}) {
      std::vector<TextSpan> spans;
      for (int i = 0; i < 8; ++i) {
        const float y = 700.0f - 14.0f * static_cast<float>(i);
        spans.push_back(at(c.text, 50, y, 20));
        spans.push_back(at(std::string(line_chars - c.chars, 'x'), 80, y, 20));
      }
      EXPECT_EQ(classify(spans), line_chars < 10 ? RegionClass::Sparse : RegionClass::Undetermined)
          << c.text << " in lines of " << line_chars;
    }
  }
}

// Long regions take another sort: either side of where it starts, rows whose
// cells are listed out of order still come out as the same lines.
TEST(ColumnContent, ShuffledLongRegions) {
  const std::string half = "a sentence of some length";
  for (const std::size_t n : {kRadixSortFrom - 1, kRadixSortFrom}) {
    std::vector<TextSpan> table, prose;
    for (std::size_t i = 0; table.size() < n; ++i) {
      const float y = 700.0f - 14.0f * static_cast<float>(i);
      for (const float x : {50.0f, 200.0f, 350.0f}) table.push_back(at("cellvalue", x, y, 40));
      for (const float x : {50.0f, 175.0f}) prose.push_back(at(half, x, y, 120));
    }
    table.resize(n);
    prose.resize(n);
    std::mt19937 draw(static_cast<unsigned>(n));
    std::shuffle(table.begin(), table.end(), draw);
    std::shuffle(prose.begin(), prose.end(), draw);
    EXPECT_EQ(classify(table), RegionClass::Tabular) << n;
    EXPECT_EQ(classify(prose), RegionClass::Prose) << n;
  }
}

// The items at some positions of a list, read in place or taken by one
// walk into both sides at once, classify as the list of those items
// would: the sides of a split, with boxes centred on it (the right side's)
// and NaN edges (on neither left), sides under six items, falling and
// shuffled listings, and lists each side of the radix sort's start.
TEST(ColumnContent, MembersClassifiedInPlaceAsTheirOwnList) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each seed draws from two of these, so that every class turns up.
  const char* const texts[] = {"1.", "a few words of running text", "cellvalue", "x", "(2) item of a list"};
  const float split = 300.0f;
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::mt19937 draw(seed);
    const std::size_t n = seed % 50 == 0 ? kRadixSortFrom + draw() % 40 : 4 + draw() % 60;
    // Scattered boxes, or rows of two wide boxes (prose each side), or of
    // four narrow cells (tables each side).
    const unsigned layout = seed / 2 % 3;
    std::vector<RegionItem> items;
    for (std::size_t i = 0; i < n; ++i) {
      float y = 700.0f - 14.0f * static_cast<float>(i / (1 + draw() % 4));
      float x = 40.0f * static_cast<float>(draw() % 14);
      float width = 10.0f * static_cast<float>(1 + draw() % 20);
      if (layout == 1) {
        y = 700.0f - 14.0f * static_cast<float>(i / 2);
        x = i % 2 == 0 ? 20.0f : 320.0f;
        width = 250.0f;
      } else if (layout == 2) {
        y = 700.0f - 14.0f * static_cast<float>(i / 4);
        x = 150.0f * static_cast<float>(i % 4) + static_cast<float>(draw() % 3);
        width = 40.0f;
      }
      switch (draw() % 12) {
        case 0: x = split - width / 2.0f; break;  // centred on the split
        case 1: x = nan; break;
        case 2: width = nan; break;
        default: break;
      }
      const char* text = texts[(seed + (draw() % 2) * (1 + seed / 5 % 4)) % 5];
      items.push_back(region_item(at(layout == 1 && draw() % 8 != 0 ? texts[1] : text, x, y, width)));
    }
    if (seed % 3 == 1) std::reverse(items.begin(), items.end());
    if (seed % 3 == 2) std::shuffle(items.begin(), items.end(), draw);
    // Both sides taken in one walk, as the split takes them.
    RegionLines left_lines(items.size()), right_lines(items.size());
    {
      RegionLines::Writer to_left = left_lines.writer(), to_right = right_lines.writer();
      for (const RegionItem& item : items) {
        if (split > item.box.x + item.box.width / 2.0f) {
          to_left.add(item);
        } else {
          to_right.add(item);
        }
      }
      left_lines.take(to_left);
      right_lines.take(to_right);
    }
    for (const bool left : {true, false}) {
      std::vector<std::uint32_t> positions;
      std::vector<RegionItem> side;
      for (std::uint32_t p = 0; p < items.size(); ++p) {
        if ((split > items[p].box.x + items[p].box.width / 2.0f) != left) continue;
        positions.push_back(p);
        side.push_back(items[p]);
      }
      const RegionClass own = classify_region_items(side);
      EXPECT_EQ(classify_region_members(items, positions), own) << "seed " << seed << (left ? " left" : " right");
      RegionLines& walked = left ? left_lines : right_lines;
      EXPECT_EQ(walked.size(), side.size()) << "seed " << seed;
      EXPECT_EQ(walked.classify(), own) << "seed " << seed << (left ? " left, split walk" : " right, split walk");
    }
  }
}

// The y range of the items added, read off the ends of a listing in order
// or walked, against the least and greatest y taken item by item: listings
// rising, falling by rows, scattered, with NaN, zeros of both signs and
// none at all.
TEST(ColumnContent, YRangeOfTheItemsAdded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> xy;
  };
  const Case cases[] = {
      {"rising", {{10, 100}, {50, 100}, {10, 114}, {10, 128}, {60, 128}}},
      {"falling rows", {{10, 128}, {60, 128}, {10, 114}, {10, 100}, {50, 100}}},
      {"one row", {{10, 300}, {20, 300}, {30, 300}}},
      {"scattered", {{10, 114}, {50, 300}, {10, -20}, {70, 114}, {10, 40}}},
      {"row out of order", {{60, 128}, {10, 128}, {10, 114}}},
      {"NaN", {{10, 128}, {10, nan}, {10, 100}, {10, 140}}},
      {"zeros", {{10, -0.0f}, {20, 0.0f}, {10, 14}, {10, 0.0f}}},
      {"one", {{10, 7}}},
      {"one NaN", {{10, nan}}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      std::vector<std::pair<float, float>> xy = c.xy;
      if (reversed) std::reverse(xy.begin(), xy.end());
      RegionLines lines(xy.size());
      RegionLines::Writer writer = lines.writer();
      float low = std::numeric_limits<float>::infinity(), high = -low;
      for (const auto& [x, y] : xy) {
        writer.add(region_item(at("word", x, y, 20)));
        low = std::min(low, y);
        high = std::max(high, y);
      }
      lines.take(writer);
      const RegionLines::YRange range = lines.y_range();
      EXPECT_EQ(range.low, low) << c.name << (reversed ? " reversed" : "");
      EXPECT_EQ(range.high, high) << c.name << (reversed ? " reversed" : "");
    }
  }
}

// Each span's item against its text read a code point at a time: random
// texts of every length up to forty bytes (each side of the one-word and
// the sixteen-byte counts) and some of thousands, of ASCII letters, digits, marker punctuation, ASCII and other
// white space, letters of two and three bytes and stray bytes.
TEST(ColumnContent, ItemsAsTheirTextsReadOneCodePointAtATime) {
  // The first sixteen are ASCII (the last two just outside the control
  // white space).
  const std::string fragments[] = {
      "a", "Z", "7", "0", "[", "(", ".", ")", " ", "\t", "\n", "\v", "\f", "\r", "\x08", "\x0E",
      "\xC2\xA0", "\xC3\xA9", "\xE3\x80\x80", "\xE2\x80\x83", "\xFF", "\x80", "\x01", "\x7F",
  };
  const auto reference = [](const std::string& text) {
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < text.size();)
      chars += !platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos));
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool marker = text.size() >= 2 && (text[0] == '[' || text[0] == '(') && digit(text[1]);
    std::size_t digits = 0;
    while (digits < text.size() && digit(text[digits])) ++digits;
    marker =
        marker || (digits >= 1 && digits <= 3 && digits < text.size() && (text[digits] == '.' || text[digits] == ')'));
    return std::pair{chars, marker};
  };
  std::mt19937 rng(133);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Some texts run to thousands of bytes, past the counts a wide lane holds.
    const std::size_t length = round % 50 < 2 ? 4000 + rng() % 400 : rng() % 41;
    while (text.size() < length) text += fragments[rng() % (round % 4 == 0 ? std::size(fragments) : 16)];
    text.resize(length);
    const RegionItem item = region_item(at(text, 5, 6, 7));
    const auto [chars, marker] = reference(text);
    ASSERT_EQ(item.chars, chars) << round;
    ASSERT_EQ(item.marker, marker) << round;
    ASSERT_EQ(item.box.x, 5.0f);
    // The measuring walks take a short ASCII text's blank test and trimmed
    // length from its count.
    const TextFacts facts = text_facts(text);
    ASSERT_EQ(facts.short_ascii, text.size() < 8 && spans::is_ascii_text(text)) << round;
    if (facts.short_ascii) {
      ASSERT_EQ(facts.chars == 0, spans::is_blank_text(text)) << round;
      ASSERT_EQ(facts.chars >= 2, holds_more_than_one_trimmed_char(text)) << round;
    }
  }
  // White space filling every lane of thousands of bytes, which a count
  // kept a byte a lane would wrap.
  for (const char* white : {" ", "\t", "\r"}) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += white;
    EXPECT_EQ(region_item(at(text + "ab" + text, 5, 6, 7)).chars, 2u) << int{white[0]};
  }
}

}  // namespace
}  // namespace pdf_kolim
