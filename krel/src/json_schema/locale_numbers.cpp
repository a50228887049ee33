/*
 * Turns text into JSON numbers when the digits, separators or surrounding words are not plain
 * JSON. coerce_number_text drives the work from the strictest reading to the loosest: the text as
 * written, then with characters folded to ASCII, then the one number found inside it, then a
 * choice between two separator conventions. The later steps rewrite the text into ASCII digits
 * with a point for decimals before the parsers read it. Integers are tried as digit text before
 * they are read as doubles, so long ones keep every digit. The two grammars are compiled on first
 * use and shared from then on.
 */
#include "json_schema/locale_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "json_repair/integer_text.h"
#include "json_repair/value_compare.h"
#include "json_schema/guided_repair.h"
#include "platform/decimal_powers.h"
#include "platform/json_schema/re2_bridge.h"
#include "platform/parse_number.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace krel {

namespace {

// `\p{Nd}`: the digit class is Unicode-aware, as the number grammar needs.
constexpr const char* kPlainGrammar =
    R"([-+]?(?P<us_multi>\p{Nd}{1,3}(?:,\p{Nd}{3}){2,}(?:\.\p{Nd}+)?)|(?P<us_group_frac>\p{Nd}{1,3},\p{Nd}{3}\.\p{Nd}+))"
    R"(|(?P<eu_struct>\p{Nd}{1,3}(?:\.\p{Nd}{3})+,\p{Nd}+)|(?P<plain>\p{Nd}+(?:\.\p{Nd}+)?(?:[eE][-+]?\p{Nd}+)?))";
// Adds us_single, so that 1,234 is one token once the separators are known. The plain grammar
// finds 1 and 234 there, which is two numbers and therefore no answer. The new group stands after
// eu_struct, which keeps that group's index, and before plain, which would otherwise take the 1
// alone. The optional sign belongs to the first alternative only; for the others
// extract_single_number recovers a minus from the text before the token.
constexpr const char* kLocaleGrammar =
    R"([-+]?(?P<us_multi>\p{Nd}{1,3}(?:,\p{Nd}{3}){2,}(?:\.\p{Nd}+)?)|(?P<us_group_frac>\p{Nd}{1,3},\p{Nd}{3}\.\p{Nd}+))"
    R"(|(?P<eu_struct>\p{Nd}{1,3}(?:\.\p{Nd}{3})+,\p{Nd}+)|(?P<us_single>\p{Nd}{1,3},\p{Nd}{3}))"
    R"(|(?P<plain>\p{Nd}+(?:\.\p{Nd}+)?(?:[eE][-+]?\p{Nd}+)?))";

namespace re2_bridge = platform::json_schema::re2_bridge;

struct Grammar {
  re2_bridge::Regex* re = nullptr;  // kept for the process
  int eu_group = 0;                 // capture index of eu_struct
};

Grammar build(const char* pattern) {
  // Leftmost-first, as RE2 matches by default.
  Grammar g{re2_bridge::compile_bounded(pattern, std::char_traits<char>::length(pattern), 0)};
  if (!g.re) throw std::logic_error("the number-token grammar is a compile-time constant");
  // Both grammars put eu_struct third. The regex library's name map is a
  // standard-library container, which a build on another standard library
  // cannot take from the system library, so the index is fixed here.
  g.eu_group = 3;
  return g;
}

const Grammar& plain_grammar() {
  // A function-local static is initialised once, even with several threads calling.
  static const Grammar g = build(kPlainGrammar);
  return g;
}
const Grammar& locale_grammar() {
  static const Grammar g = build(kLocaleGrammar);
  return g;
}

std::string remove_commas(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ',') out += c;
  return out;
}

// Drops the grouping points and turns the decimal comma into a point: 1.234.567,89 becomes
// 1234567.89.
std::string eu_token_to_plain(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '.') continue;
    out += c == ',' ? '.' : c;
  }
  return out;
}

// Reduces the text before a number to its minus signs and white space, so that words and currency
// marks do not hide a sign: for -$5 the prefix -$ becomes a single minus. Original bytes are
// copied, so multi-byte spaces stay whole for the later trim.
std::string minus_and_space_chars(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(s, pos);
    if (c == U'-' || platform::unicode::is_white_space(c)) out.append(s.substr(at, pos - at));
  }
  return out;
}

bool has_ascii_digit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

JsonValue string_of(std::string_view s) { return JsonValue::string(s); }

std::string expected_text(bool integer, std::string_view path) {
  return std::string("Expected ") + (integer ? "integer" : "number") + " at " + std::string(path) + ".";
}

}  // namespace

// Maps Arabic-Indic, extended Arabic-Indic and fullwidth digits and fullwidth marks to ASCII.
// Digits of other scripts pass through: the grammars still count them as numbers, but the parsers
// cannot read them.
std::string fold_number_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (c >= 0x660 && c <= 0x669) out += static_cast<char>('0' + (c - 0x660));
    else if (c >= 0x6F0 && c <= 0x6F9) out += static_cast<char>('0' + (c - 0x6F0));
    else if (c >= 0xFF10 && c <= 0xFF19) out += static_cast<char>('0' + (c - 0xFF10));
    else if (c == 0xFF05) out += '%';
    else if (c == 0xFF0B) out += '+';
    else if (c == 0xFF0C) out += ',';
    else if (c == 0xFF0D) out += '-';
    else if (c == 0xFF0E) out += '.';
    else if (c == U'_' || c == 0) continue;
    else out.append(text.substr(at, pos - at));
  }
  return out;
}

// Rewrites text to comma grouping and point decimals in one pass, so the two marks can swap
// without being converted twice: with a decimal comma and grouping points, 1.234,56 becomes
// 1,234.56.
std::string apply_locale_marks(std::string_view text, LocaleSeparators marks) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    // The decimal mark is tested first. If the comma test came first, a decimal comma would be
    // kept as a grouping comma.
    if (c == marks.decimal) out += '.';
    else if (c == U',') out += ',';
    else if (marks.grouping == kWhitespaceGrouping && platform::unicode::is_white_space(c)) out += ',';
    else if (c == marks.grouping) out += ',';
    else out.append(text.substr(at, pos - at));
  }
  return out;
}

// Answers only if the text holds exactly one number; none or two give nothing. The text returned
// has no grouping and a point for decimals. Percent is reported as a flag, not applied, because
// the caller treats it differently for integers and other numbers.
std::optional<ExtractedNumber> extract_single_number(std::string_view text, std::optional<LocaleSeparators> locale) {
  std::string n = fold_number_chars(text);
  if (locale) n = apply_locale_marks(n, *locale);
  const Grammar& g = locale ? locale_grammar() : plain_grammar();
  const int groups = re2_bridge::capture_groups(g.re);
  std::vector<re2_bridge::Span> caps(static_cast<std::size_t>(groups) + 1);
  std::size_t pos = 0;
  std::optional<std::size_t> start, end;
  bool eu = false;
  int found = 0;
  while (pos <= n.size()) {
    if (!re2_bridge::search_from(g.re, n.data(), n.size(), pos, caps.data(), groups + 1)) break;
    const std::size_t s = caps[0].begin;
    const std::size_t e = s + caps[0].size;
    if (++found > 1) return std::nullopt;
    start = s;
    end = e;
    eu = caps[static_cast<std::size_t>(g.eu_group)].matched;
    // Moving past an empty match guarantees that the loop ends.
    pos = e > s ? e : e + 1;
  }
  if (found != 1) return std::nullopt;
  // A separator just before the token means that part of a number was left out: in $.5 the token
  // is 5, and reading it as 5 would be wrong by a factor of ten.
  if (*start > 0 && (n[*start - 1] == ',' || n[*start - 1] == '.')) return std::nullopt;
  ExtractedNumber out;
  // The sign must touch the number; in 5 % the space keeps the flag false.
  out.percent = *end < n.size() && n[*end] == '%';
  const std::string_view token = std::string_view(n).substr(*start, *end - *start);
  out.text = eu ? eu_token_to_plain(token) : remove_commas(token);
  const std::string sign = minus_and_space_chars(std::string_view(n).substr(0, *start));
  // Exactly one minus before the number makes it negative. A sign inside the token itself is not
  // in this prefix, so it is not added twice.
  if (platform::unicode::trim_white_space(sign) == "-") out.text.insert(0, "-");
  return out;
}

namespace {

// "12.34", "-7", "0.5": at most 15 digits, with digits on both sides of a
// point. Their value and ten's power are both exact doubles, so one
// division is the correctly rounded answer the general reading gives.
std::optional<double> read_short_decimal(std::string_view text) {
  std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  const bool negative = i == 1;
  std::uint64_t m = 0;
  // A fraction of -1 means no point yet, and from 0 on it counts the digits after it. 12.34 gives
  // m = 1234 and fraction = 2, so 1234 / 100. Leading zeros count towards the 15 digits as well.
  int digits = 0, fraction = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      m = m * 10 + static_cast<unsigned>(c - '0');
      if (++digits > 15) return std::nullopt;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0 && digits > 0) {
      fraction = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || fraction == 0) return std::nullopt;
  const double d = static_cast<double>(m) / platform::kExactPowersOfTen[fraction < 0 ? 0 : fraction];
  return negative ? -d : d;
}

}  // namespace

// The whole text must be a number; trailing characters give nothing. Short decimals take the quick
// path, and the rest goes to the general parser.
std::optional<double> read_double(std::string_view text) {
  if (auto d = read_short_decimal(text)) return d;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Once the plus is removed, +-5 would read as -5, so a second sign is refused here.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  // A parenthesis can occur only in the nan(...) spelling of the C++ number grammar, which is not
  // wanted as a value.
  if (text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = platform::from_chars_double(text.data(), text.data() + text.size(), value);
  if (ptr != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy. 1e999
    // becomes infinity here.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);  // an infinity or zero
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// Accepts an optional sign and ASCII digits, nothing else. Values outside 64 bits are not rounded
// or refused but kept as a big integer when a canonical text can be made.
std::optional<JsonValue> parse_integer_text(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Up to 18 digits always fit in 64 bits.
  if (digits.size() <= 18) {
    std::int64_t sum = 0;
    for (char c : digits) sum = sum * 10 + (c - '0');
    return JsonValue::integer(text.front() == '-' ? -sum : sum);
  }
  std::string_view t = text.front() == '+' ? text.substr(1) : text;
  std::int64_t v = 0;
  // from_chars takes a minus but no plus, which is why the plus is cut off above.
  // 9223372036854775807 is still read here; one more overflows and goes on to the big integer.
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc() && ptr == t.data() + t.size()) return JsonValue::integer(v);
  if (auto canonical = canonical_integer_text(text)) return JsonValue::big_integer(*canonical);
  return std::nullopt;
}

// The exact decimal value of an integral double of magnitude 2^63 or more
// (shortest round-trip digits would name a different integer).
std::string exact_integral_text(double x) {
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(x), &exponent);  // [0.5, 1)
  // A double has 53 significant bits, so scaling by 2^53 gives a whole number with nothing lost.
  // For 2^63, frexp gives 0.5 and 64, so m is 2^52 and 11 doublings remain, ending at
  // 9223372036854775808. A magnitude below 2^53 would leave a negative exponent that the loop
  // ignores, hence the lower bound on the input.
  std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  exponent -= 53;
  std::string digits = std::to_string(m);  // most significant first
  for (; exponent > 0; --exponent) {
    int carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
      const int d = (digits[i] - '0') * 2 + carry;
      digits[i] = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
  }
  return x < 0 ? "-" + digits : digits;
}

std::optional<JsonValue> integral_float_value(double x) {
  // Finite and without a fraction.
  if (!std::isfinite(x) || x != std::trunc(x)) return std::nullopt;
  // The bounds are strict because 2^63 does not fit and converting it would be undefined. Larger
  // values go through text: 1e23 becomes 99999999999999991611392, the value the double really
  // holds.
  if (x < 9223372036854775808.0 && x > -9223372036854775808.0) return JsonValue::integer(static_cast<std::int64_t>(x));
  return JsonValue::big_integer(exact_integral_text(x));
}

std::optional<WrittenNumber> number_as_written(std::string_view text, bool integer) {
  const std::string_view trimmed = platform::unicode::trim_white_space(text);
  if (!integer) {
    if (auto x = read_double(trimmed)) return WrittenNumber{JsonValue::floating(*x), "Coerced string to number"};
    return std::nullopt;
  }
  // Digit text comes first because a double would round it: 9007199254740993 would turn into
  // 9007199254740992. The double reading below serves forms such as 1e3, which gives 1000, while
  // 12.5 gives nothing.
  if (auto v = parse_integer_text(trimmed)) return WrittenNumber{std::move(*v), "Coerced string to integer"};
  if (auto x = read_double(trimmed))
    if (auto v = integral_float_value(*x)) return WrittenNumber{std::move(*v), "Coerced number to integer"};
  return std::nullopt;
}

// Each step runs only if the earlier ones gave no answer. Success goes through done, which logs
// the original text with the new value; failure returns the message for the path.
std::expected<JsonValue, std::string> coerce_number_text(SchemaRepairContext& ctx, std::string_view text,
                                                         bool integer, const PathText& path, const JsonValue& node) {
  auto done = [&](JsonValue v, std::string_view detail) -> std::expected<JsonValue, std::string> {
    if (ctx.logging()) log_entry(ctx, "coerce", path, std::string(detail), string_of(text), v);
    return v;
  };
  // 1. As written.
  if (auto w = number_as_written(text, integer)) return done(std::move(w->value), w->detail);
  // 2. Normalised digits and marks.
  const auto& locale = ctx.locale();
  std::string n = fold_number_chars(text);
  if (locale) n = apply_locale_marks(n, *locale);
  // If folding changed nothing, this would repeat the first step. Grouping commas still stop both
  // parsers here, so 1,234.5 moves on to the extraction.
  if (n != text) {
    if (integer) {
      if (auto v = parse_integer_text(n))
        return done(std::move(*v), "Coerced string to integer (normalized separators and digit groups)");
      if (auto x = read_double(n)) {
        if (auto v = integral_float_value(*x)) return done(std::move(*v), "Coerced number to integer");
        // The text is one complete number with a fraction, so looser readings could not make it an
        // integer and the attempt ends.
        return std::unexpected(expected_text(true, path));
      }
    } else if (auto x = read_double(n)) {
      return done(JsonValue::floating(*x), "Coerced string to number (normalized separators and digit groups)");
    }
  }
  // 3. The single number inside the text.
  constexpr std::string_view kExtracted = "Extracted the single number from a string value";
  if (auto e = extract_single_number(text, locale)) {
    if (integer && !e->percent)
      if (auto v = parse_integer_text(e->text)) return done(std::move(*v), kExtracted);
    if (auto x = read_double(e->text)) {
      // 45% becomes 0.45 for a number and 45 for an integer. 12.5% has no integer reading and
      // fails.
      if (e->percent && !integer)
        return done(JsonValue::floating(*x / 100), "Extracted the single number from a string value (percent as fraction)");
      if (e->percent) {
        if (auto v = integral_float_value(*x)) return done(std::move(*v), "Extracted the single number from a string value (percent as integer)");
        return std::unexpected(expected_text(true, path));
      }
      if (!integer) return done(JsonValue::floating(*x), kExtracted);
      if (auto v = integral_float_value(*x)) return done(std::move(*v), kExtracted);
      return std::unexpected(expected_text(true, path));
    }
  }
  // A given locale already decides the separators, so guessing between conventions is only for
  // calls without one.
  if (locale || !has_ascii_digit(text)) return std::unexpected(expected_text(integer, path));
  // 4. The two conventions.
  struct Candidate {
    JsonValue value;
    std::string_view convention;
  };
  static constexpr std::pair<LocaleSeparators, std::string_view> kConventions[] = {
      {{U'.', U','}, "en-US"}, {{U',', U'.'}, "de-DE"}};
  // Each convention adds at most one candidate. For 1,234 as a number, en-US gives 1234 and de-DE
  // gives 1.234. As an integer, the second has a fraction and only marks the text unreadable, so
  // 1234 wins by type alone.
  std::vector<Candidate> candidates;
  bool unreadable = false;
  for (const auto& [marks, name] : kConventions) {
    auto e = extract_single_number(text, marks);
    if (!e) continue;
    if (e->percent || !integer) {
      auto x = read_double(e->text);
      if (!x) {
        unreadable = true;
        continue;
      }
      if (e->percent && !integer) candidates.push_back({JsonValue::floating(*x / 100), name});
      else if (e->percent) {
        auto v = integral_float_value(*x);
        if (!v) {
          unreadable = true;
          continue;
        }
        candidates.push_back({std::move(*v), name});
      } else {
        candidates.push_back({JsonValue::floating(*x), name});
      }
    } else {
      auto v = parse_integer_text(e->text);
      if (!v) {
        if (auto x = read_double(e->text)) v = integral_float_value(*x);
      }
      if (!v) {
        unreadable = true;
        continue;
      }
      candidates.push_back({std::move(*v), name});
    }
  }
  // 0,000 is zero under both conventions, so there is nothing to choose.
  if (candidates.size() == 2 && json_values_equal(candidates[0].value, candidates[1].value)) candidates.pop_back();
  if (candidates.size() == 1)
    return done(std::move(candidates[0].value), "Disambiguated an ambiguous numeric format by the declared type");
  if (candidates.size() == 2) {
    const bool first = ctx.value_is_valid(candidates[0].value, node);
    const bool second = ctx.value_is_valid(candidates[1].value, node);
    // The schema decides only if it accepts exactly one of them: with a maximum of 100, 1,234
    // becomes 1.234. If both or neither are valid, en-US is assumed below and the other locale is
    // suggested.
    if (first != second)
      return done(std::move(candidates[first ? 0 : 1].value),
                  "Disambiguated an ambiguous numeric format against the schema");
    auto out = done(std::move(candidates[0].value), "Assumed en-US separators for an ambiguous numeric format");
    log_entry(ctx, "suggest", path, "Ambiguous numeric format assumed en-US; pass locale= to override", std::nullopt,
              std::nullopt, "locale='" + std::string(candidates[1].convention) + "'");
    return out;
  }
  // Some convention found a single number that did not fit the type, so naming the locale may
  // help. An example is 3,5 for an integer: en-US sees two numbers and de-DE sees 3.5.
  if (unreadable)
    return std::unexpected(std::string("Expected ") + (integer ? "integer" : "number") + " at " +
                           std::string(std::string_view(path)) +
                           ". (string value could not be coerced: ambiguous numeric format \u2014 pass "
                           "locale='en-US' or 'de-DE' (or a {'decimal': ..., 'grouping': ...} dict) if you know the "
                           "separator convention)");
  return std::unexpected(expected_text(integer, path));
}

}  // namespace krel
