// The text extractor over generated content and the real fixtures: runs,
// TJ spaces, ActualText, colour, marked content, hiding, right-to-left runs.
#include "pdf_kolim/extractors/text_extractor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>

#include "font_dict_builder.h"
#include "layout/sorting/run_merge_sort.h"
#include "pdf_kolim/bidi.h"
#include "pdf_kolim/cmyk_color.h"
#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/extractors/optional_content.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/placed_pdf.h"
#include "pdf_kolim/extractors/span_measurements.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/parser.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using testing::document_with;

// A failed parse is recorded as a test failure and a default Object is handed back, so the caller
// carries on. EXPECT is used because ASSERT can only leave a function that returns void.
Object parse(std::string_view text) {
  auto parsed = parse_pdf_object(text);
  EXPECT_TRUE(parsed);
  return parsed ? std::move(parsed->object) : Object();
}

// The dictionary is wrapped as object 10 of a throwaway document, which is destroyed when this
// returns, while the tests go on using the FontInfo moved out of it. A font that fails to load
// marks the test as failed and yields an empty FontInfo, so the pointer is not null in either
// case.
SharedFontInfo load_font(std::string dict) {
  auto doc = document_with({{10, std::move(dict)}});
  auto object = doc->load_object(ObjectRef(10, 0));
  auto font = load_font_from_dict(*object, *doc);
  EXPECT_TRUE(font);
  return std::make_shared<const FontInfo>(font ? std::move(*font) : FontInfo{});
}

// Loaded on the first call and shared by the tests after that. The dictionary gives no /Widths, so
// the expected widths in the tests are the standard Helvetica ones, such as 0.278 em for "f" and
// 0.222 em for "i".
const SharedFontInfo& helvetica() {
  static const SharedFontInfo font = load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return font;
}

// The last run can still sit in the extractor's buffer when the content ends, so it is flushed
// before the spans are taken. Taking also empties the list: tests that call this repeatedly on one
// extractor count only the spans of the latest content, while fonts and graphics state carry over.
std::vector<TextSpan> run(TextExtractor& ex, std::string_view content) {
  EXPECT_TRUE(parse_and_dispatch_content(ex, content));
  ex.flush_span_buffer();
  return ex.take_spans();
}

// Each call has its own extractor, so nothing carries over between calls. The content must select
// the font as /F1; any other name runs without a known font.
std::vector<TextSpan> run_helvetica(std::string_view content) {
  TextExtractor ex;
  ex.add_font("F1", helvetica());
  return run(ex, content);
}

std::vector<std::string> texts(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// Merging ascending runs gives the stable sort's order: few runs, many
// runs (the plain sort), ties between and inside runs; short runs, and long
// ones that interleave in stretches of one and of many entries.
TEST(RunMergeSort, MatchesStableSort) {
  std::mt19937 random(7);
  for (std::size_t runs : {1u, 2u, 3u, 7u, 64u, 65u, 300u}) {
    for (int round = 0; round < 40; ++round) {
      // Long runs now and then leap ahead, which leaves the others a
      // stretch of entries to fill.
      const bool long_runs = round % 2 != 0;
      std::vector<int> keys;
      for (std::size_t r = 0; r < runs; ++r) {
        // Each run starts at 0 to 4 and grows by 0 to 2 per entry, so it never falls and holds
        // many equal keys. Since every run begins near zero, the next one usually drops below the
        // end of the last and starts a new ascending stretch. A length of 0 is allowed and adds
        // nothing.
        int k = static_cast<int>(random() % 5);
        for (std::size_t n = random() % (long_runs ? 400 : 9); n-- > 0;) {
          const bool leap = long_runs && random() % 40 == 0;
          keys.push_back(k += static_cast<int>(random() % 3) + (leap ? 100 : 0));
        }
      }
      std::vector<std::size_t> order(keys.size()), expected(keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) order[i] = expected[i] = i;
      // Only the keys are compared, never the indices. Entries with equal keys are true ties, and
      // a sort that swapped them would show as a different index order even though the keys still
      // looked sorted.
      auto before = [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; };
      std::stable_sort(expected.begin(), expected.end(), before);
      stable_sort_by_runs(order, before);
      ASSERT_EQ(order, expected) << runs << " runs, round " << round;
      // Keys sorted in place, told how far they already stand in order.
      std::vector<std::pair<int, std::size_t>> keyed;
      for (std::size_t i = 0; i < keys.size(); ++i) keyed.emplace_back(keys[i], i);
      auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
      // The length of the leading stretch already in order, which is passed as the third argument.
      // Keys 1, 3, 2 give 2. The second half of each pair is its index before sorting, so
      // comparing it with the expected order also checks ties.
      const auto ascending = std::is_sorted_until(keyed.begin(), keyed.end(), by_key) - keyed.begin();
      stable_sort_by_runs(keyed, by_key, static_cast<std::size_t>(ascending));
      for (std::size_t i = 0; i < keyed.size(); ++i) ASSERT_EQ(keyed[i].second, expected[i]) << runs << " " << round;
    }
  }
}

// Spans of two columns read column by column, each top down, and those of
// one column top down, however the content draws them.
TEST(SpanReadingOrder, ColumnsTopDownWhateverTheDrawingOrder) {
  const std::map<std::string, std::pair<float, float>> places = {
      {"L1", {50, 700}}, {"L2", {50, 686}}, {"L3", {50, 672}},
      {"R1", {320, 700}}, {"R2", {320, 686}}, {"R3", {320, 672}}};
  // First the drawing order, then the reading order it must give. The alternating cases matter
  // most: L1 and R1 share a baseline, yet the whole left column has to come out before any span of
  // the right one.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"L1", "L2", "L3", "R1", "R2", "R3"}, {"L1", "L2", "L3", "R1", "R2", "R3"}},
      {{"R1", "R2", "R3", "L1", "L2", "L3"}, {"L1", "L2", "L3", "R1", "R2", "R3"}},
      {{"L1", "R1", "L2", "R2", "L3", "R3"}, {"L1", "L2", "L3", "R1", "R2", "R3"}},
      {{"R3", "L3", "R2", "L2", "R1", "L1"}, {"L1", "L2", "L3", "R1", "R2", "R3"}},
      {{"L1", "L2", "L3"}, {"L1", "L2", "L3"}},
      {{"L3", "L1", "L2"}, {"L1", "L2", "L3"}},
  };
  for (const auto& [drawn, read] : cases) {
    std::vector<TextSpan> spans;
    for (const std::string& label : drawn) {
      TextSpan& s = spans.emplace_back();
      s.text = label;
      // At 200 wide the left boxes cover x 50 to 250 and the right ones start at 320, which leaves
      // a clear gutter of 70 between the columns. Rows are 14 apart for boxes 10 high, so lines do
      // not overlap.
      s.bbox = {places.at(label).first, places.at(label).second, 200, 10};
      s.font_size = 10;
    }
    sort_spans_by_reading_order(spans);
    std::vector<std::string> got;
    for (const TextSpan& s : spans) got.push_back(s.text);
    EXPECT_EQ(got, read) << drawn.front() << " " << drawn.size();
  }
}

// The characters of a run: rows top down (a non-finite y last), then x
// (a non-finite x last), ties as drawn, then a repeat of the previous
// character within 0.3 of its width in one row dropped.
TEST(CharRun, SortedIntoRowsAndRepeatsDropped) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // The rule written out plainly as the reference: one stable sort, then one pass that compares
  // each character with the last one kept. Both production entry points are held against its
  // result.
  auto plain = [](std::vector<PlacedChar> chars) {
    // The flags stand beside the values so that a non-finite coordinate is not compared as a
    // number. The row 0 given for a non-finite y is only a filler; the comparator decides on the
    // flag before it looks at the row.
    auto key = [](const PlacedChar& c) {
      const bool fy = std::isfinite(c.bbox.y);
      return std::tuple(fy, fy ? text_row(c.bbox.y) : 0, std::isfinite(c.bbox.x), c.bbox.x);
    };
    std::stable_sort(chars.begin(), chars.end(), [&](const PlacedChar& a, const PlacedChar& b) {
      const auto [ay, ar, ax, axv] = key(a);
      const auto [by, br, bx, bxv] = key(b);
      if (ay != by) return ay;
      // Two characters without a finite y count as equal whatever their x, so they keep the order
      // in which they were drawn.
      if (!ay) return false;
      // The larger row comes first because y grows up the page. Rows are rounded baselines, so
      // 700.4 and 699.6 both fall in row 700 and are then ordered by x alone.
      if (ar != br) return ar > br;
      if (ax != bx) return ax;
      // Reached with equal flags, so the values are compared only when both are finite. Letting a
      // NaN into the comparison would make it equal to everything, which is no valid ordering for
      // a sort.
      return ax && axv < bxv;
    });
    std::vector<PlacedChar> kept;
    for (const PlacedChar& c : chars) {
      if (!kept.empty()) {
        const PlacedChar& p = kept.back();
        // The tolerance is 0.3 of the glyph width, or of the box width if that is not set, or of 2
        // as a last resort, and at most 2. Characters here are 5 wide, which gives 1.5: after one
        // kept at x 10, the same letter at 10.5 is dropped and at 12 it stays. A non-finite x
        // gives an infinite or NaN difference, so it never counts as a repeat.
        const float w = c.glyph_width > 0 ? c.glyph_width : (c.bbox.width > 0 ? c.bbox.width : 2.0f);
        if (text_row(c.bbox.y) == text_row(p.bbox.y) && c.ch == p.ch &&
            std::fabs(c.bbox.x - p.bbox.x) < std::min(w * 0.3f, 2.0f))
          continue;
      }
      kept.push_back(c);
    }
    return kept;
  };
  auto placed = [](char32_t ch, float x, float y) { return PlacedChar{ch, Rect{x, y, 5, 10}, {x, y}, 5}; };
  // Runs one list through both ways of finishing a run, in two separate extractors because each
  // reorders its own list. An ASSERT in here leaves only the lambda, so a wrong size stops the
  // indexing below but not the later rounds.
  auto expect_plain = [&](const std::vector<PlacedChar>& chars, int round) {
    TextExtractor ex;
    ex.mutable_placed_chars() = chars;
    finish_char_run(ex);
    const std::vector<PlacedChar> expected = plain(chars);
    // The stretches the list keeps where it stands hold the same.
    TextExtractor in_place;
    in_place.mutable_placed_chars() = chars;
    std::vector<PlacedChar> stretched;
    // Each stretch is a half-open range of indices into the extractor's own list. Joined in the
    // order returned, the ranges must read exactly like the list that finish_char_run leaves
    // behind.
    for (const CharStretch& s : finish_char_run_in_stretches(in_place))
      stretched.insert(stretched.end(), in_place.mutable_placed_chars().begin() + static_cast<std::ptrdiff_t>(s.begin),
                       in_place.mutable_placed_chars().begin() + static_cast<std::ptrdiff_t>(s.end));
    for (const std::vector<PlacedChar>* list : {&ex.mutable_placed_chars(), &stretched}) {
      const std::vector<PlacedChar>& got = *list;
      ASSERT_EQ(got.size(), expected.size()) << round;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].ch, expected[i].ch) << round << " " << i;
        // Bit patterns, so that NaN places compare.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i].bbox.x), std::bit_cast<std::uint32_t>(expected[i].bbox.x))
            << round << " " << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i].bbox.y), std::bit_cast<std::uint32_t>(expected[i].bbox.y))
            << round << " " << i;
      }
    }
  };
  std::mt19937 random(11);
  // The first three values share row 700. The 0.2 rounds to row 0, the filler row that the
  // reference gives non-finite values, so it checks that a real row 0 still sorts ahead of them.
  const float ys[] = {700, 700.4f, 699.6f, 686, 672, 0.2f, inf, -inf, nan};
  const float xs[] = {10, 10.5f, 12, 30, inf, nan};
  for (int round = 0; round < 300; ++round) {
    std::vector<PlacedChar> chars;
    // Lines drawn in order, then some drawn again or out of order.
    for (std::size_t n = random() % 24; n-- > 0;)
      chars.push_back(placed(U'a' + random() % 2, xs[random() % std::size(xs)], ys[random() % std::size(ys)]));
    if (round % 3 == 0)
      std::stable_sort(chars.begin(), chars.end(), [](const PlacedChar& a, const PlacedChar& b) {
        return a.bbox.y > b.bbox.y;
      });
    expect_plain(chars, round);
  }
  // Strings along rows, x never falling within one, drawn in any order:
  // strings of one row apart, touching at one x either way round, or
  // overlapping; a repeat inside a string or across two; rows of two ys.
  const float rows[] = {700, 700.4f, 686, 672};
  const float starts[] = {10, 30, 45, 50, 52};
  for (int round = 0; round < 300; ++round) {
    std::vector<PlacedChar> chars;
    for (std::size_t strings = 1 + random() % 6; strings-- > 0;) {
      const float y = rows[random() % std::size(rows)];
      float x = starts[random() % std::size(starts)];
      // A step of 0 puts the next character on the same x, where an equal letter is a repeat; a
      // step of 5 puts it exactly at the end of the one before. A string from 30 reaches 50 after
      // four full steps, where another string may begin, while one from 52 starts inside that
      // character.
      for (std::size_t n = 1 + random() % 8; n-- > 0; x += 5.0f * static_cast<float>(random() % 2))
        chars.push_back(placed(U'a' + random() % 2, x, y));
    }
    // The offset of 1000 lets the number in a failure message tell these rounds from those of the
    // first generator.
    expect_plain(chars, 1000 + round);
  }
}

// Random pages of crowded, repeated and differently sized words: the
// indexed page passes against plain scans over every pair.
std::vector<TextSpan> crowded_page(std::mt19937& random, std::size_t n) {
  // Texts of every hashing length class (up to 3, 4 to 7, 8 to 16 bytes
  // and longer), in capitals and not.
  static const char* const kTexts[] = {"ab",       "AB",       "Ab",       "word",
                                       "WORD",     " word ",   "x",        "1",
                                       "mid",      "Heading1", "HEADING1", "Repeated Heading",
                                       "REPEATED HEADING", "a repeated heading", "A Repeated Heading"};
  std::vector<TextSpan> spans(n);
  for (TextSpan& s : spans) {
    // One in eight of a hundred rarer texts, so the tables grow.
    s.text = random() % 8 ? std::string(kTexts[random() % std::size(kTexts)]) : "t" + std::to_string(random() % 100);
    // About four spans in five are 10 high and the rest 6 to 25. The spread gives the baseline
    // alignment larger and smaller neighbours to work on, while the equal sizes let boxes overlap
    // closely enough for the dedupe.
    const float size = static_cast<float>((random() % 5 == 0) ? 6 + random() % 20 : 10);
    s.font_size = size;
    // Now and then a wide, empty or backward box.
    static const float kOddWidths[] = {40, 31.5f, 0, -4};
    const float width = random() % 10 == 0 ? kOddWidths[random() % 4] : static_cast<float>(10 + random() % 3);
    // Corners lie on a grid of 5 with offsets of 0, 0.5 or 1, so x stays within 0 to 56 and y
    // within 0 to 36. Up to a few hundred boxes share that small area, which makes overlaps and
    // close repeats of one text common.
    s.bbox = {static_cast<float>(random() % 12) * 5 + static_cast<float>(random() % 3) / 2,
              static_cast<float>(random() % 8) * 5 + static_cast<float>(random() % 3) / 2, width, size};
  }
  return spans;
}

// Reference for dedupe_stroke_fill_spans: compares each span with every span kept so far instead
// of looking it up in an index. The first of several overlapping copies survives, with its own
// spelling and box.
std::vector<TextSpan> plain_stroke_fill_dedupe(std::vector<TextSpan> spans) {
  struct Seen {
    std::string key;
    std::int32_t x, y;
    Rect box;
  };
  auto lowered = [](std::string_view t) {
    // Lowers only A to Z and leaves other bytes alone, so multi-byte UTF-8 characters pass through
    // unchanged.
    std::string out(t);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  };
  auto trimmed = [](const std::string& t) {
    // Only the space character is trimmed. A text of nothing but spaces has no first other
    // character and becomes an empty key, which the length check below then lets through.
    const auto a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  std::vector<Seen> seen;
  std::vector<TextSpan> out;
  for (TextSpan& s : spans) {
    const std::string key = lowered(trimmed(s.text));
    const Rect& b = s.bbox;
    // Cells of 16 units, taken from the middle of the box. Rounding down keeps the grid even
    // across zero: a middle at -3 falls in cell -1, not in cell 0 with the positive ones. Spans
    // are compared only when their cells are at most one apart in both directions.
    const auto cx = static_cast<std::int32_t>(std::floor((b.x + b.width / 2) / 16.0f));
    const auto cy = static_cast<std::int32_t>(std::floor((b.y + b.height / 2) / 16.0f));
    bool keep = true;
    // Keys shorter than two bytes, such as "x" or "1", are neither checked nor remembered, so
    // single characters always stay.
    if (key.size() >= 2) {
      for (const Seen& o : seen) {
        if (o.key != key || std::abs(o.x - cx) > 1 || std::abs(o.y - cy) > 1) continue;
        const Rect& r = o.box;
        const float w = std::min(r.x + r.width, b.x + b.width) - std::max(r.x, b.x);
        const float h = std::min(r.y + r.height, b.y + b.height) - std::max(r.y, b.y);
        const float inter = w > 0 && h > 0 ? w * h : 0.0f;
        const float uni = r.width * r.height + b.width * b.height - inter;
        // Overlap divided by the joint area. Two 10 by 10 boxes one unit apart share 90 of 110,
        // about 0.82, and the later one goes; two units apart they share 80 of 120, about 0.67,
        // and both stay. The check on uni comes first because empty boxes would lead to a division
        // by zero.
        if (uni > 0 && inter / uni >= 0.7f) keep = false;
      }
      // Only kept spans are remembered, so a dropped copy cannot cause the next one to be dropped.
      // In a row of slowly shifting copies, one that has moved far enough from the kept span
      // stays.
      if (keep) seen.push_back({key, cx, cy, b});
    }
    if (keep) out.push_back(std::move(s));
  }
  return out;
}

// Reference for align_small_span_baselines: a small span sitting slightly above a clearly larger
// one that ends near its left edge takes that span's baseline. For size 6 at x 52, y 103, beside
// size 10 ending at x 50, y 100, the rise of 3 is within 5 and the gap of 2 lies between -2.5 and
// 10, so its y becomes 100.
std::vector<TextSpan> plain_baseline_alignment(std::vector<TextSpan> spans) {
  float largest = 0;
  for (const TextSpan& s : spans) largest = std::max(largest, s.font_size);
  std::vector<float> y(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& r = spans[i];
    y[i] = r.bbox.y;
    // No span can be larger by the factor of 1.15 if even the largest is not, so the inner search
    // is skipped. Written as a negated comparison, the test also turns away a NaN size.
    if (!(largest > 1.15f * r.font_size)) continue;
    std::optional<std::size_t> best;
    for (std::size_t j = 0; j < spans.size(); ++j) {
      const TextSpan& c = spans[j];
      if (j == i || !(c.font_size > 1.15f * r.font_size)) continue;
      const float dy = r.bbox.y - c.bbox.y;
      if (!(dy >= 0 && dy <= 0.5f * c.font_size && dy <= 0.5f * largest)) continue;
      const float gap = r.bbox.x - (c.bbox.x + c.bbox.width);
      if (!(gap >= -0.25f * c.font_size && gap <= c.font_size)) continue;
      // The candidate with the smallest rise wins. On an equal rise the earlier span stays, since
      // j only grows, so the outcome depends on the order of the list.
      if (!best || dy < r.bbox.y - spans[*best].bbox.y || (dy == r.bbox.y - spans[*best].bbox.y && j < *best)) best = j;
    }
    if (best) y[i] = spans[*best].bbox.y;
  }
  // Baselines are written back only after every span has been decided. Changing them on the way
  // would let a moved span act as a shifted neighbour for the spans after it.
  for (std::size_t i = 0; i < spans.size(); ++i) spans[i].bbox.y = y[i];
  return spans;
}

// The repeated-span check written out: a span goes when it repeats the
// last kept span on its row within the tolerance, or lies within 2 (y) and
// the tolerance (x) of one of the first 32 kept spans of its text.
std::vector<TextSpan> plain_repeated_dedupe(std::vector<TextSpan> spans) {
  std::vector<TextSpan> out;
  for (TextSpan& s : spans) {
    // Counts characters by their UTF-8 lead bytes, and takes at least 1 so that an empty text does
    // not divide by zero.
    const float n = static_cast<float>(std::max<std::size_t>(platform::utf8::lead_byte_count(s.text), 1));
    // The tolerance is 0.3 of the average character width, at most 2. "word" at width 10 gives 2.5
    // per character and so 0.75. The floor of 0.1 keeps it positive for empty or backward boxes.
    const float tol = std::min(std::max(s.bbox.width / n, 0.1f) * 0.3f, 2.0f);
    const float tol2 = s.text.size() > 4 ? 5.0f : tol;
    bool drop = !out.empty() && text_row(out.back().bbox.y) == text_row(s.bbox.y) &&
                std::fabs(s.bbox.x - out.back().bbox.x) < tol && out.back().text == s.text;
    // The counter moves only on kept spans with the same text, because the earlier conditions cut
    // the expression short. Once 32 of them have been looked at, later ones no longer count,
    // however close they lie.
    std::size_t same = 0;
    for (const TextSpan& o : out) {
      if (drop || o.text != s.text || same++ >= 32) continue;
      drop = std::fabs(s.bbox.y - o.bbox.y) < 2.0f && std::fabs(s.bbox.x - o.bbox.x) < tol2;
    }
    if (!drop) out.push_back(std::move(s));
  }
  return out;
}

TEST(PageSpanPasses, IndexedDedupeAndAlignmentMatchPlainScans) {
  std::mt19937 random(11);
  auto boxes = [](const std::vector<TextSpan>& spans) {
    std::vector<std::tuple<std::string, float, float, float, float>> out;
    for (const TextSpan& s : spans) out.emplace_back(s.text, s.bbox.x, s.bbox.y, s.bbox.width, s.bbox.height);
    return out;
  };
  std::size_t dropped = 0, moved = 0, repeats = 0;
  for (int round = 0; round < 200; ++round) {
    // Pages hold 2 to 61 spans, and on every fourth round up to 401. Each pass below works on a
    // fresh copy of the same page, so no pass sees what another removed or moved.
    auto page = crowded_page(random, 2 + random() % (round % 4 ? 60 : 400));
    auto fast = page;
    dedupe_stroke_fill_spans(fast);
    ASSERT_EQ(boxes(fast), boxes(plain_stroke_fill_dedupe(page))) << "round " << round;
    dropped += page.size() - fast.size();
    fast = page;
    dedupe_repeated_spans(fast);
    ASSERT_EQ(boxes(fast), boxes(plain_repeated_dedupe(page))) << "round " << round;
    repeats += page.size() - fast.size();
    fast = page;
    dedupe_spans(fast);
    // The combined pass must equal the two single ones in this order: overlapping copies go first,
    // and the repeat check then runs on what is left. The other order could keep a different copy.
    ASSERT_EQ(boxes(fast), boxes(plain_repeated_dedupe(plain_stroke_fill_dedupe(page)))) << "round " << round;
    fast = page;
    align_small_span_baselines(fast);
    const auto plain = plain_baseline_alignment(page);
    ASSERT_EQ(boxes(fast), boxes(plain)) << "round " << round;
    for (std::size_t i = 0; i < page.size(); ++i) moved += page[i].bbox.y != plain[i].bbox.y;
  }
  // Guards against an empty success. If the random pages stopped producing copies or raised small
  // spans, all the comparisons above would still pass without testing anything.
  EXPECT_GT(dropped, 100u);
  EXPECT_GT(moved, 20u);
  EXPECT_GT(repeats, 100u);
}

// The row-bucketed grid of the alignment against its sorted-list search:
// one far span that moves nothing (the largest size, above every other
// baseline) widens the rows past the bucket bound, and the other spans must
// come out as without it. Pages at sane, spread, negative and far
// coordinates, with non-finite and odd sizes among them; finite pages also
// against the plain scan.
TEST(PageSpanPasses, BaselineAlignmentRowsMatchTheSortedListSearch) {
  // Each span lands in one of `blocks` blocks, `step` between them (x and y), so
  // spans keep neighbours within a block while the page spreads.
  struct Layout {
    const char* name;
    float x_step, y_step, y_origin;
    std::uint32_t blocks;
    bool hostile;
  };
  const Layout layouts[] = {
      {"crowded", 0, 0, 0, 1, false},         {"spread", 300, 500, 0, 4, false},
      {"negative", 200, 350, -4000, 6, false}, {"tall column", 0, 900, 0, 12, false},
      {"hostile", 80, 80, 0, 3, true},         {"distant", 100, 100, 3e6f, 3, false},
      {"far", 100, 100, 3e9f, 3, false},
  };
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 3e38f, -3e38f, 0.0f, -7.0f};
  const float odd_sizes[] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, -7.0f, 1e-30f};
  std::mt19937 random(29);
  for (const Layout& layout : layouts) {
    std::size_t moved = 0;
    for (int round = 0; round < 120; ++round) {
      auto page = crowded_page(random, 2 + random() % (round % 4 ? 60 : 300));
      for (TextSpan& s : page) {
        const auto block = static_cast<float>(random() % layout.blocks);
        s.bbox.x += layout.x_step * block;
        s.bbox.y += layout.y_origin + layout.y_step * block;
        if (layout.hostile && random() % 6 == 0) {
          // Picks x, y or width with equal chance: one draw in three takes x, and the remaining
          // two thirds are halved between y and width.
          float& field = random() % 3 == 0 ? s.bbox.x : random() % 2 ? s.bbox.y : s.bbox.width;
          field = odd[random() % std::size(odd)];
        }
        // Sizes stay finite and small: a huge largest size would make the
        // far span a candidate.
        if (layout.hostile && random() % 15 == 0) s.font_size = odd_sizes[random() % std::size(odd_sizes)];
      }
      auto rows = page;
      align_small_span_baselines(rows);
      float largest = 0;
      // The comparison is false for a NaN size, so such a size is passed over and cannot become
      // the largest.
      for (const TextSpan& s : page)
        if (s.font_size > largest) largest = s.font_size;
      auto listed = page;
      TextSpan far;
      far.text = "far";
      far.font_size = largest;
      // At 1e12 this span is nowhere near any other, so it can neither move nor serve as a
      // neighbour. Its size equals the largest and therefore leaves every limit derived from that
      // size as it was.
      far.bbox = {1e12f, 1e12f, 10, largest};
      listed.push_back(far);
      align_small_span_baselines(listed);
      ASSERT_EQ(listed.back().bbox.y, far.bbox.y) << layout.name << " round " << round;
      for (std::size_t i = 0; i < page.size(); ++i) {
        const float a = rows[i].bbox.y, b = listed[i].bbox.y;
        // A NaN baseline is unequal to itself, so two NaN results are accepted as the same
        // explicitly.
        ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << layout.name << " round " << round << " span " << i;
        moved += a != page[i].bbox.y && !std::isnan(a);
      }
      // Only the finite layouts at moderate coordinates are held against the plain scan; the
      // others are compared between the two searches alone. At 3e6 neighbouring floats are 0.25
      // apart, and at 3e9 they are 256 apart.
      if (!layout.hostile && layout.y_origin > -1e6f && layout.y_origin < 1e6f) {
        const auto plain = plain_baseline_alignment(page);
        for (std::size_t i = 0; i < page.size(); ++i)
          ASSERT_EQ(rows[i].bbox.y, plain[i].bbox.y) << layout.name << " round " << round << " span " << i;
      }
    }
    // Past 2^24 a float baseline has no room to move by a fraction.
    if (std::fabs(layout.y_origin) < 1e7f) {
      EXPECT_GT(moved, 0u) << layout.name;
    }
  }
}

TEST(PageSpanPasses, TextRowRoundsAsTheLibraryDoes) {
  // Halves must round away from zero, in both directions. The value just below 0.5 catches
  // rounding done by adding 0.5 and cutting off, because in float that sum becomes 1. Around
  // 8388608, which is 2^23, floats stop having fractions.
  std::vector<float> values{0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, 0.49999997f, -0.49999997f,
                            8388607.5f, -8388607.5f, 8388608.0f, 16777217.0f, 3e9f, -3e9f,
                            std::nextafter(0.5f, 0.0f), std::nextafter(-2.5f, 0.0f)};
  std::mt19937 random(5);
  // Random bit patterns reach the whole range of floats, including tiny, huge and infinite ones,
  // rather than only everyday coordinates.
  for (int i = 0; i < 100000; ++i) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  for (float v : values) {
    if (std::isnan(v)) continue;
    const double r = std::round(static_cast<double>(v));
    // A value outside the 32-bit range has no defined conversion, so the expectation is clamped:
    // 3e9 gives INT32_MAX and -3e9 gives INT32_MIN. NaN has no place on either side and is skipped
    // above.
    const std::int32_t expected = r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : static_cast<std::int32_t>(r);
    ASSERT_EQ(text_row(v), expected) << v;
  }
}

TEST(TextExtractor, TjMakesOneSpanWithHelveticaMetrics) {
  auto spans = run_helvetica("/F1 12 Tf 72 720 Td (Hello) Tj");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].text, "Hello");
  EXPECT_FLOAT_EQ(spans[0].bbox.x, 72);
  EXPECT_FLOAT_EQ(spans[0].bbox.y, 720);
  // The Helvetica widths of H, e, l, l and o add up to 0.722 + 0.556 + 0.222 + 0.222 + 0.556 =
  // 2.278 em, which at size 12 is 27.336.
  EXPECT_NEAR(spans[0].bbox.width, 27.336, 1e-3);
  EXPECT_FLOAT_EQ(spans[0].bbox.height, 12);
  EXPECT_EQ(spans[0].font_name, "F1");
  EXPECT_EQ(spans[0].font_weight, FontWeight::Normal);
  EXPECT_EQ(spans[0].sequence, 0u);
  EXPECT_EQ(spans[0].mcid_scope, McidScope{McidScope::Page{0}});
}

// One-byte codes of a simple font become UTF-8 text, one width each: ASCII,
// Latin-1 and a character past it, shown once and again (when the font's
// table already knows them).
TEST(TextExtractor, SimpleFontCodesBecomeUtf8Text) {
  TextExtractor ex;
  ex.add_font("W", load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  for (int round = 0; round < 2; ++round) {
    const auto spans = run(ex, "/W 10 Tf 72 720 Td (A\xE9\x80z) Tj");
    ASSERT_EQ(spans.size(), 1u) << round;
    // In WinAnsi 0xE9 is é, two bytes in UTF-8, and 0x80 is the euro sign, three bytes. The text
    // is therefore 7 bytes long but has only 4 widths, one for each code.
    EXPECT_EQ(spans[0].text, "A\xC3\xA9\xE2\x82\xACz") << round;
    EXPECT_EQ(spans[0].char_widths.size(), 4u) << round;
  }
}

// ASCII text of a simple font goes to the run in blocks: strings around the
// block size with a two-byte character at every position keep their order.
TEST(TextExtractor, SimpleFontTextKeepsItsOrderAcrossBlocks) {
  TextExtractor ex;
  ex.add_font("W", load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  for (std::size_t n : {1u, 63u, 64u, 65u, 128u, 129u}) {
    std::string ascii;
    for (std::size_t i = 0; i < n; ++i) ascii.push_back(static_cast<char>('a' + i % 26));
    for (std::size_t at = 0; at <= n; ++at) {
      const std::string shown = ascii.substr(0, at) + "\xE9" + ascii.substr(at);
      const auto spans = run(ex, "/W 10 Tf 72 720 Td (" + shown + ") Tj");
      ASSERT_EQ(spans.size(), 1u) << n << " " << at;
      EXPECT_EQ(spans[0].text, ascii.substr(0, at) + "\xC3\xA9" + ascii.substr(at)) << n << " " << at;
      // Widths count characters, not bytes: with n = 63 the text has 65 bytes and 64 widths.
      EXPECT_EQ(spans[0].char_widths.size(), n + 1) << n << " " << at;
    }
    const auto plain = run(ex, "/W 10 Tf 72 720 Td (" + ascii + ") Tj");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, ascii);
  }
}

// Two-byte codes a font's cache already decoded give the text and widths
// of a first decoding, also in strings that mix them with new codes or end
// in a lone byte.
TEST(TextExtractor, CachedTwoByteCodesReadAsFreshOnes) {
  auto doc = document_with(
      {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H /DescendantFonts [11 0 R] "
            "/ToUnicode 12 0 R >>"},
       {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /T /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /DW 500 /W [65 [610 620 630 640]] >>"},
       {12, "", testing::to_unicode_cmap("<0000> <FFFF>", "<0041> <0041>\n<0042> <0042>\n<0043> <0043>\n<0044> <0044>")}});
  ASSERT_TRUE(doc);
  auto object = doc->load_object(ObjectRef(10, 0));
  ASSERT_TRUE(object);
  auto loaded = load_font_from_dict(*object, *doc);
  ASSERT_TRUE(loaded);
  const auto font = std::make_shared<const FontInfo>(std::move(*loaded));
  const std::vector<std::string> strings = {"<00410042>", "<0042004300440041>", "<0043004400>", "<00440041>",
                                            "<0041>"};
  // Every call makes a new extractor but passes the same font object. State of the extractor
  // starts afresh, while anything the font remembers about decoded codes stays from call to call.
  auto show = [&](const std::string& ops) {
    TextExtractor ex;
    ex.add_font("F1", font);
    return run(ex, "BT /F1 10 Tf 72 700 Td " + ops + " ET");
  };
  std::string all, text;
  std::vector<float> widths;
  for (const std::string& s : strings) {
    all += s + " Tj ";
    const auto alone = show(s + " Tj");
    ASSERT_EQ(alone.size(), 1u) << s;
    text += alone[0].text;
    widths.insert(widths.end(), alone[0].char_widths.begin(), alone[0].char_widths.end());
  }
  const auto together = show(all);
  ASSERT_EQ(together.size(), 1u);
  // The whole codes of the first three strings give AB, BCDA and CD. Whatever the lone trailing
  // byte of the third adds comes after these eight characters and is checked only against the
  // string shown alone.
  EXPECT_EQ(together[0].text.substr(0, 8), "ABBCDACD");
  EXPECT_EQ(together[0].text, text);
  EXPECT_TRUE(together[0].char_widths == widths);
  // Code 65 is the first entry of the /W array, 610 thousandths of an em, so 6.1 at size 10.
  EXPECT_FLOAT_EQ(together[0].char_widths[0], 6.1f);
}

TEST(TextExtractor, TjOffsetsBelowThresholdBecomeSpaceSpans) {
  // A number below the threshold ends the run and puts a space span of its own between the two
  // texts. offset_semantic tells such a space from one that was drawn as a character.
  auto split = run_helvetica("/F1 12 Tf 72 720 Td [(Hello) -300 (World)] TJ");
  ASSERT_EQ(texts(split), (std::vector<std::string>{"Hello", " ", "World"}));
  EXPECT_TRUE(split[1].offset_semantic);
  EXPECT_FALSE(split[0].offset_semantic);
  EXPECT_FLOAT_EQ(split[1].bbox.width, 3.0f);
  EXPECT_NEAR(split[1].bbox.x, split[0].bbox.x + split[0].bbox.width, 1e-3);

  auto kerned = run_helvetica("/F1 12 Tf 72 720 Td [(Hello) -100 (World)] TJ");
  ASSERT_EQ(texts(kerned), (std::vector<std::string>{"HelloWorld"}));
  // A number that makes no space widens the character before it. The "o" takes its own 0.556 em,
  // 6.672 at size 12, plus 100 thousandths of 12, which is 1.2, for a total of 7.872.
  EXPECT_NEAR(kerned[0].char_widths[4], 0.556f * 12 + 1.2f, 1e-4);

  // White space at the seam: split, but no space span.
  EXPECT_EQ(texts(run_helvetica("/F1 12 Tf [(Hello ) -300 (World)] TJ")),
            (std::vector<std::string>{"Hello ", "World"}));
  // Each number is judged alone: two in a row give two space spans and are not added up into one.
  EXPECT_EQ(texts(run_helvetica("/F1 12 Tf [(A) -300 -300 (B)] TJ")),
            (std::vector<std::string>{"A", " ", " ", "B"}));
}

// A TJ array keeps what its space spans share and restarts its runs after
// them without a fresh look at the state. Cut after each number that makes
// a space, the same array as one TJ per stretch starts every run and
// space afresh, and must make the same spans, under every state a table
// sets (spacing, rotated and mirrored matrices, overflowing ones, marked
// content, invisible text, no font or an unknown one) and either threshold.
TEST(TextExtractor, TjSpacesMatchTheArrayCutAtEachSpace) {
  struct State {
    const char* name;
    const char* before;
    const char* after;
  };
  const State states[] = {
      {"plain", "/F1 12 Tf 72 720 Td", ""},
      {"spacing", "/F1 9 Tf 2 Tc 5 Tw 80 Tz 3 Ts 50 600 Td", ""},
      {"italic rotated", "/F2 10 Tf 0 1 -1 0 300 400 Tm", ""},
      {"mirrored", "-1 0 0 1 600 0 cm /F1 11 Tf 100 100 Td", ""},
      {"skewed", "2 0.5 0.3 1.5 10 20 cm /F2 8 Tf 1 0 0.2 1 40 50 Tm", ""},
      {"invisible", "/F1 10 Tf 3 Tr 72 700 Td", ""},
      {"zero size", "/F1 0 Tf 72 700 Td", ""},
      {"negative size", "/F2 -7 Tf 72 700 Td", ""},
      {"overflowing", "100000000000000000000000000000000000000 0 0 -100000000000000000000000000000000000000 0 0 cm "
                      "/F1 12 Tf 10000000000 10 Td", ""},
      {"marked", "/Span <</MCID 4>> BDC /F1 12 Tf 72 500 Td", " EMC"},
      {"artifact", "/Artifact <</Type /Pagination /Subtype /Header>> BDC /F2 12 Tf 72 760 Td", " EMC"},
      {"no font", "72 720 Td", ""},
      {"unknown font", "/F9 10 Tf 72 720 Td", ""},
  };
  // No string starts with white space: in one array that would drop the
  // space before it, which a cut array cannot see.
  const char* const strings[] = {"(a)", "(Hello)", "(x y)", "(end )", "(\351t\351)", "()", "<48656c6c6f>"};
  const char* const numbers[] = {"-1000", "-250", "-121", "-120", "-119", "-5", "40", "300", "-300000", "1000000"};
  std::mt19937 random(41);
  // Plain equality fails when a field is NaN, as an overflowing matrix can make it, so equal JSON
  // text is accepted as well. The mirrored flag is compared separately because the JSON form
  // expected further down does not contain it.
  auto same = [](const TextSpan& a, const TextSpan& b) {
    return a == b || (text_span_json(a) == text_span_json(b) && a.mirrored == b.mirrored);
  };
  std::size_t spaces = 0;
  for (const bool adaptive : {false, true}) {
    TextExtractionConfig config;
    config.adaptive_tj_threshold = adaptive;
    for (const State& state : states) {
      for (int round = 0; round < 40; ++round) {
        // Builds the same elements twice. [(a) -250 (b)] stays whole in one string and becomes
        // [(a) -250] TJ [(b)] TJ in the other. The comparison is strict, so with the fixed
        // threshold -121 cuts the array and -120 does not.
        std::string whole = "[", cut = "[";
        const int count = 1 + static_cast<int>(random() % 24);
        for (int k = 0; k < count; ++k) {
          const bool number = random() % 2;
          const char* element = number ? numbers[random() % std::size(numbers)] : strings[random() % std::size(strings)];
          whole += std::string(element) + " ";
          cut += std::string(element) + " ";
          // The fixed threshold is -120; the adaptive one lies within a few
          // units of zero at these sizes, so there every negative number cuts.
          if (number && std::stof(element) < (adaptive ? 0.0f : -120.0f)) cut += "] TJ [";
        }
        whole += "] TJ";
        cut += "] TJ";
        auto spans_of = [&](const std::string& arrays) {
          TextExtractor ex(config);
          ex.set_span_mode(true);
          ex.add_font("F1", helvetica());
          ex.add_font("F2", load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique >>"));
          return run(ex, std::string("BT ") + state.before + " " + arrays + state.after + " ET");
        };
        const auto one = spans_of(whole), cut_up = spans_of(cut);
        ASSERT_EQ(one.size(), cut_up.size()) << state.name << " " << whole;
        for (std::size_t i = 0; i < one.size(); ++i) {
          ASSERT_TRUE(same(one[i], cut_up[i])) << state.name << " " << whole << " span " << i << "\n"
                                               << text_span_json(one[i]) << "\n" << text_span_json(cut_up[i]);
          spaces += one[i].offset_semantic;
        }
      }
    }
  }
  // Makes sure that the random arrays really produced spaces; otherwise the whole and the cut
  // arrays would agree trivially.
  EXPECT_GT(spaces, 1000u);
}

TEST(TextExtractor, ActualTextReplacesGlyphsOnceAndMovesPastThem) {
  TextExtractor ex;
  ex.add_font("F1", helvetica());
  auto spans = run(ex, "BT /F1 12 Tf /Span <</ActualText (fi)>> BDC [(f) 20 (i)] TJ (x) Tj EMC");
  ASSERT_EQ(texts(spans), (std::vector<std::string>{"fi"}));
  // Three glyphs of 0.278, 0.222 and 0.5 em move the matrix by 12 at size 12, and the number 20
  // takes back 0.24, which leaves 11.76. The replacement text "fi" changes what is read, not how
  // far the glyphs advance.
  const float expected = (0.278f + 0.222f + 0.5f) * 12 - 0.24f;
  EXPECT_NEAR(ex.state_stack().current().text_matrix.e, expected, 1e-3);
}

TEST(TextExtractor, ColourOfTheRunStart) {
  // A change of fill colour does not end the run, so both letters share one span with the colour
  // in force at the first. Full black ink comes out as 35, 31, 32 of 255, not as pure black.
  auto spans = run_helvetica("/F1 12 Tf 0 0 0 1 k (A) Tj 1 0 0 rg (B) Tj");
  ASSERT_EQ(texts(spans), (std::vector<std::string>{"AB"}));
  EXPECT_NEAR(spans[0].color.r, 0.1373f, 1e-6);
  EXPECT_NEAR(spans[0].color.g, 0.1216f, 1e-6);
  EXPECT_NEAR(spans[0].color.b, 0.1255f, 1e-6);
}

TEST(TextExtractor, TmAlongTheLineContinuesTheRun) {
  // The first matrix leaves a gap of 2 after the run's end and continues it. The second leaves a
  // gap of 40, and the third starts right at the end but 8 higher; both begin a new span.
  struct Case {
    const char* tm;
    std::size_t spans;
  };
  // (ab) without a font: 10 wide at size 10, so the run ends at x 10.
  for (const Case& c : {Case{"1 0 0 1 12 0 Tm", 1}, Case{"1 0 0 1 50 0 Tm", 2}, Case{"1 0 0 1 10 8 Tm", 2}}) {
    TextExtractor ex;
    auto spans = run(ex, std::string("/F9 10 Tf 1 0 0 1 0 0 Tm (ab) Tj ") + c.tm + " (cd) Tj");
    EXPECT_EQ(spans.size(), c.spans) << c.tm;
  }
}

TEST(TextExtractor, NoFontRunWidthsAndSpacing) {
  TextExtractor ex;
  auto spans = run(ex, "/F9 10 Tf 2 Tw 72 720 Td (ab c) Tj");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].text, "ab c");
  EXPECT_EQ(spans[0].bbox, (Rect{72, 720, 22, 10}));
  // Without a known font each character is half the size wide, so 5 at size 10. Tw applies to the
  // space alone and makes it 7, for a total of 22. The spacing shows up in these widths, while the
  // span's own word_spacing stays 0.
  EXPECT_EQ(spans[0].char_widths, (std::vector<float>{5, 5, 7, 5}));
  EXPECT_EQ(spans[0].word_spacing, 0.0f);
  EXPECT_EQ(spans[0].font_name, "F9");
  EXPECT_FALSE(spans[0].artifact_type);

  // Compares the complete text, so the order of the fields and the form of the numbers, such as
  // 72.0, are part of what is checked, not only the values.
  EXPECT_EQ(text_span_json(spans[0]),
            R"({"text":"ab c","bbox":{"x":72.0,"y":720.0,"width":22.0,"height":10.0},"font_name":"F9","font_size":10.0,)"
            R"("font_weight":"Normal","is_italic":false,"is_monospace":false,"color":{"r":0.0,"g":0.0,"b":0.0},)"
            R"("mcid":null,"mcid_scope":{"Page":0},"sequence":0,"split_boundary_before":false,"offset_semantic":false,)"
            R"("char_spacing":0.0,"word_spacing":0.0,"horizontal_scaling":100.0,"primary_detected":false,)"
            R"("artifact_type":null,"char_widths":[5.0,5.0,7.0,5.0]})");

  TextExtractor artifact;
  // The inner /Span has no artifact type of its own and must not cover the one of the enclosing
  // /Artifact. A bare /Artifact without properties, tested below, gives no type at all.
  auto labelled = run(artifact, "/Artifact <</Type /Pagination /Subtype /Header>> BDC /Span <<>> BDC (ab) Tj EMC EMC");
  ASSERT_EQ(labelled.size(), 1u);
  EXPECT_EQ(labelled[0].artifact_type, ArtifactType::PaginationHeader);
  EXPECT_NE(text_span_json(labelled[0]).find(R"("artifact_type":{"Pagination":"Header"})"), std::string::npos);
  TextExtractor bare;
  auto untyped = run(bare, "/Artifact BMC (ab) Tj EMC");
  ASSERT_EQ(untyped.size(), 1u);
  EXPECT_FALSE(untyped[0].artifact_type);
}

TEST(TextExtractor, HiddenOptionalContentAndExcludedInksDropText) {
  TextExtractor ex;
  ex.set_resources(parse("<< /Properties << /L1 << /Type /OCG /Name (Notes) >> >> >>"));
  ex.set_hidden_ocg_names({"Notes"});
  auto doc = document_with({});
  // The extractor gets a bare pointer while the test keeps ownership, so the document has to
  // outlive every run made with it.
  ex.set_document(doc.get());
  auto spans = run(ex, "/OC /L1 BDC (a) Tj EMC (b) Tj");
  ASSERT_EQ(texts(spans), (std::vector<std::string>{"b"}));
  // The hidden string still used up sequence number 0, so the numbers of visible spans can have
  // gaps.
  EXPECT_EQ(spans[0].sequence, 1u);

  TextExtractor inks;
  inks.set_resources(parse("<< /ColorSpace << /CS1 [/Separation /Varnish /DeviceCMYK 0] >> >>"));
  inks.set_excluded_inks({"Varnish"});
  EXPECT_EQ(texts(run(inks, "BT /CS1 cs (a) Tj ET BT 0 g (b) Tj ET")), (std::vector<std::string>{"b"}));

  TextExtractor mcids;
  run(mcids, "/P <</MCID 3>> BDC /Span <</MCID 5>> BDC EMC");
  // The inner tag is closed and the outer one is not, so the current id falls back to 3 instead of
  // staying at 5 or becoming empty.
  EXPECT_EQ(mcids.current_mcid(), 3u);
}

TEST(TextExtractor, ExcludedInksFollowReferencesAndRestores) {
  // The DeviceN space and its colourant array are both indirect objects.
  auto doc = document_with({{7, "[/DeviceN 8 0 R /DeviceCMYK 0]"}, {8, "[/Cyan /Varnish]"}, {9, "<< /CS2 7 0 R >>"}});
  // A DeviceN space is excluded as soon as one of its colourants is, so either Cyan or Varnish
  // drops the text. The flag belongs to the graphics state: Q brings back the value from before q,
  // which hides (b) again in the fifth case, until rg selects a device colour and (c) shows.
  struct Case {
    std::set<std::string> inks;
    const char* content;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {{"Varnish"}, "/CS2 cs (a) Tj 0 g (b) Tj", {"b"}},
      {{"Cyan"}, "/CS2 cs (a) Tj", {}},
      {{"Black"}, "/CS2 cs (a) Tj", {"a"}},
      {{"Varnish"}, "q /CS2 cs (a) Tj Q (b) Tj", {"b"}},
      {{"Varnish"}, "/CS2 cs q /DeviceRGB cs (a) Tj Q (b) Tj 1 0 0 rg (c) Tj", {"a", "c"}},
      {{"Varnish"}, "/Missing cs (a) Tj", {"a"}},
      {{"Varnish"}, "/CS2 cs (a) Tj 0 0 0 1 k (b) Tj", {"b"}},
      // Stroke colour and sc leave the flag as it is.
      {{"Varnish"}, "/CS2 cs /DeviceGray CS 0.5 sc 0 G (a) Tj", {}},
  };
  for (const Case& c : cases) {
    TextExtractor ex;
    ex.set_document(doc.get());
    ex.set_resources(parse("<< /ColorSpace 9 0 R >>"));
    ex.set_excluded_inks(c.inks);
    EXPECT_EQ(texts(run(ex, c.content)), c.texts) << c.content;
  }
  // Without a document the indirect resources count as not excluded.
  TextExtractor no_doc;
  no_doc.set_resources(parse("<< /ColorSpace 9 0 R >>"));
  no_doc.set_excluded_inks({"Varnish"});
  EXPECT_FALSE(no_doc.set_color_space("CS2"));
  EXPECT_EQ(texts(run(no_doc, "/CS2 cs (a) Tj")), (std::vector<std::string>{"a"}));
}

TEST(TextExtractor, ResolveObjectAndSeenMcids) {
  auto doc = document_with({{4, "(four)"}});
  TextExtractor ex;
  EXPECT_EQ(ex.resolve_object(parse("4 0 R")), parse("4 0 R"));  // no document: a copy
  ex.set_document(doc.get());
  EXPECT_EQ(ex.resolve_object(parse("4 0 R")), parse("(four)"));
  EXPECT_EQ(ex.resolve_object(parse("[1 2]")), parse("[1 2]"));

  // Ids are collected as a set across nesting, so 3 counts once although it appears twice, and a
  // tag without an id adds nothing. Taking the set empties it for the next content.
  run(ex, "/P <</MCID 3>> BDC EMC /Span <</MCID 5>> BDC /P <</MCID 3>> BDC EMC EMC /P BMC EMC");
  EXPECT_EQ(ex.take_seen_mcids(), (std::set<std::uint32_t>{3, 5}));
  EXPECT_TRUE(ex.take_seen_mcids().empty());
}

TEST(SpanMeasurements, BoxesGapsPoliciesAndColorants) {
  auto span = [](std::string text, float x, float y, float w) {
    TextSpan s;
    s.text = std::move(text);
    s.bbox = Rect{x, y, w, 10};
    return s;
  };
  const std::vector<TextSpan> spans = {span("a", 0, 100, 10), span("   \u00A0", 12, 100, 5),
                                       span("b", 20, 100.375f, 4), span("c", 22, 100.875f, 4), span("", 0, 50, 1)};
  const auto boxes = non_blank_span_boxes(spans);
  // Blank covers no-break spaces and empty text as well as plain spaces, so only a, b and c remain
  // and the second box is that of b at x 20.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].x, 20.0f);
  // Pairs (0,1), (1,2) on the line; (2,3) differ by 0.5 of 0.4 allowed; (3,4) far apart.
  EXPECT_EQ(same_line_span_gaps(spans, 0, 4, 10), (std::vector<float>{2.0f, 3.0f}));
  EXPECT_EQ(same_line_span_gaps(spans, 2, 3, 10), (std::vector<float>{}));
  // The allowed difference in y grows with the last argument: at 10 it is 0.4 and rejects the 0.5
  // between these two, at 20 it lets them through. The gap is negative because b ends at 24 and c
  // starts at 22, so overlaps are reported and not cut to zero.
  EXPECT_EQ(same_line_span_gaps(spans, 2, 3, 20), (std::vector<float>{-2.0f}));
  EXPECT_TRUE(same_line_span_gaps(spans, 0, 99, 10).size() == 2u);  // an end past the last pair is cut

  const std::pair<const char*, VisibilityPolicy> policies[] = {
      {"AllOn", VisibilityPolicy::AllOn}, {"AnyOff", VisibilityPolicy::AnyOff}, {"AllOff", VisibilityPolicy::AllOff},
      {"AnyOn", VisibilityPolicy::AnyOn}, {"alloff", VisibilityPolicy::AnyOn},  {"", VisibilityPolicy::AnyOn}};
  for (const auto& [name, policy] : policies) EXPECT_EQ(visibility_policy_from_name(name), policy) << name;

  TextExtractor ex;
  // Only the name object can match an ink. The number is ignored and the string "(Varnish)" does
  // not count, even though its letters equal an excluded ink.
  const std::vector<Object> colorants = {parse("/Cyan"), parse("3"), parse("(Varnish)")};
  EXPECT_FALSE(any_colorant_excluded(colorants, ex));
  ex.set_excluded_inks({"Cyan"});
  EXPECT_TRUE(any_colorant_excluded(colorants, ex));
  ex.set_excluded_inks({"Varnish"});  // a string is no colourant name
  EXPECT_FALSE(any_colorant_excluded(colorants, ex));
}

TEST(OptionalContent, MembershipAndVisibilityExpressions) {
  const std::set<std::string> hidden{"Notes"};
  struct Case {
    const char* properties;
    bool hidden;
  };
  // An expression hides the content when it is false: an empty /Or has no true operand and hides,
  // an empty /And has no false one and shows. Without /P one visible group is enough, which is why
  // the same two groups show by default but are hidden under /AllOn.
  const Case cases[] = {
      {"<< /Type /OCG /Name (Notes) >>", true},
      {"<< /Name /Notes >>", true},
      {"<< /Name (Other) >>", false},
      {"<< /Type /OCMD /VE [/Not << /Name (Notes) >>] >>", false},
      {"<< /Type /OCMD /VE [/Or] >>", true},
      {"<< /Type /OCMD /VE [/And] >>", false},
      {"<< /Type /OCMD /OCGs [<< /Name (Notes) >> << /Name (Other) >>] >>", false},
      {"<< /Type /OCMD /OCGs [<< /Name (Notes) >> << /Name (Other) >>] /P /AllOn >>", true},
      {"<< /Type /OCMD /OCGs << /Name (Notes) >> /P /AnyOff >>", false},
      {"<< /Type /OCMD /OCGs [] /P /AllOff >>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_marked_content_hidden(*parse(c.properties).dict(), nullptr, hidden), c.hidden) << c.properties;
  }
  // Nesting deeper than 16 levels counts as visible.
  std::string deep = "<< /Name (Notes) >>";
  for (int i = 0; i < 40; ++i) deep = "[/And " + deep + "]";
  // The innermost group is hidden, so evaluated in full the chain of /And would be false. True
  // shows that the depth limit took over, well before the 40 levels were walked.
  EXPECT_TRUE(evaluate_visibility_expression(parse(deep), nullptr, hidden));
}

TEST(TextExtractor, FontClasses) {
  auto courier = load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  EXPECT_TRUE(run_font_is_monospace(courier.get(), 0));
  // The second argument is the text rendering mode. Mode 3 draws nothing, and invisible text is
  // not classed as monospace whatever its font.
  EXPECT_FALSE(run_font_is_monospace(courier.get(), 3));
  FontInfo glyphless;
  glyphless.base_font = "GlyphLessFont";
  // This sets the fixed-pitch bit of the font flags, and the result must still be false: the name
  // overrules the bit. The Consolas font below shows the opposite, being recognised by its name
  // with no bit set.
  glyphless.flags = 1;
  EXPECT_FALSE(run_font_is_monospace(&glyphless, 0));
  FontInfo consolas;
  consolas.base_font = "Consolas-Bold";
  EXPECT_TRUE(run_font_is_monospace(&consolas, 0));
  EXPECT_FALSE(run_font_is_monospace(nullptr, 0));

  // The run's weight knows only two classes here, with the border at 600: a font weight of 600
  // gives 700, and 599 gives 400.
  for (auto [weight, expected] : {std::pair{600, 700}, std::pair{599, 400}}) {
    auto font = std::make_shared<FontInfo>();
    font->base_font = "Plain";
    font->font_weight = weight;
    GraphicsState gs;
    EXPECT_EQ(TjSpanBuffer::create(gs, std::nullopt, font).font_weight, expected) << weight;
  }
}

// Runs started one after another take their size, scale, rotation,
// mirroring and monospace class from the state in force at each start,
// whichever input changed since the run before.
TEST(TextExtractor, RunStyleFollowsEachStateChange) {
  TextExtractor ex;
  ex.add_font("F1", load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"));
  ex.add_font("F2", helvetica());
  // Size follows both matrices: 10 becomes 20 under a Tm scaled by 2 and 30 under a cm scaled by
  // 3, and returns to 10 after Q. The mirrored run (e) also reports a rotation of 180. Mode 7 in
  // (f) switches the monospace class off although the font is still Courier.
  auto spans = run(ex,
                   "BT /F1 10 Tf (a) Tj 5 0 Td (b) Tj 2 0 0 2 0 0 Tm (c) Tj 0 2 -2 0 0 0 Tm (d) Tj "
                   "-1 0 0 1 0 0 Tm (e) Tj 7 Tr 1 0 0 1 0 0 Tm (f) Tj 0 Tr 5 0 Td (g) Tj ET "
                   "q 3 0 0 3 0 0 cm BT /F1 10 Tf (h) Tj ET Q BT /F1 10 Tf (i) Tj /F2 10 Tf (j) Tj ET");
  struct Expected {
    const char* text;
    float size, width, rotation;
    bool mirrored, monospace;
  };
  // Courier glyphs are 0.6 em wide, Helvetica's j 0.222 em.
  const Expected expected[] = {
      {"a", 10, 6, 0, false, true},   {"b", 10, 6, 0, false, true},  {"c", 20, 12, 0, false, true},
      {"d", 20, 12, 90, false, true}, {"e", 10, 6, 180, true, true}, {"f", 10, 6, 0, false, false},
      {"g", 10, 6, 0, false, true},   {"h", 30, 18, 0, false, true}, {"i", 10, 6, 0, false, true},
      {"j", 10, 2.22f, 0, false, false},
  };
  ASSERT_EQ(spans.size(), std::size(expected));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(spans[i].text, e.text);
    EXPECT_FLOAT_EQ(spans[i].font_size, e.size) << e.text;
    EXPECT_NEAR(spans[i].bbox.width, e.width, 1e-4) << e.text;
    EXPECT_FLOAT_EQ(spans[i].rotation_degrees, e.rotation) << e.text;
    EXPECT_EQ(spans[i].mirrored, e.mirrored) << e.text;
    EXPECT_EQ(spans[i].is_monospace, e.monospace) << e.text;
  }
}

TEST(TextExtractorChars, AdvancesSpacingAndLongStrings) {
  TextExtractor ex;
  ex.set_span_mode(false);
  ex.add_font("F1", load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Plain /FirstChar 65 /LastChar 66 "
                              "/Widths [600 500] >>"));
  ASSERT_TRUE(parse_and_dispatch_content(ex, "BT /F1 12 Tf 1 Tc (AB) Tj ET"));
  const auto& chars = ex.chars();
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].ch, U'A');
  // The origin moves by the glyph's 7.2, which is 600 thousandths of 12, plus 1 of character
  // spacing. The glyph width itself leaves the spacing out. After both letters the matrix stands
  // at 7.2 + 1 + 6 + 1 = 15.2.
  EXPECT_NEAR(chars[1].origin[0] - chars[0].origin[0], 8.2f, 1e-4);
  EXPECT_NEAR(chars[0].glyph_width, 7.2f, 1e-4);
  EXPECT_NEAR(chars[1].glyph_width, 6.0f, 1e-4);
  EXPECT_NEAR(ex.state_stack().current().text_matrix.e, 15.2f, 1e-4);

  // The sink has to exist before the content is parsed, since the warning is raised while the long
  // string is shown. The string is cut to 32767 characters, not rejected, and the warning must
  // come exactly once rather than per character.
  platform::log::CaptureSink sink;
  TextExtractor long_string;
  long_string.set_span_mode(false);
  const std::string content = "BT /F9 1 Tf (" + std::string(40000, 'a') + ") Tj ET";
  ASSERT_TRUE(parse_and_dispatch_content(long_string, content));
  EXPECT_EQ(long_string.chars().size(), 32767u);
  std::size_t warnings = 0;
  for (const auto& m : sink.messages()) warnings += m.find("String exceeds PDF spec limit: 40000 bytes") != std::string::npos;
  EXPECT_EQ(warnings, 1u);

  // A TJ number past the threshold adds one space character.
  TextExtractor spaced;
  spaced.set_span_mode(false);
  ASSERT_TRUE(parse_and_dispatch_content(spaced, "BT /F9 10 Tf [(a) -300 (b)] TJ ET"));
  ASSERT_EQ(spaced.chars().size(), 3u);
  EXPECT_EQ(spaced.chars()[1].ch, U' ');
  EXPECT_NEAR(spaced.chars()[1].bbox.width, 3.0f, 1e-5);
}

// Each code moves the origin along the text matrix's first column
// (horizontal writing) or second column (vertical), string after string.
TEST(TextExtractorChars, OriginMovesAlongTheTurnedMatrix) {
  struct Case {
    const char* content;
    float x[3];  // origin x of the three characters
    float y[3];
  };
  // The quarter turn maps text x to page y and text y to negative page x. Vertical writing steps
  // 12 down in text space, so under the turned matrix the origin moves 12 to the right, and under
  // the plain one 12 down.
  const Case cases[] = {
      // 7.2 and 6.0 pt advances, turned a quarter: up the page.
      {"BT /F1 12 Tf 0 1 -1 0 100 200 Tm (AB) Tj (A) Tj ET", {100, 100, 100}, {200, 207.2f, 213.2f}},
      // Vertical: 12 pt down the text space's y, turned: along x.
      {"BT /V1 12 Tf 0 1 -1 0 100 200 Tm <00410042> Tj <0041> Tj ET", {100, 112, 124}, {200, 200, 200}},
      {"BT /V1 12 Tf 1 0 0 1 100 200 Tm <00410042> Tj <0041> Tj ET", {100, 100, 100}, {200, 188, 176}},
  };
  for (bool positions_only : {false, true}) {
    for (const Case& c : cases) {
      TextExtractor ex;
      ex.set_span_mode(false);
      ex.set_char_positions_only(positions_only);
      ex.add_font("F1", load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Plain /FirstChar 65 /LastChar 66 "
                                  "/Widths [600 500] >>"));
      ex.add_font("V1", load_font("<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
                                  "/DescendantFonts [] >>"));
      ASSERT_TRUE(parse_and_dispatch_content(ex, c.content)) << c.content;
      std::vector<std::array<float, 2>> origins;
      // The mode decides which of the two lists is filled, and the other stays empty. Adding both
      // therefore gives the three origins in either mode, and a record written to both lists would
      // show up as a wrong count.
      for (const TextChar& ch : ex.chars()) origins.push_back(ch.origin);
      for (const PlacedChar& ch : ex.mutable_placed_chars()) origins.push_back(ch.origin);
      ASSERT_EQ(origins.size(), 3u) << c.content;
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(origins[k][0], c.x[k], 1e-3) << c.content << " " << k;
        EXPECT_NEAR(origins[k][1], c.y[k], 1e-3) << c.content << " " << k;
      }
    }
  }
}

// A simple font of widths 600, 500, 400 for "A", "B", "C", whose map
// turns "C" into the two characters "fi".
std::shared_ptr<const FontInfo> font_with_two_character_code() {
  // Loading can fail at three points and gives a null pointer each time, so callers have to check
  // the result before they use it. The document is gone once this returns, and only the loaded
  // font lives on.
  auto doc = document_with(
      {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Plain /FirstChar 65 /LastChar 67 /Widths [600 500 400] "
            "/ToUnicode 12 0 R >>"},
       {12, "", testing::to_unicode_cmap("<00> <FF>", "<41> <0041>\n<42> <0042>\n<43> <00660069>")}});
  if (!doc) return nullptr;
  auto object = doc->load_object(ObjectRef(10, 0));
  if (!object) return nullptr;
  auto loaded = load_font_from_dict(*object, *doc);
  if (!loaded) return nullptr;
  return std::make_shared<const FontInfo>(std::move(*loaded));
}

// Origins-only records are the full records' places, bit for bit, on
// either side of where a string stops mapping one code to one character
// (a code of two characters, a control code, then plain codes again), and
// of the codes a standard font's /Widths covers (the others take the
// standard widths). A TJ array's strings take the same steps, whether one
// of them stops early, a number or a string comes first, or a string is
// too long and is cut; and when a font is shown again under another size,
// spacing, scale or matrix, or after another font.
TEST(TextExtractorChars, OriginsOnlyMatchFullRecords) {
  const auto font = font_with_two_character_code();
  ASSERT_TRUE(font);
  const auto partial = load_font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 "
                                 "/Widths [600 500] >>");
  // The control code is written as the octal escape \001, which ends after three digits. A hex
  // escape would take the following A and B as further digits.
  const std::string contents[] = {
      "BT /F1 10 Tf 50 700 Td (ABAB) Tj ET",
      "BT /F1 10 Tf 2 Tc 3 Tw 80 Tz 50 700 Td (AB CA) Tj (\001AB) Tj [(A) -400 (C)] TJ ET",
      "BT /F1 -10 Tf 1 0.2 0 1 50 700 Tm (BCB) Tj ET",
      "BT /F2 10 Tf 50 700 Td (@ABC) Tj [(D) -300 (BA@)] TJ ET",
      "BT /F1 10 Tf 2 Tc 50 700 Td [-300 (AB) -500 (ACB) 120 (\001A) -300 (CC) (B) () -400] TJ ET",
      "BT /F1 1 Tf [(A) -300 (" + std::string(40000, 'B') + ") 50 (A)] TJ ET",
      "BT /F1 10 Tf 50 700 Td (AB A) Tj 2 Tc (AB A) Tj 3 Tw (AB A) Tj 80 Tz [(AB A)] TJ /F1 12 Tf (AB A) Tj "
      "/F2 12 Tf (AB A) Tj /F1 12 Tf (AB A) Tj 2 0 0 1 50 650 Tm (AB A) Tj ET 1.5 0 0 1.5 0 0 cm "
      "BT /F1 12 Tf 50 600 Td (AB A) Tj ET",
  };
  // Comparing bit patterns demands the very same float. A tolerance would hide sums added in a
  // different order, and == would treat 0 and -0 as equal.
  auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const std::string& content : contents) {
    TextExtractor full;
    TextExtractor placed;
    placed.set_char_positions_only(true);
    for (TextExtractor* ex : {&full, &placed}) {
      ex->set_span_mode(false);
      ex->add_font("F1", font);
      ex->add_font("F2", partial);
      ASSERT_TRUE(parse_and_dispatch_content(*ex, content)) << content;
    }
    const std::vector<PlacedChar>& got = placed.mutable_placed_chars();
    ASSERT_EQ(got.size(), full.chars().size()) << content;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const TextChar& want = full.chars()[i];
      EXPECT_EQ(got[i].ch, want.ch) << content << " " << i;
      EXPECT_EQ(bits(got[i].bbox.x), bits(want.bbox.x)) << content << " " << i;
      EXPECT_EQ(bits(got[i].bbox.y), bits(want.bbox.y)) << content << " " << i;
      EXPECT_EQ(bits(got[i].bbox.width), bits(want.bbox.width)) << content << " " << i;
      EXPECT_EQ(bits(got[i].bbox.height), bits(want.bbox.height)) << content << " " << i;
      EXPECT_EQ(bits(got[i].origin[0]), bits(want.origin[0])) << content << " " << i;
      EXPECT_EQ(bits(got[i].origin[1]), bits(want.origin[1])) << content << " " << i;
      EXPECT_EQ(bits(got[i].glyph_width), bits(want.glyph_width)) << content << " " << i;
    }
  }
}

// A simple font's code of one character takes its whole width; a code of
// two characters shares it between them. A string reads alike whether its
// codes are met for the first time or known already, ending its lead of
// one-ASCII-character codes at a code of two characters, at its end, or not
// at all.
TEST(TextExtractor, SimpleFontStringsAlikeOnceTheirCodesAreKnown) {
  const auto font = font_with_two_character_code();
  ASSERT_TRUE(font);
  TextExtractor ex;
  ex.add_font("F1", font);
  // The first (ACB) meets its codes for the first time and the second finds them known, so any
  // difference between the two paths shows. Each Td moves down a line, which keeps the four
  // strings in separate spans.
  const auto spans = run(ex, "BT /F1 10 Tf 50 700 Td (ACB) Tj 0 -20 Td (ACB) Tj 0 -20 Td (ABBA) Tj 0 -20 Td (CA) Tj ET");
  // "C" is 4 wide at size 10 and stands for "fi", so f and i get 2 each, while A keeps 6 and B
  // keeps 5.
  const std::vector<std::pair<std::string, std::vector<float>>> expected = {
      {"AfiB", {6, 2, 2, 5}}, {"AfiB", {6, 2, 2, 5}}, {"ABBA", {6, 5, 5, 6}}, {"fiA", {2, 2, 6}}};
  ASSERT_EQ(spans.size(), expected.size());
  for (std::size_t k = 0; k < spans.size(); ++k) {
    EXPECT_EQ(spans[k].text, expected[k].first) << k;
    ASSERT_EQ(spans[k].char_widths.size(), expected[k].second.size()) << k;
    for (std::size_t i = 0; i < expected[k].second.size(); ++i)
      EXPECT_NEAR(spans[k].char_widths[i], expected[k].second[i], 1e-5) << k << " " << i;
  }
}

TEST(TextExtractor, PlacedPdfKeptOnlyWhenSubstantialAndNew) {
  // Numbered words make the placed text varied and free of anything found outside it, and the
  // resize cuts it to the exact byte count so that 799 and 1000 can be tested precisely.
  auto page = [](std::size_t placed_bytes, const std::string& outside) {
    std::string placed;
    for (std::size_t i = 0; placed.size() < placed_bytes; ++i) placed += "w" + std::to_string(i) + " ";
    placed.resize(placed_bytes);
    return "/PlacedPDF BMC BT (" + placed + ") Tj ET EMC BT (" + outside + ") Tj ET";
  };
  EXPECT_TRUE(decide_keep_placed_pdf(page(1000, std::string(200, 'x'))));
  EXPECT_FALSE(decide_keep_placed_pdf(page(799, "")));
  EXPECT_FALSE(decide_keep_placed_pdf("BT (no placed content) Tj ET"));

  TextExtractor ex;
  auto spans = run(ex, "/PlacedPDF BMC (a) Tj EMC (b) Tj");
  // Placed content is left out unless the extractor is told otherwise, so only the text outside it
  // comes through.
  EXPECT_EQ(texts(spans), (std::vector<std::string>{"b"}));
}

TEST(TextStrings, SubsetPrefixAndWords) {
  EXPECT_EQ(strip_subset_prefix("ABCDEF+Helvetica"), "Helvetica");
  // A prefix is six capitals and a plus sign with a name after it. A lower-case letter among the
  // six, or nothing after the plus, leaves the name as it is.
  EXPECT_EQ(strip_subset_prefix("ABCDEf+Helvetica"), "ABCDEf+Helvetica");
  EXPECT_EQ(strip_subset_prefix("ABCDEF+"), "ABCDEF+");
  // Words come out in lower case, a single letter such as "a" is dropped, and a character outside
  // ASCII ends the word, so "café" gives "caf".
  EXPECT_EQ(alphanumeric_words("Hello, a World42 caf\xC3\xA9!"), (std::vector<std::string>{"hello", "world42", "caf"}));
}

TEST(TextColour, CmykToRgb) {
  auto rgb = cmyk_to_rgb(0.5f, 0, 0, 0);
  EXPECT_NEAR(rgb[0], 0.5f, 1e-6);
  EXPECT_NEAR(rgb[1], 0.8392f, 1e-6);
  EXPECT_NEAR(rgb[2], 0.96865f, 1e-6);
  // Inputs outside 0 to 1 are clamped first, so 2 acts as full cyan and -1 as no magenta.
  EXPECT_EQ(cmyk_to_rgb(2, -1, 0, 0), cmyk_to_rgb(1, 0, 0, 0));
  EXPECT_EQ(cmyk_bytes_to_rgb(0, 0, 0, 255), (std::array<std::uint8_t, 3>{35, 31, 32}));
}

TEST(TextColour, CmykAnswersDoNotDependOnTheCallBefore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::array<float, 4>> inputs = {
      {0.5f, 0, 0, 0}, {0, 0, 0, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {0, 0, 0, 0}, {-0.0f, 0, 0, 0}, {nan, 0.5f, 0, 0},
      {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}};
  std::vector<std::array<float, 3>> first;
  // The first answers are taken in list order, then 200 random picks put each input after changing
  // predecessors, so a remembered result from the call before would show. As NaN never equals
  // itself, the input with a NaN passes only if its answer holds none.
  for (const auto& c : inputs) first.push_back(cmyk_to_rgb(c[0], c[1], c[2], c[3]));
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) {
    const std::size_t k = random() % inputs.size();
    const auto& c = inputs[k];
    EXPECT_EQ(cmyk_to_rgb(c[0], c[1], c[2], c[3]), first[k]) << k;
  }
}

TEST(TextStrings, DecodePdfTextString) {
  // The sv suffix keeps the length, which matters because the text contains zero bytes; as a plain
  // C string it would end at the first of them.
  EXPECT_EQ(decode_pdf_text_string("\xFE\xFF\x00\x48\x00\x69"sv), "Hi");
  EXPECT_EQ(decode_pdf_text_string("\xFF\xFE\x48\x00\x69\x00"sv), "Hi");
  // A lone 0xE9 is not valid UTF-8 and is read as a one-byte character, while the valid pair in
  // the next case is kept as it is.
  EXPECT_EQ(decode_pdf_text_string("Caf\xE9"), "Caf\xC3\xA9");
  EXPECT_EQ(decode_pdf_text_string("Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST(Bidi, DrawOrderAndReversal) {
  const std::u32string hebrew = U"\u05D0\u05D1\u05D2\u05D3";
  // Hebrew reads right to left, so letters stored in reading order sit at falling x, which is the
  // logical order. Rising x means they were stored as they look from left to right, the visual
  // order.
  std::vector<std::pair<char32_t, float>> falling, rising;
  for (std::size_t i = 0; i < 4; ++i) {
    falling.emplace_back(hebrew[i], 100.0f - 10.0f * static_cast<float>(i));
    rising.emplace_back(hebrew[i], 70.0f + 10.0f * static_cast<float>(i));
  }
  EXPECT_EQ(detect_rtl_draw_order(falling), DrawOrder::Logical);
  EXPECT_EQ(detect_rtl_draw_order(rising), DrawOrder::Visual);
  // The number 12.5 moves as one piece, with its digits and point in place, while the letters
  // around it are reversed. In the next case the space after the comma breaks the number, so 1 and
  // 000 trade places.
  EXPECT_EQ(reverse_rtl_text("\u05D0\u05D1 12.5"), "12.5 \u05D1\u05D0");
  EXPECT_EQ(reverse_rtl_text("1, 000"), "000 ,1");
  EXPECT_EQ(apply_bidi_if_needed("\u05D0\u05D1", DrawOrder::Visual, true, true), "\u05D0\u05D1");
  // Both texts hold the same letters and only their order differs, so it is the first letter that
  // decides the direction and not the majority.
  EXPECT_TRUE(is_rtl_paragraph("\u05D0 world"));
  EXPECT_FALSE(is_rtl_paragraph("world \u05D0"));
}

TEST(Bidi, IsolatesAroundRunsAgainstTheParagraph) {
  struct Case {
    const char* line;
    bool rtl;
    const char* expected;
  };
  // U+2066 opens a left-to-right isolate, U+2067 a right-to-left one, and U+2069 closes either.
  // Only runs against the paragraph's direction are wrapped, together with the space after them.
  // Digits lead into such a run when a word follows, as in "12 été", but do not start one alone,
  // as "12 - 3" shows.
  const Case cases[] = {
      {"\u05E9\u05DC\u05D5\u05DD world", true, "\u05E9\u05DC\u05D5\u05DD \u2066world\u2069"},
      {"hello \u05D0\u05D1 there", false, "hello \u2067\u05D0\u05D1 \u2069there"},
      {"(\u05D0) x", true, "(\u05D0) \u2066x\u2069"},
      {"12 \u00E9t\u00E9 \u05D0", true, "\u206612 \u00E9t\u00E9 \u2069\u05D0"},
      {"plain latin", false, "plain latin"},
      {"\u05D0\u05D1 12", true, "\u05D0\u05D1 12"},
      {"12 - 3", true, "12 - 3"},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(insert_bidi_isolates(c.line, c.rtl), c.expected) << c.line;
}

TEST(TextExtractorHostile, DeepUnclosedMarkedContentStaysLinear) {
  std::string content;
  // A million tags stay open while 100000 strings are shown. Walking the open tags once for each
  // string would take about 10^11 steps, so the test ends in reasonable time only if that state is
  // kept up to date as tags open.
  for (int i = 0; i < 1000000; ++i) content += "/P BMC ";
  content += "BT ";
  for (int i = 0; i < 100000; ++i) content += "(a) Tj ";
  TextExtractor ex;
  auto spans = run(ex, content);
  EXPECT_EQ(spans.size(), 1u);
}

TEST(TextExtractor, UnevenTjOffsetsCountAsJustified) {
  TextExtractionConfig config;
  config.adaptive_tj_threshold = true;
  TextExtractor ex(config);
  ex.add_font("F1", helvetica());
  ASSERT_TRUE(parse_and_dispatch_content(ex, "BT /F1 12 Tf ET"));
  const float plain = ex.tj_threshold();
  // Selects no font because font and size carry over from the content parsed before, so the
  // threshold read in between is comparable. The single -400 among offsets of -20 makes them
  // uneven and triples the threshold; the slightly different -25 below does not.
  ASSERT_TRUE(parse_and_dispatch_content(ex, "BT [(a) -20 (b) -20 (c) -400 (d) -20] TJ ET"));
  EXPECT_NEAR(ex.tj_threshold(), 3 * plain, 1e-5);
  TextExtractor even(config);
  even.add_font("F1", helvetica());
  ASSERT_TRUE(parse_and_dispatch_content(even, "BT /F1 12 Tf [(a) -20 (b) -20 (c) -25 (d) -20] TJ ET"));
  EXPECT_NEAR(even.tj_threshold(), plain, 1e-6);
}

// --- real files ---

const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

// get_page fills in inherited attributes, /Resources among them.
std::optional<Object> page_resources(PdfDocument& doc, const Object& page) {
  // The entry may be the dictionary itself, which is returned as a copy, or a reference, which is
  // loaded first. A page with no entry or one that fails to load gives nothing, and page_spans
  // then goes on without fonts.
  const Object* r = page.dict() ? page.dict()->get("Resources") : nullptr;
  if (!r) return std::nullopt;
  auto ref = r->as_reference();
  if (!ref) return *r;
  auto loaded = doc.load_object(*ref);
  return loaded ? std::optional<Object>(std::move(*loaded)) : std::nullopt;
}

std::optional<std::vector<TextSpan>> page_spans(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  auto content = doc.page_content_data(index);
  if (!page || !content) return std::nullopt;
  TextExtractor ex;
  ex.set_page_index(static_cast<std::uint32_t>(index));
  ex.set_document(&doc);
  if (auto resources = page_resources(doc, *page)) {
    if (auto fonts = load_resource_fonts(doc, *resources)) {
      for (auto& [name, font] : *fonts) ex.add_font(name, font);
    }
    // Moved in only after the fonts are loaded, because load_resource_fonts still reads the
    // dictionary. The document pointer is already set by then, so references inside the resources
    // can be followed while the content runs.
    ex.set_resources(std::move(*resources));
  }
  if (!parse_and_dispatch_content(ex, *content)) return std::nullopt;
  ex.flush_span_buffer();
  return ex.take_spans();
}

std::unique_ptr<PdfDocument> open_fixture(std::string_view name) {
  auto doc = PdfDocument::open(kFixtures / name);
  if (!doc) return nullptr;
  // The outcome of the attempt is ignored here. A file that stays locked is still returned, and
  // any trouble reading it appears later in page_spans.
  if ((*doc)->is_locked()) (void)(*doc)->authenticate("openpassword");
  return std::move(*doc);
}

TEST(TextExtractorFixtures, EveryPageInterprets) {
  if (!fs::exists(kFixtures)) GTEST_SKIP() << "fixtures not present";
  std::size_t pages = 0, spans = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".pdf") continue;
    auto doc = open_fixture(entry.path().filename().string());
    if (!doc) continue;
    for (std::uint64_t i = 0; i < doc->page_count_or_zero(); ++i) {
      auto result = page_spans(*doc, i);
      EXPECT_TRUE(result) << entry.path().filename() << " page " << i;
      if (result) spans += result->size();
      ++pages;
    }
  }
  // A folder without readable documents, or pages without any text, would pass the loop unnoticed,
  // so both totals must be above zero. Files that do not open are passed over, while a page that
  // cannot be read fails the test.
  EXPECT_GT(pages, 0u);
  EXPECT_GT(spans, 0u);
}

TEST(TextExtractorFixtures, FlagsComeFromActualText) {
  auto doc = open_fixture("011-google-doc-document_google-doc-document.pdf");
  if (!doc) GTEST_SKIP() << "fixtures not present";
  auto spans = page_spans(*doc, 0);
  ASSERT_TRUE(spans);
  std::vector<std::string> flags;
  for (const auto& s : *spans) {
    // Regional indicator letters all begin with the bytes F0 9F 87 in UTF-8. Two of them form one
    // flag, so every expected text is 8 bytes long: the pairs ID, DE, AT and VA, in page order.
    if (s.text.size() >= 4 && static_cast<unsigned char>(s.text[0]) == 0xF0 &&
        static_cast<unsigned char>(s.text[1]) == 0x9F && static_cast<unsigned char>(s.text[2]) == 0x87)
      flags.push_back(s.text);
  }
  EXPECT_EQ(flags, (std::vector<std::string>{"\U0001F1EE\U0001F1E9", "\U0001F1E9\U0001F1EA", "\U0001F1E6\U0001F1F9",
                                             "\U0001F1FB\U0001F1E6"}));
}

TEST(TextExtractorFixtures, ArabicRunKeepsLatinWords) {
  auto doc = open_fixture("015-arabic_habibi.pdf");
  if (!doc) GTEST_SKIP() << "fixtures not present";
  auto spans = page_spans(*doc, 0);
  ASSERT_TRUE(spans);
  std::string all;
  for (const auto& s : *spans) all += s.text + "|";
  bool found = false;
  for (const auto& s : *spans) {
    if (s.text.find("habibi") == std::string::npos) continue;
    found = true;
    // The Latin word sits inside a right-to-left run, and reversing the whole run would spell it
    // backwards. The found flag makes the test fail if no span holds the word, since the checks in
    // the loop would otherwise never run.
    EXPECT_EQ(s.text.find("ibibah"), std::string::npos);
    EXPECT_NEAR(s.bbox.x, 62.25, 0.01) << all;
    EXPECT_NEAR(s.bbox.y, 768.50, 0.01) << all;
    EXPECT_FLOAT_EQ(s.font_size, 12);
    EXPECT_EQ(s.rotation_degrees, 0);
  }
  EXPECT_TRUE(found) << all;
}

TEST(TextExtractorFixtures, ArabicVariantsGiveTheSameTexts) {
  auto base = open_fixture("015-arabic_habibi.pdf");
  auto oneline = open_fixture("015-arabic_habibi-oneline-cmap.pdf");
  auto rotated = open_fixture("015-arabic_habibi-rotated.pdf");
  if (!base || !oneline || !rotated) GTEST_SKIP() << "fixtures not present";
  auto span_texts = [](PdfDocument& doc, std::uint64_t page) {
    auto spans = page_spans(doc, page);
    EXPECT_TRUE(spans);
    return spans ? texts(*spans) : std::vector<std::string>{};
  };
  const auto expected = span_texts(*base, 0);
  // Without this check, files that all gave no text would count as equal.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(span_texts(*oneline, 0), expected);
  // Each page of the rotated file carries the same text as the base page, so every one must give
  // the same spans in the same order, whatever its rotation.
  for (std::uint64_t page = 0; page < rotated->page_count_or_zero(); ++page) {
    EXPECT_EQ(span_texts(*rotated, page), expected) << "page " << page;
  }
}

}  // namespace
}  // namespace pdf_kolim
