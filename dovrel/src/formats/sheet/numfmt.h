#pragma once
// Spreadsheet number-format codes ("#,##0.00", "0%", "# ?/?", "yyyy-mm-dd"):
// the accepted grammar, the parsed form, the built-in table, and the
// formatting of a value through a parsed code. Dates are not laid out here:
// a date section only says whether it shows a date, a time, a duration.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace dovrel::sheet {

struct FormatToken {
  enum class Kind : std::uint8_t {
    Placeholder,   // ch is '0', '#' or '?'
    DecimalPoint,
    Percent,
    Literal,       // text
    DigitRun,      // text: digits after a fraction slash
    Comma,
    Exponent,      // show_plus: "E+" rather than "E-"
    FractionSlash,
    TextValue,     // "@"
    Space,         // "_x": one blank
  };
  enum class Role : std::uint8_t { Integer, Fraction, Exponent, Numerator, Denominator };
  Kind kind = Kind::Literal;
  char ch = 0;
  Role role = Role::Integer;
  bool show_plus = false;
  std::string text;
  friend bool operator==(const FormatToken&, const FormatToken&) = default;
};

struct SectionCondition {
  enum class Op : std::uint8_t { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
  Op op = Op::Equal;
  double operand = 0;
  bool holds(double value) const;
  friend bool operator==(const SectionCondition&, const SectionCondition&) = default;
};

struct GeneralSection {
  std::string prefix;
  std::string suffix;
  friend bool operator==(const GeneralSection&, const GeneralSection&) = default;
};
struct DateSection {
  bool has_date = false;
  bool has_time = false;
  bool elapsed = false;
  friend bool operator==(const DateSection&, const DateSection&) = default;
};
struct NumberSection {
  std::optional<std::uint64_t> fixed_denominator;
  std::vector<FormatToken> tokens;
  std::uint32_t integer_digits = 0;
  std::uint32_t decimal_digits = 0;
  std::uint32_t numerator_digits = 0;
  std::uint32_t denominator_digits = 0;
  std::uint32_t exponent_digits = 0;
  std::uint32_t thousands_scaling = 0;
  std::uint32_t percent_count = 0;
  bool grouping = false;
  bool has_exponent = false;
  friend bool operator==(const NumberSection&, const NumberSection&) = default;
};
struct TextSection {
  std::vector<FormatToken> tokens;  // Literal, TextValue and Space only
  friend bool operator==(const TextSection&, const TextSection&) = default;
};

struct FormatSection {
  std::variant<GeneralSection, DateSection, NumberSection, TextSection> body;
  std::optional<SectionCondition> condition;
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&body);
  }
  friend bool operator==(const FormatSection&, const FormatSection&) = default;
};

// One to four sections, in the order the code writes them.
struct NumberFormat {
  std::vector<FormatSection> sections;
  friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

// A whole code; none when it is outside the grammar.
std::optional<NumberFormat> parse_format_code(std::string_view code);
// One section's text; none on any failure.
std::optional<FormatSection> parse_number_format(std::string_view section);
// The built-in code of a format id; none for 0 and ids without one.
std::optional<std::string_view> builtin_format_code(std::uint32_t id);

// ---- formatting -------------------------------------------------------------

struct FormatResult {
  struct General {
    double value = 0;
    std::string prefix;
    std::string suffix;
    friend bool operator==(const General&, const General&) = default;
  };
  struct Date {
    bool has_date = false;
    bool has_time = false;
    bool elapsed = false;
    friend bool operator==(const Date&, const Date&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  std::variant<General, Date, Text> value;
  friend bool operator==(const FormatResult&, const FormatResult&) = default;
};

// Never fails: what the format cannot lay out comes back as General with
// the value.
FormatResult format_number(const NumberFormat& format, double value);
// The text a text cell shows; none means the cell text unchanged.
std::optional<std::string> format_text(const NumberFormat& format, std::string_view text);

// A finite non-negative value rounded half up on its 15-digit decimal form
// to `decimals` (at most 512) places: the integer digits without leading
// zeros (empty for zero) and exactly `decimals` fraction digits.
struct RoundedDigits {
  std::string integer;
  std::string fraction;
  friend bool operator==(const RoundedDigits&, const RoundedDigits&) = default;
};
std::optional<RoundedDigits> round_to_decimals(double value, std::uint32_t decimals);
// One text per placeholder: leftmost takes the excess digits, missing
// digits are "0", " " or "" by placeholder.
std::vector<std::string> distribute_digits(std::string_view digits, std::string_view placeholders);

}  // namespace dovrel::sheet
