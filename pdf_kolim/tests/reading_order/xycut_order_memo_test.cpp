// The table search cuts the spans that span assembly cut already; the
// second cut takes the first one's order when every field the cut reads is
// equal. Checked against a cut on a thread that has kept nothing.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/reading_order/xycut.h"
#include "pipeline/reading_order/xycut/order_memo.h"
#include "platform/log.h"
#include "span_builders.h"

namespace pdf_kolim::xycut {
namespace {

using testing::RandomPages;

// These tests run a page through the cut on the test's own thread, ask what that thread kept, and
// compare the result with a cut made elsewhere. The kept order belongs to a thread, so the order
// of calls matters: cut_as_assembly fills it, remembered_order then looks it up, and
// xycut_span_order is the second cut that may take it. Where a miss is expected, a cut of the base
// page comes first, so that there is something to be wrongly matched.
const XYCutParameters kParams{5, 0.3f, 15.0f, true};

// A new thread starts with nothing kept, and the calling thread's kept order is left alone. The
// join comes before the return, so order is complete when it is read.
std::vector<std::size_t> fresh_order(const XYCutParameters& params, const std::vector<TextSpan>& spans) {
  std::vector<std::size_t> order;
  std::thread([&] { order = xycut_span_order(params, spans); }).join();
  return order;
}

// The moving cut, as span assembly runs it; true when it warned.
bool cut_as_assembly(const XYCutParameters& params, const std::vector<TextSpan>& spans) {
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  (void)order_spans_by_xycut(params, spans);
  return !sink.records().empty();
}

// Two columns of 48 lines, as the generated benchmark document draws them.
std::vector<TextSpan> two_columns() {
  std::vector<TextSpan> spans;
  for (int col = 0; col < 2; ++col) {
    for (int i = 0; i < 48; ++i) {
      // Spans 0 to 47 are the left column (x 56 to 206) and 48 to 95 the right one (x 320 to 470).
      // Baselines run from 760 down to 760 - 14 * 47 = 102.
      TextSpan s = testing::at("lorem ipsum dolor sit amet " + std::to_string(i), col == 0 ? 56.0f : 320.0f,
                               760.0f - 14.0f * static_cast<float>(i), 150.0f, 10.0f);
      s.font_size = 10;
      s.sequence = spans.size();
      spans.push_back(std::move(s));
    }
  }
  return spans;
}

// A bold heading over two lines above the columns.
std::vector<TextSpan> headed_columns() {
  std::vector<TextSpan> spans = two_columns();
  for (int line = 0; line < 2; ++line) {
    TextSpan s = testing::at("Heading line", 56.0f, 800.0f - 16.0f * static_cast<float>(line), 120.0f, 14.0f);
    s.font_size = 14;
    s.font_weight = FontWeight::Bold;
    s.sequence = 1000 + static_cast<std::uint64_t>(line);
    // Inserting at the front lists the lower heading line (784) before the upper one (800), while
    // their sequences 1001 and 1000 come after all 96 column spans.
    spans.insert(spans.begin(), std::move(s));
  }
  return spans;
}

TEST(XYCutOrderMemo, SecondCutOfEqualSpansGivesTheFreshOrder) {
  std::vector<std::vector<TextSpan>> pages = {{}, two_columns(), headed_columns()};
  RandomPages rng(4021);
  for (const std::size_t n : {1u, 3u, 8u, 30u, 120u}) {
    for (const int odd : {0, 10, 40}) {
      std::vector<TextSpan> page = rng.page(n, odd);
      for (TextSpan& s : page) s.sequence = rng.below(4);  // ties in the drawn order
      pages.push_back(std::move(page));
    }
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    const std::vector<TextSpan>& spans = pages[p];
    const bool warned = cut_as_assembly(kParams, spans);
    const std::vector<std::size_t> expected = fresh_order(kParams, spans);
    // Looked up before the second cut below, so that it shows what the first one left.
    const auto kept = remembered_order(kParams, spans);
    // A cut that warned is cut again, so that it warns again.
    EXPECT_EQ(kept.has_value(), !warned);
    if (kept) {
      EXPECT_EQ(*kept, expected);
    }
    // Holds on either road: the kept order is taken, or a page that warned is cut anew.
    EXPECT_EQ(xycut_span_order(kParams, spans), expected);
  }
}

TEST(XYCutOrderMemo, AnyFieldTheCutReadsMakesAnotherPage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Still a NaN, but with its lowest bit set, so only a comparison of bits can tell the two apart.
  const float other_nan = std::bit_cast<float>(std::bit_cast<std::uint32_t>(nan) | 1u);
  struct Case {
    const char* name;
    std::function<void(std::vector<TextSpan>&)> change;
  };
  // Each change must cause a miss. Moving a character from the end of span 7 to the start of span
  // 8 leaves the joined text of the page the same, so the lengths of the single texts must count
  // too.
  const Case cases[] = {
      {"text, same length", [](auto& s) { s[7].text.back() = 'X'; }},
      {"text, longer", [](auto& s) { s[7].text += ' '; }},
      {"text moved between spans", [](auto& s) { s[8].text = s[7].text.back() + s[8].text; s[7].text.pop_back(); }},
      {"x", [](auto& s) { s[50].bbox.x += 1.0f; }},
      {"y", [](auto& s) { s[50].bbox.y -= 0.25f; }},
      {"width", [](auto& s) { s[50].bbox.width = 400.0f; }},
      {"height", [](auto& s) { s[50].bbox.height = 30.0f; }},
      {"font size", [](auto& s) { s[3].font_size = 20.0f; }},
      {"weight", [](auto& s) { s[3].font_weight = FontWeight::Bold; }},
      {"sequence", [](auto& s) { s[3].sequence = 5000; }},
      // Line keys read the angle: turned spans key lines of their own.
      {"rotation", [](auto& s) { for (std::size_t k = 40; k < 60; ++k) s[k].rotation_degrees = 90.0f; }},
      {"rotation zero sign", [](auto& s) { s[50].rotation_degrees = -0.0f; }},
      {"zero sign", [](auto& s) { s[3].bbox.width = 0.0f; s[4].bbox.width = -0.0f; }},
      {"NaN payload", [=](auto& s) { s[3].bbox.y = other_nan; }},
      {"one span fewer", [](auto& s) { s.pop_back(); }},
      {"two spans swapped", [](auto& s) { std::swap(s[0], s[60]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextSpan> base = two_columns();
    // Gives the NaN payload case a NaN to replace; against a plain number any NaN would differ.
    base[3].bbox.y = nan;
    base[4].bbox.width = 0.0f;
    std::vector<TextSpan> changed = base;
    c.change(changed);
    // Repeated for every case, as the cut of the changed page in the round before may have
    // replaced what was kept.
    ASSERT_FALSE(cut_as_assembly(kParams, base));
    // Must precede the next line, which cuts the changed page on this thread.
    EXPECT_FALSE(remembered_order(kParams, changed).has_value());
    EXPECT_EQ(xycut_span_order(kParams, changed), fresh_order(kParams, changed));
  }
  // Fields the cut does not read leave the page the same.
  std::vector<TextSpan> base = two_columns();
  std::vector<TextSpan> recoloured = base;
  for (TextSpan& s : recoloured) s.font_name = "Other", s.char_x_offsets.assign(3, 1.0f);
  ASSERT_FALSE(cut_as_assembly(kParams, base));
  EXPECT_TRUE(remembered_order(kParams, recoloured).has_value());
  // Other parameters are another cut.
  XYCutParameters rows_first = kParams;
  rows_first.columns_first = false;
  EXPECT_FALSE(remembered_order(rows_first, base).has_value());
  EXPECT_EQ(xycut_span_order(rows_first, base), fresh_order(rows_first, base));
  // The second value is the next float above 15, about 15.000001: parameters must match exactly,
  // without a tolerance.
  for (const float gap : {-0.0f, std::nextafter(15.0f, 16.0f)}) {
    XYCutParameters other_gap = kParams;
    other_gap.min_gap = gap;
    ASSERT_FALSE(cut_as_assembly(kParams, base));
    EXPECT_FALSE(remembered_order(other_gap, base).has_value());
  }
  XYCutParameters signed_zero = kParams;
  signed_zero.min_gap = 0.0f;
  ASSERT_FALSE(cut_as_assembly(signed_zero, base));
  // 0.0f == -0.0f holds, so a miss here means that the parameters are compared by their bits.
  signed_zero.min_gap = -0.0f;
  EXPECT_FALSE(remembered_order(signed_zero, base).has_value());
}

TEST(XYCutOrderMemo, DebugRecordsAreLoggedByTheSecondCutToo) {
  const std::vector<TextSpan> spans = two_columns();
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  (void)order_spans_by_xycut(kParams, spans);
  const std::size_t first = sink.records().size();
  // With no records the check below would pass as 0 == 2 * 0.
  ASSERT_GT(first, 0u);
  (void)xycut_span_order(kParams, spans);
  EXPECT_EQ(sink.records().size(), 2 * first);
}

TEST(XYCutOrderMemo, PageWithTooMuchTextIsNotKept) {
  const std::vector<TextSpan> small = two_columns();
  ASSERT_FALSE(cut_as_assembly(kParams, small));
  std::vector<TextSpan> large = small;
  // One byte over 1 MiB (1,048,577) in a single span; the other spans stay as in the small page.
  large[0].text.assign((1u << 20) + 1, 'a');
  ASSERT_FALSE(cut_as_assembly(kParams, large));
  EXPECT_FALSE(remembered_order(kParams, large).has_value());
  // The small page was kept before the large one was cut. A page too large to keep still drops the
  // earlier order.
  EXPECT_FALSE(remembered_order(kParams, small).has_value());
  EXPECT_EQ(xycut_span_order(kParams, large), fresh_order(kParams, large));
}

}  // namespace
}  // namespace pdf_kolim::xycut
