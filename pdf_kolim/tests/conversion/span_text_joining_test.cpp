/*
 * Table-driven checks of three functions that turn neighbouring spans into running text: whether a
 * space belongs between two spans, in which order a span's characters are appended, and whether a
 * group of spans is purely right-to-left. One helper builds the spans, and a table row carries a
 * phrase that is printed when it fails. The appending check takes the right-to-left answer as a
 * plain flag, so the functions are tested apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "document/spans/span_text_joining.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

TextSpan sized(std::string text, float x, float width, float size = 10, float y = 0) {
  return testing::make_span({std::move(text), x, y, width, 10, size});
}

TEST(SpanTextJoiningTest, NeedsSpaceInPageText) {
  struct Case {
    TextSpan prev, next;
    bool space;
    const char* what;
  };
  // The gap is next.x minus the end of prev: 22 - (0 + 20) = 2, or 0.2 of size 10, gives a space,
  // while 0.1 does not. Script overrides the gap: Chinese before Latin gets a space at 0.1, and
  // Thai gets none even at 60 units. The "another line" row repeats the first row with only y
  // changed.
  const Case cases[] = {
      {sized("word", 0, 20), sized("next", 22, 20), true, "Latin, gap 0.2 x size"},
      {sized("word", 0, 20), sized("next", 21, 20), false, "Latin, gap 0.1 x size"},
      {sized("\u4E2D\u6587", 0, 20), sized("abc", 21, 20), true, "Chinese then Latin, different width"},
      {sized("\u4E2D\u6587", 0, 20), sized("\u6587", 40, 20), false, "two Chinese spans"},
      {sized("\u0E44\u0E17\u0E22", 0, 20), sized("\u0E20\u0E32", 20, 20), false, "touching Thai"},
      {sized("\u0E44\u0E17\u0E22", 0, 20), sized("\u0E20\u0E32", 80, 20), false, "Thai far apart"},
      {sized("\u0915", 0, 20), sized("\u0916", 50, 20), false, "two Devanagari spans"},
      {sized("word", 0, 20), sized(",", 21, 3), false, "comma close after Latin"},
      {sized("word", 0, 20), sized(",", 22, 3), true, "comma after a gap"},
      {sized("\u0995", 0, 20), sized(",", 30, 3), false, "comma after Bengali"},
      {sized("\u0995", 0, 20), sized("\u0964", 30, 3), false, "danda"},
      {sized("\U0001F600", 0, 10), sized("a", 10, 5), true, "emoji then a letter"},
      {sized("1", 0, 5), sized("\uAC00", 5.5F, 10), false, "digit then Hangul: by the gap"},
      {sized("(", 0, 5), sized("\u4E2D", 5.5F, 10), false, "an opening bracket is a joint"},
      {sized("word", 0, 20), sized("next", 22, 20, 10, 30), false, "another line"},
      {sized("", 0, 20), sized("next", 25, 20), true, "empty text: the gap decides"},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_space_in_page_text(c.prev, c.next), c.space) << c.what;
}

TEST(SpanTextJoiningTest, AppendSpanTextBidi) {
  struct Case {
    std::string text;
    bool logical, rtl_only;
    std::string out;
    const char* what;
  };
  // Reversing code point by code point would put the vowel point before its letter, so a letter
  // and its point move as one unit. In ".12" only the full stop moves; the digits keep their
  // order.
  const Case cases[] = {
      {"םולש", false, false, "שלום", "Hebrew in display order"},
      {"םולש", true, false, "םולש", "already logical"},
      {"בָא", false, false, "אבָ", "a point stays after its letter"},
      {"א a", false, true, "א a", "a Latin letter stops the reversal"},
      {":.", false, true, ".:", "sentence marks reversed"},
      {":.", false, false, ":.", "only in right-to-left-only text"},
      {"12.", false, true, ".12", "a number with its full stop"},
      {"1.5", false, true, "1.5", "two digit runs"},
      {"12", false, true, "12", "no punctuation"},
      {"12a.", false, true, "12a.", "other characters"},
      {"\n", false, true, "\n", "line breaks as usual"},
  };
  for (const Case& c : cases) {
    TextSpan span = sized(c.text, 0, 20);
    span.rtl_draw_logical = c.logical;
    std::string out;
    append_span_text_bidi(out, span, c.rtl_only);
    EXPECT_EQ(out, c.out) << c.what;
  }
}

TEST(SpanTextJoiningTest, IsRtlOnlyText) {
  EXPECT_FALSE(is_rtl_only_text({}));
  // Digits and a full stop are neutral: they do not spoil a Hebrew group, but without a
  // right-to-left letter they do not make one either.
  EXPECT_TRUE(is_rtl_only_text(std::vector{sized("\u05E9\u05DC", 0, 10), sized("12.", 20, 10)}));
  EXPECT_FALSE(is_rtl_only_text(std::vector{sized("\u05E9\u05DC", 0, 10), sized("a", 20, 10)}));
  EXPECT_FALSE(is_rtl_only_text(std::vector{sized("12", 0, 10)}));
}

}  // namespace
}  // namespace pdf_kolim
