/*
 * Lays a number or a cell text out through a parsed format. format_number picks one section,
 * applies the percent and thousands factors to the magnitude and hands it to the plain, scientific
 * or fraction renderer. The renderers spread decimal digits over the placeholders by role and then
 * walk the tokens in order, so texts and placeholders are paired purely by position. They never
 * see the sign, which format_number adds at the end. A renderer that gives up returns none, and
 * the value comes back as General, unscaled.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "formats/sheet/numfmt.h"

namespace dovrel::sheet {
namespace {

using Kind = FormatToken::Kind;
using Role = FormatToken::Role;

constexpr std::uint32_t kMaxDecimals = 512;
// Below this bound, which is under 2^53, the whole part of a double is exact and its conversion to
// a 64-bit integer cannot overflow.
constexpr double kMaxFractionValue = 1e15;
constexpr double kMaxFixedNumerator = 1e18;

FormatResult general(double value) { return FormatResult{FormatResult::General{value, {}, {}}}; }

// The 15 significant digits and the decimal exponent of a finite value.
void fifteen_digits(double value, char digits[15], int& exponent) {
  // The layout read here is one digit, a point, fourteen digits, then the exponent: 1234.5 is
  // 1.23450000000000e+03, so exponent is 3. A minus would shift all of it, so callers pass
  // magnitudes.
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const char* p = buf;
  digits[0] = *p++;
  ++p;  // the point
  std::memcpy(digits + 1, p, 14);
  p += 14 + 1;  // digits, "e"
  int e = 0;
  std::from_chars(*p == '+' ? p + 1 : p, r.ptr, e);
  exponent = e;
}

// The decimal exponent of the value's shortest scientific form.
int shortest_exponent(double value) {
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', r.ptr - buf));
  int exponent = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);
  return exponent;
}

std::string placeholders_of(const NumberSection& s, Role role) {
  std::string out;
  for (const auto& t : s.tokens)
    if (t.kind == Kind::Placeholder && t.role == role) out.push_back(t.ch);
  return out;
}

std::string render_digits(const NumberSection& s, const RoundedDigits& digits, const std::string& exponent_digits,
                          bool exponent_negative) {
  const std::string int_ph = placeholders_of(s, Role::Integer);
  const std::string frac_ph = placeholders_of(s, Role::Fraction);
  const auto int_texts = distribute_digits(digits.integer, int_ph);
  const auto exp_texts = distribute_digits(exponent_digits, placeholders_of(s, Role::Exponent));

  // u is the fraction's length without trailing zeros, t the place of the last '0' placeholder,
  // and the larger one, m, is how many fraction digits show. For 1.5 under "0.00#" the fraction is
  // "500", u is 1, t is 2, and the result is 1.50.
  std::size_t u = digits.fraction.size();
  while (u > 0 && digits.fraction[u - 1] == '0') --u;
  std::size_t t = 0;
  for (std::size_t i = 0; i < frac_ph.size(); ++i)
    if (frac_ph[i] == '0') t = i + 1;
  const std::size_t m = std::max(u, t);
  // With no fraction digit to show, "#.##" drops the point, so 3 reads "3". A '?' keeps it because
  // its blanks still hold the column, and so does a code with nothing after the point, such as
  // "0.".
  const bool show_point = m != 0 || frac_ph.find('?') != std::string::npos || frac_ph.empty();

  std::size_t int_digit_total = 0;
  for (const auto& text : int_texts)
    for (const char c : text) int_digit_total += (c >= '0' && c <= '9');

  std::string out;
  std::size_t int_index = 0, frac_index = 0, exp_index = 0, int_digits_written = 0;
  for (const auto& tok : s.tokens) {
    switch (tok.kind) {
      case Kind::Placeholder:
        if (tok.role == Role::Integer) {
          for (const char c : int_texts[int_index]) {
            out.push_back(c);
            if (c < '0' || c > '9') continue;
            ++int_digits_written;
            // Digits still to come decide the comma, so a text of several digits is grouped too:
            // 1234567 under "#,##0" arrives as "1234", "5", "6", "7" and gets commas with 6 and 3
            // digits left. Padding zeros count, so 5 under "0,000" is 0,005.
            const std::size_t left = int_digit_total - int_digits_written;
            if (s.grouping && left > 0 && left % 3 == 0) out.push_back(',');
          }
          ++int_index;
        } else if (tok.role == Role::Fraction) {
          if (frac_index < m) out.push_back(digits.fraction[frac_index]);
          else if (tok.ch == '?') out.push_back(' ');
          ++frac_index;
        } else if (tok.role == Role::Exponent) {
          out += exp_texts[exp_index++];
        }
        break;
      case Kind::DecimalPoint:
        if (show_point) out.push_back('.');
        break;
      case Kind::Percent: out.push_back('%'); break;
      case Kind::Literal: out += tok.text; break;
      case Kind::Space: out.push_back(' '); break;
      case Kind::Exponent:
        out.push_back('E');
        if (exponent_negative) out.push_back('-');
        else if (tok.show_plus) out.push_back('+');
        break;
      default: break;
    }
  }
  return out;
}

std::optional<std::string> render_plain(const NumberSection& s, double w) {
  auto digits = round_to_decimals(w, s.decimal_digits);
  if (!digits) return std::nullopt;
  return render_digits(s, *digits, {}, false);
}

std::optional<std::string> render_scientific(const NumberSection& s, double w) {
  RoundedDigits digits;
  std::int64_t power = 0;
  if (w == 0) {
    digits.fraction.assign(s.decimal_digits, '0');
  } else {
    const std::int64_t k = s.integer_digits == 0 ? 1 : s.integer_digits;
    const std::int64_t e = shortest_exponent(w);
    // The power is the largest multiple of k not above e, hence the rounding down for negative e.
    // Under "##0.0E+0" k is 3: 12345 has e 4 and power 3, giving 12.3E+3, while 0.00012 has e -4
    // and power -6, giving 120.0E-6.
    power = (e >= 0 ? e / k : -((-e + k - 1) / k)) * k;
    // Rounding can add an integer digit. Under "0.0E+0" 9.99 becomes 10.0, so the second pass
    // raises the power by k and rounds 0.999 to 1.0, which gives 1.0E+1.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (power < std::numeric_limits<std::int32_t>::min() || power > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
      const double mantissa = w / std::pow(10.0, static_cast<double>(power));
      auto rounded = round_to_decimals(mantissa, s.decimal_digits);
      if (!rounded) return std::nullopt;
      digits = std::move(*rounded);
      if (attempt == 0 && static_cast<std::int64_t>(digits.integer.size()) > k) {
        power += k;
        continue;
      }
      break;
    }
  }
  std::string exp = std::to_string(power < 0 ? -power : power);
  std::size_t want = 0;
  for (const auto& t : s.tokens) want += t.kind == Kind::Placeholder && t.role == Role::Exponent;
  // Zeros fill the exponent up to its placeholder count whatever characters those are, so
  // distribute_digits has nothing left to pad.
  if (exp.size() < want) exp.insert(0, want - exp.size(), '0');
  return render_digits(s, digits, exp, power < 0);
}

// The closest fraction to f with a denominator up to `bound`, by the
// continued-fraction expansion of f's exact binary value.
std::pair<std::uint64_t, std::uint64_t> best_fraction(double f, std::uint64_t bound) {
  using u128 = unsigned __int128;
  if (f <= 0) return {0, 1};
  int exp2 = 0;
  const double mant = std::frexp(f, &exp2);  // f = mant * 2^exp2, mant in [0.5, 1)
  const auto m53 = static_cast<std::uint64_t>(std::ldexp(mant, 53));
  // f = m53 * 2^(exp2 - 53)
  int shift = 53 - exp2;
  u128 p = m53, q = 1;
  if (shift <= 0) {
    p <<= -shift;  // f < 1e15, so this stays small
  } else {
    // Strip common factors of two first.
    std::uint64_t mm = m53;
    while (shift > 0 && (mm & 1) == 0) mm >>= 1, --shift;
    // The denominator 2^shift has to fit in 128 bits. A value that needs more is below 2^-75, so 0
    // is its closest fraction within a 64-bit bound.
    if (shift > 127) return {0, 1};
    p = mm;
    q = u128(1) << shift;
  }
  const double exact = f;
  // h1/k1 is the latest convergent and h2/k2 the one before; the start values 1/0 and 0/1 make the
  // first step yield the whole part over 1.
  u128 h1 = 1, h2 = 0, k1 = 0, k2 = 1;
  for (;;) {
    const u128 a = p / q;
    if (k1 != 0 && a > (u128(bound) - k2) / k1) {
      // The next convergent is too large, so the largest partial step that fits competes with the
      // current one. For 0.14159 and bound 99 the convergent is 1/7, mult is 14, and the resulting
      // 14/99 is closer. On a tie the convergent wins.
      const u128 mult = (u128(bound) - k2) / k1;
      const u128 hs = mult * h1 + h2, ks = mult * k1 + k2;
      const long double ef = exact;
      const long double d_conv = std::fabs(ef - static_cast<long double>(h1) / static_cast<long double>(k1));
      const long double d_semi = std::fabs(ef - static_cast<long double>(hs) / static_cast<long double>(ks));
      if (d_semi < d_conv) return {static_cast<std::uint64_t>(hs), static_cast<std::uint64_t>(ks)};
      return {static_cast<std::uint64_t>(h1), static_cast<std::uint64_t>(k1)};
    }
    const u128 h = a * h1 + h2, k = a * k1 + k2;
    h2 = h1, h1 = h, k2 = k1, k1 = k;
    const u128 r = p - a * q;
    if (r == 0) return {static_cast<std::uint64_t>(h1), static_cast<std::uint64_t>(k1)};
    p = q;
    q = r;
  }
}

std::optional<std::string> render_fraction(const NumberSection& s, double w) {
  if (w >= kMaxFractionValue) return std::nullopt;
  // Without integer placeholders the whole value goes into the numerator, so 2.5 under "?/?" is
  // 5/2.
  const bool mixed = s.integer_digits > 0;
  double v = mixed ? std::trunc(w) : 0;
  const double f = w - v;
  std::uint64_t numerator = 0, denominator = 1;
  if (s.fixed_denominator) {
    denominator = *s.fixed_denominator;
    // A fixed denominator is not reduced: 2.3 under "# ?/8" rounds 2.4 to 2 and shows 2 2/8.
    const double n = std::round(f * static_cast<double>(denominator));
    if (!(n < kMaxFixedNumerator)) return std::nullopt;
    numerator = static_cast<std::uint64_t>(n);
  } else {
    std::uint64_t bound = std::numeric_limits<std::uint64_t>::max();
    if (s.denominator_digits < 20) {
      std::uint64_t p10 = 1;
      for (std::uint32_t i = 0; i < s.denominator_digits; ++i) p10 *= 10;
      bound = p10 - 1;
    }
    if (bound == 0) bound = 1;
    std::tie(numerator, denominator) = best_fraction(f, bound);
  }
  auto whole = static_cast<std::uint64_t>(v);
  // A fraction that rounds to 1 moves into the whole part: 2.99 under "# ?/?" has the best
  // fraction 1/1 and shows 3.
  if (mixed && numerator == denominator && numerator != 0) ++whole, numerator = 0;
  std::string int_digits = whole != 0 ? std::to_string(whole) : (numerator != 0 ? "" : "0");
  const bool hide = mixed && numerator == 0;
  const std::string fixed_text = s.fixed_denominator ? std::to_string(*s.fixed_denominator) : std::string();

  const auto int_texts = distribute_digits(int_digits, placeholders_of(s, Role::Integer));
  const auto num_texts = distribute_digits(std::to_string(numerator), placeholders_of(s, Role::Numerator));
  const auto den_texts = distribute_digits(std::to_string(denominator), placeholders_of(s, Role::Denominator));
  std::size_t ii = 0, ni = 0, di = 0;
  std::string out;
  for (const auto& t : s.tokens) {
    switch (t.kind) {
      case Kind::Placeholder:
        if (t.role == Role::Integer) out += int_texts[ii++];
        else if (t.role == Role::Numerator) {
          if (!hide) out += num_texts[ni];
          ++ni;
        } else if (t.role == Role::Denominator) {
          if (!hide) out += den_texts[di];
          ++di;
        }
        break;
      case Kind::FractionSlash:
        if (!hide) out.push_back('/');
        break;
      case Kind::Percent: out.push_back('%'); break;
      case Kind::Literal:
        // The parser stores a fixed denominator as a literal of its own, so it is recognised by
        // its text and dropped with the hidden fraction.
        if (!(hide && s.fixed_denominator && t.text == fixed_text)) out += t.text;
        break;
      case Kind::Space: out.push_back(' '); break;
      default: break;
    }
  }
  return out;
}

}  // namespace

std::optional<RoundedDigits> round_to_decimals(double value, std::uint32_t decimals) {
  if (!std::isfinite(value) || value < 0 || decimals > kMaxDecimals) return std::nullopt;
  char d15[15];
  int x = 0;
  fifteen_digits(value, d15, x);
  // How many digits survive: x + 1 integer digits plus the decimals. 2.675 at 2 places keeps 3,
  // the next digit 5 turns 267 into 268, and the result is 2.68 although the binary value lies
  // just below 2.675.
  const std::int64_t keep = static_cast<std::int64_t>(x) + 1 + decimals;
  std::string digits;
  // A negative keep means the value is under a tenth of the last place and rounds to zero. At keep
  // 0 no digit stays, but the first one can still round up: 0.06 at 1 place becomes 0.1.
  if (keep >= 0) {
    if (keep < 15) {
      digits.assign(d15, static_cast<std::size_t>(keep));
      if (d15[keep] >= '5') {
        std::size_t i = digits.size();
        for (; i > 0; --i) {
          if (digits[i - 1] == '9') {
            digits[i - 1] = '0';
          } else {
            ++digits[i - 1];
            break;
          }
        }
        if (i == 0) digits.insert(digits.begin(), '1');
      }
    } else {
      digits.assign(d15, 15);
      digits.append(static_cast<std::size_t>(keep - 15), '0');
    }
  }
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  // Puts back the zeros the fraction needs: 0.05 at 2 places leaves "5" here and becomes "05" with
  // an empty integer part.
  if (digits.size() < decimals) digits.insert(0, decimals - digits.size(), '0');
  RoundedDigits out;
  out.integer = digits.substr(0, digits.size() - decimals);
  out.fraction = digits.substr(digits.size() - decimals);
  return out;
}

std::vector<std::string> distribute_digits(std::string_view digits, std::string_view placeholders) {
  const std::size_t p = placeholders.size(), l = digits.size();
  std::vector<std::string> out;
  if (p == 0) return out;
  out.reserve(p);
  // With digits to spare, "1234" over two placeholders gives "123" and "4".
  if (p <= l) {
    out.emplace_back(digits.substr(0, l - p + 1));
    for (std::size_t i = l - p + 1; i < l; ++i) out.emplace_back(1, digits[i]);
    return out;
  }
  for (std::size_t i = 0; i < p - l; ++i) {
    const char c = placeholders[i];
    out.emplace_back(c == '0' ? "0" : (c == '?' ? " " : ""));
  }
  for (const char c : digits) out.emplace_back(1, c);
  return out;
}

FormatResult format_number(const NumberFormat& format, double value) {
  if (!std::isfinite(value)) return general(value);
  const auto& all = format.sections;
  if (all.empty()) return general(value);
  // Counts the sections open to numbers. A final text section is not among them, nor is a fourth
  // section of another kind, which parse_format_code accepts only when empty.
  std::size_t serving = all.size();
  if (all.back().get_if<TextSection>()) serving = all.size() - 1;
  else if (all.size() == 4) serving = 3;
  if (serving == 0) return general(value);

  const FormatSection* chosen = nullptr;
  bool add_minus = false;
  double used = value;
  bool any_condition = false;
  for (std::size_t i = 0; i < serving; ++i) any_condition |= all[i].condition.has_value();
  if (any_condition) {
    // The first section that holds wins, and one without a condition takes what is left. The value
    // keeps its sign, so a minus is added whichever section is chosen.
    for (std::size_t i = 0; i < serving && !chosen; ++i)
      if (!all[i].condition || all[i].condition->holds(value)) chosen = &all[i];
    if (!chosen) return general(value);
    add_minus = true;
  } else if (serving == 1) {
    chosen = &all[0];
    add_minus = true;
  } else if (serving == 2) {
    // The second section receives the magnitude and no automatic minus, since it shows the sign
    // its own way: -5 under "0;(0)" is (5).
    if (value >= 0) chosen = &all[0];
    else chosen = &all[1], used = -value;
  } else {
    if (value > 0) chosen = &all[0];
    else if (value < 0) chosen = &all[1], used = -value;
    else chosen = &all[2];
  }

  if (const auto* g = chosen->get_if<GeneralSection>())
    return FormatResult{FormatResult::General{used, g->prefix, g->suffix}};
  if (const auto* d = chosen->get_if<DateSection>())
    return FormatResult{FormatResult::Date{d->has_date, d->has_time, d->elapsed}};
  const auto* n = chosen->get_if<NumberSection>();
  if (!n) return general(value);

  double w = std::fabs(used);
  // A percent sign can push a huge value to infinity, and then General shows the original one.
  // Scaling works the other way: 1234567 under "0.0,," is divided twice and shows 1.2.
  for (std::uint32_t i = 0; i < n->percent_count && std::isfinite(w); ++i) w *= 100;
  for (std::uint32_t i = 0; i < n->thousands_scaling && std::isfinite(w); ++i) w /= 1000;
  if (!std::isfinite(w)) return general(value);

  std::optional<std::string> text;
  if (n->has_exponent) text = render_scientific(*n, w);
  else if (n->numerator_digits > 0) text = render_fraction(*n, w);
  else text = render_plain(*n, w);
  if (!text) return general(value);
  // The minus goes ahead of leading literals, so -5 under "$0" is -$5.
  if (add_minus && used < 0) text->insert(text->begin(), '-');
  return FormatResult{FormatResult::Text{std::move(*text)}};
}

std::optional<std::string> format_text(const NumberFormat& format, std::string_view text) {
  const auto& all = format.sections;
  if (!all.empty()) {
    if (const auto* t = all.back().get_if<TextSection>()) {
      std::string out;
      for (const auto& tok : t->tokens) {
        if (tok.kind == Kind::Literal) out += tok.text;
        else if (tok.kind == Kind::TextValue) out += text;
        else if (tok.kind == Kind::Space) out.push_back(' ');
      }
      return out;
    }
  }
  // An empty fourth section hides text, so "0;0;0;" shows an empty string instead of the cell
  // text.
  if (all.size() == 4) return std::string();
  return std::nullopt;
}

}  // namespace dovrel::sheet
