/*
 * Checks number formats from the parsing of a code to the text shown in a cell. A code is parsed
 * into sections, a value picks its section, and the result is finished text, a date to be laid
 * out, or a fallback to General. Two helpers run this whole path, one from a code and one from a
 * built-in format id. General itself is compared with a slow second implementation over many
 * generated values.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

#include "formats/sheet/cell.h"
#include "formats/sheet/numfmt.h"
#include "platform/log.h"
#include "platform/parse_number.h"

namespace dovrel::sheet {
namespace {

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns a
// string. The placeholder text makes the caller's comparison fail as well.
std::string shown(std::string_view code, double value, bool date1904 = false) {
  const auto format = parse_format_code(code);
  EXPECT_TRUE(format) << code;
  return format ? render_number_cell(&*format, value, date1904) : std::string("<invalid>");
}

// With no custom codes the id can find just a built-in format. The pointer may be null, which
// renders as General.
std::string shown_id(std::uint32_t id, double value, bool date1904 = false) {
  const auto format = resolve_number_format(id, {});
  return render_number_cell(format.get(), value, date1904);
}

// Some cases traced: a trailing comma divides by 1000, so 1234567 shows as 1,235. Each percent
// sign multiplies by 100, so 0.5 under two signs gives 5000. Rounding comes before the exponent is
// settled, so 9.999 becomes 10.00 and then 1.00E+01. With three integer places the exponent moves
// in steps of three, hence 12.3E+3. Without an integer part a fraction stays improper: 1.75 is
// 7/4.
TEST(NumberFormat, CodesAndValues) {
  const struct {
    const char* code;
    double value;
    const char* text;
  } cases[] = {
      {"0%", 0.5, "50%"},
      {"0.0%", 0.5, "50.0%"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0 ;(#,##0)", 5, "5 "},
      {"#,##0 ;(#,##0)", -5, "(5)"},
      {"#,##0,", 1234567, "1,235"},
      {"0.00", 0.125, "0.13"},
      {"0", 2.5, "3"},
      {"0.##", 5, "5"},
      {"0.??", 5, "5.  "},
      {"0.00", -0.001, "-0.00"},
      {"0.00E+00", 1234.5678, "1.23E+03"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"# ?/?", 0.75, " 3/4"},
      {"# ?/?", 1.5, "1 1/2"},
      {"# ?/?", 2, "2 "},
      {"# ?/8", 0.33, " 3/8"},
      {"# ?/8", 1, "1 "},
      {"?\?/??", 1.75, " 7/ 4"},
      {"# ?\?/??", 3.14159265, "3 14/99"},
      {"[<1]0.00%;0", 0.5, "50.00%"},
      {"[<1]0.00%;0", 5, "5"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"\"Total: \"General", 3, "Total: 3"},
      {"General\" kg\"", 2.5, "2.5 kg"},
      {"[$\xE2\x82\xAC-407]0", 4, "\xE2\x82\xAC" "4"},
      {"\\\xE2\x82\xAC" "0", 4, "\xE2\x82\xAC" "4"},
      {"0.0,,", 1234567, "1.2"},
      {"0%%", 0.5, "5000%%"},
      {"@", 7, "7"},
  };
  // The code and value are printed because several cases share a code.
  for (const auto& c : cases) EXPECT_EQ(shown(c.code, c.value), c.text) << c.code << " with " << c.value;
}

TEST(NumberFormat, DatesTimesAndGeneral) {
  EXPECT_EQ(shown_id(14, 45000), "2023-03-15");
  EXPECT_EQ(shown_id(22, 45000.5), "2023-03-15 12:00:00");
  // The same format leaves out the time when the serial has no fraction.
  EXPECT_EQ(shown_id(22, 45000), "2023-03-15");
  // Serial 60 stands for 29 February 1900, a day that did not exist, so it shows as a number; 59
  // and 61 are the real days around it.
  EXPECT_EQ(shown("yyyy-mm-dd", 60), "60");
  EXPECT_EQ(shown("yyyy-mm-dd", 61), "1900-03-01");
  EXPECT_EQ(shown("yyyy-mm-dd", 59), "1900-02-28");
  // In the 1904 system serial 0 is 1 January, so serial 1 is the second.
  EXPECT_EQ(shown("yyyy-mm-dd", 1, true), "1904-01-02");
  // One past the serial of 9999-12-31, the last date that can be shown.
  EXPECT_EQ(shown("yyyy-mm-dd", 2958466), "2958466");
  EXPECT_EQ(shown_id(20, 0.75), "18:00:00");
  // Below 1 there is no day to show, so a pure date format falls back to the number.
  EXPECT_EQ(shown_id(14, 0.75), "0.75");
  // A clock time drops the whole days, while the elapsed format keeps them: 1.1458333 days are
  // 27.5 hours after rounding to the second.
  EXPECT_EQ(shown_id(21, 1.75), "18:00:00");
  EXPECT_EQ(shown_id(46, -0.5), "-12:00:00");
  EXPECT_EQ(shown_id(46, 1.1458333), "27:30:00");
  // A negative value through a date section keeps the date flags; the
  // calendar has no negative serials, so it shows as a number.
  EXPECT_EQ(format_number(*parse_format_code("0;yyyy-mm-dd"), -45000),
            (FormatResult{FormatResult::Date{true, false, false}}));
  EXPECT_EQ(shown("0;yyyy-mm-dd", -45000), "-45000");
  // The sum is slightly above 0.3 as a double; rounding to 15 significant digits removes the
  // excess.
  EXPECT_EQ(render_number_cell(nullptr, 0.1 + 0.2, false), "0.3");
  EXPECT_EQ(render_number_cell(nullptr, 1e20, false), "100000000000000000000");
  EXPECT_EQ(render_number_cell(nullptr, 1.5e-7, false), "0.00000015");
  EXPECT_EQ(render_number_cell(nullptr, 1234.5, false), "1234.5");
  EXPECT_EQ(format_general_number(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(format_general_number(std::nan("")), "NaN");
  // Whole numbers on both sides of fifteen digits, and both zeros.
  const std::pair<double, const char*> whole[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {-42.0, "-42"},
      {999999999999999.0, "999999999999999"},
      {-999999999999999.0, "-999999999999999"},
      {1e15, "1000000000000000"},
      {123456789012345678.0, "123456789012346000"},
  };
  for (const auto& [value, text] : whole) EXPECT_EQ(format_general_number(value), text) << value;
}

// General's definition: round to 15 significant digits, read back, print
// the double in fixed notation.
std::string general_by_definition(double value) {
  // Room for the longest fixed notation of a double, which runs to well over 300 characters for
  // tiny values.
  char buf[512];
  // Precision 14 counts the digits after the point; with the one before it that makes 15.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  double rounded = value;
  // Rounding up can pass the largest double: 1.7976931348623157e308 becomes 1.79769313486232e308,
  // which cannot be read back, so the value is kept as it is.
  if (platform::from_chars_double(buf, r.ptr, rounded).ec != std::errc()) rounded = value;
  r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

TEST(NumberFormat, GeneralMatchesItsDefinition) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(56);
  std::uniform_real_distribution<double> spread(-1e6, 1e6);
  std::vector<double> values = {0.1,  0.5, 1e-5, 1e-300, 99999999999999.95, 9.999999999999999e5, 5e-324, 1.5,
                                12345678901234.5, 99999999999999.5, 9.9999999999999995, 1.0000000000000002};
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach every exponent, and also NaN and infinity, which the check loop skips.
    values.push_back(std::bit_cast<double>(rng()));
    values.push_back(spread(rng));
    values.push_back(std::ldexp(spread(rng), static_cast<int>(rng() % 200) - 100));
    // Exactly on, and just below, a 15-digit midpoint.
    const double midpoint = static_cast<double>(rng() % 1'000'000'000'000'000ULL * 10 + 5) / std::pow(10, rng() % 20);
    values.push_back(midpoint);
    values.push_back(std::nextafter(midpoint, 0.0));
    // Every decade from 1 to 10^14, where the digits come from the exact value.
    values.push_back(std::pow(10.0, static_cast<double>(rng() % 14'000'000) / 1e6));
  }
  for (double v : values) {
    if (std::isnan(v) || std::isinf(v)) continue;
    ASSERT_EQ(format_general_number(v), general_by_definition(v)) << std::hexfloat << v;
    ASSERT_EQ(format_general_number(-v), general_by_definition(-v)) << std::hexfloat << -v;
    char text[kGeneralNumberRoom];
    // The buffer version must give the same text within kGeneralNumberRoom characters; the view
    // takes its end from the returned value, not from a terminator.
    ASSERT_EQ(std::string_view(text, write_general_number(text, v)), general_by_definition(v)) << std::hexfloat << v;
  }
}

TEST(NumberFormat, ParsedForm) {
  auto f = parse_format_code("#,##0.00");
  ASSERT_TRUE(f);
  const auto& n = std::get<NumberSection>(f->sections[0].body);
  EXPECT_TRUE(n.grouping);
  // Counts the placeholders # # # 0; the comma between them sets grouping instead.
  EXPECT_EQ(n.integer_digits, 4u);
  EXPECT_EQ(n.decimal_digits, 2u);
  EXPECT_EQ(std::get<NumberSection>(parse_format_code("0.0,,")->sections[0].body).thousands_scaling, 2u);
  const auto frac = std::get<NumberSection>(parse_format_code("# ?/8")->sections[0].body);
  EXPECT_EQ(frac.fixed_denominator, 8u);
  EXPECT_EQ(std::get<NumberSection>(parse_format_code("?\?/??")->sections[0].body).integer_digits, 0u);
  const struct {
    const char* code;
    bool date, time, elapsed;
  } dates[] = {{"yyyy-mm-dd", true, false, false}, {"h:mm", false, true, false}, {"mm:ss", false, true, false},
               {"m/d/yy h:mm", true, true, false}, {"[h]:mm:ss", false, true, true},  {"d-mmm", true, false, false}};
  // The letter m is a month or a minute depending on its neighbours: in m/d/yy h:mm the first is a
  // month and the one after h is minutes, while mm:ss is time alone.
  for (const auto& d : dates) {
    const auto parsed = parse_format_code(d.code);
    ASSERT_TRUE(parsed) << d.code;
    EXPECT_EQ(std::get<DateSection>(parsed->sections[0].body), (DateSection{d.date, d.time, d.elapsed})) << d.code;
  }
  const auto g = parse_format_code("\"Total: \"General\" kg\"");
  ASSERT_TRUE(g);
  EXPECT_EQ(std::get<GeneralSection>(g->sections[0].body), (GeneralSection{"Total: ", " kg"}));
}

TEST(NumberFormat, ValidityOfCodes) {
  // Among the rejected: a fifth section, a text section before a number section, a condition on
  // the third section, a second exponent, and a quote, bracket or backslash left open at the end.
  for (const char* code : {"0/0.0", "[Color 57]0", "@;0", "0;;;;", "0.0/4", "?/", "0.00E", "0.00E*0", "0E+0E+0",
                           "[DBNum1]0", "[>=100]0;[<0]-0;[=0]0", "0 General", "0;-0;0;0", "\xE2\x82\xAC" "0", "0!",
                           "\"abc", "[Red", "0\\"})
    EXPECT_FALSE(parse_format_code(code)) << code;
  // These are close neighbours of the rejected codes: colour 56 passes where 57 fails, and a
  // fourth section may be empty or text but not a number.
  for (const char* code : {"", "0;", "0;@", "0;-0;0;@", "0;-0;0;", "[Red]0.00", "[>=100]0;[<0]-0;0", "0.0/#",
                           "[Color 56]0", "[color +7]0", "General", "\"x\"@", "[$-409]0", "mmss.0"})
    EXPECT_TRUE(parse_format_code(code)) << code;
}

TEST(NumberFormat, TextCells) {
  const auto bracketed = parse_format_code("0;-0;0;\"[\"@\"]\"");
  ASSERT_TRUE(bracketed);
  EXPECT_EQ(render_text_cell(&*bracketed, "abc"), "[abc]");
  const auto empty_text = parse_format_code("0;-0;0;");
  const auto number_only = parse_format_code("0.00");
  // An empty fourth section hides the text, whereas a format without a text section shows it
  // unchanged.
  EXPECT_EQ(render_text_cell(&*empty_text, "abc"), "");
  EXPECT_EQ(render_text_cell(&*number_only, "abc"), "abc");
  EXPECT_EQ(render_text_cell(nullptr, "a\nb"), "a\nb");
}

TEST(NumberFormat, ResolutionLogsWhatRendersAsGeneral) {
  // Debug level lets the sink keep the messages of every severity that the resolutions below
  // produce.
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  const CustomFormatCodes custom{{164, "0/0.0"}, {165, "0.0"}, {14, "0.000"}};
  EXPECT_EQ(resolve_number_format(164, custom), nullptr);
  EXPECT_EQ(render_number_cell(resolve_number_format(164, custom).get(), 0.5, false), "0.5");
  EXPECT_EQ(resolve_number_format(0, custom), nullptr);
  EXPECT_EQ(resolve_number_format(170, custom), nullptr);
  // A custom code wins over the built-in one.
  EXPECT_EQ(render_number_cell(resolve_number_format(14, custom).get(), 2, false), "2.000");
  const auto messages = capture.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "unsupported number format \"0/0.0\", rendering as General"), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "numFmtId 170 has no resolvable code, rendering as General"),
            messages.end());
  for (const auto& r : capture.records()) EXPECT_EQ(r.target, "dovrel::formats::sheet::xlsx");
  // Id 164 is resolved twice and logs each time, and id 170 adds one more.
  EXPECT_EQ(messages.size(), 3u);  // id 0 is silent

  NumberFormatCache cache(custom);
  // Equal pointers show that the second call gets the format object of the first.
  EXPECT_EQ(cache.resolve(165).get(), cache.resolve(165).get());
}

TEST(NumberFormat, RoundingAndDigits) {
  // Zero has no integer digits at all; whether a 0 appears is left to the placeholders of the
  // format.
  EXPECT_EQ(round_to_decimals(0, 2), (RoundedDigits{"", "00"}));
  // As a double 9.995 lies just below the tie, yet it rounds up, because the rounding works on the
  // short decimal form.
  EXPECT_EQ(round_to_decimals(9.995, 2), (RoundedDigits{"10", "00"}));
  EXPECT_EQ(round_to_decimals(0.6, 0), (RoundedDigits{"1", ""}));
  EXPECT_EQ(round_to_decimals(0.0001, 0), (RoundedDigits{"", ""}));
  EXPECT_FALSE(round_to_decimals(-1, 2));
  EXPECT_FALSE(round_to_decimals(1, 513));
  // Surplus digits go to the first placeholder, so no digit of the number is lost.
  EXPECT_EQ(distribute_digits("12345", "0#"), (std::vector<std::string>{"1234", "5"}));
  // Digits fill from the right; an unused 0 gives a zero, an unused ? a space and an unused #
  // nothing.
  EXPECT_EQ(distribute_digits("5", "0?#0"), (std::vector<std::string>{"0", " ", "", "5"}));
  EXPECT_TRUE(distribute_digits("5", "").empty());
  // Fallbacks to General.
  const auto f = parse_format_code("0.00");
  // Index 0 is the General alternative.
  EXPECT_EQ(format_number(*f, std::numeric_limits<double>::infinity()).value.index(), 0u);
  EXPECT_EQ(std::get<FormatResult::General>(format_number(*parse_format_code("# ?/?"), 1e16).value).value, 1e16);
  EXPECT_EQ(std::get<FormatResult::General>(format_number(*parse_format_code("@"), 3).value).value, 3);
  // 1 meets neither condition, so no section applies and the value goes back to General.
  EXPECT_EQ(std::get<FormatResult::General>(format_number(*parse_format_code("[>5]0;[<-5]0"), 1).value).value, 1);
}

}  // namespace
}  // namespace dovrel::sheet
