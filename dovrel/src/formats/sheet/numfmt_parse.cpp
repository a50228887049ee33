/*
 * Parses a format code in three steps. split_sections cuts the code at its semicolons, a fresh
 * Tokenizer scans each section into tokens and flags, and parse_number_format uses these to choose
 * the classifier that checks the tokens and builds the section. parse_format_code then applies the
 * rules that span sections, such as where text may stand. Failures travel up as none, so one bad
 * section rejects the whole code. Text and number classification move tokens out of the Tokenizer,
 * which therefore serves a single classification.
 */
#include <algorithm>
#include <charconv>

#include "formats/sheet/numfmt.h"
#include "platform/ascii.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace dovrel::sheet {
namespace {

using Kind = FormatToken::Kind;
using Role = FormatToken::Role;

constexpr std::size_t kMaxSections = 4;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim_spaces(std::string_view s) {
  // ASCII white space; codes are ASCII where it matters.
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  return s;
}

// Splits at ";" outside quotes, brackets and two-character escapes.
std::optional<std::vector<std::string_view>> split_sections(std::string_view code) {
  std::vector<std::string_view> sections;
  std::size_t start = 0, i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (c == '"' || c == '[') {
      const std::size_t close = code.find(c == '"' ? '"' : ']', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      if (i + 1 >= code.size()) return std::nullopt;
      // Two bytes are enough even when the escaped character is longer in UTF-8, as its further
      // bytes never equal an ASCII delimiter.
      i += 2;
    } else if (c == ';') {
      sections.push_back(code.substr(start, i - start));
      if (sections.size() >= kMaxSections) return std::nullopt;
      start = ++i;
    } else {
      ++i;
    }
  }
  // The tail is added even when empty, so "" has one section and "0;" has two.
  sections.push_back(code.substr(start));
  return sections;
}

struct Tokenizer {
  std::vector<FormatToken> tokens;
  std::string letters;  // date letters, once per run
  bool elapsed = false;
  bool general = false;
  std::size_t split_point = 0;  // bytes of literal text before "General"
  std::optional<SectionCondition> condition;

  // Neighbouring literals merge into one token. As "General" leaves no token, the text on both
  // sides of it can merge too, which is why split_point counts bytes and not tokens.
  void literal(std::string_view text) {
    if (!tokens.empty() && tokens.back().kind == Kind::Literal) {
      tokens.back().text.append(text);
    } else {
      FormatToken t;
      t.kind = Kind::Literal;
      t.text = std::string(text);
      tokens.push_back(std::move(t));
    }
  }
  void push(Kind kind, char ch = 0) {
    FormatToken t;
    t.kind = kind;
    t.ch = ch;
    tokens.push_back(std::move(t));
  }
  // Has to count the way classify_general joins: a Space is one byte and a literal its own length.
  // Other kinds make that classifier fail, so their size does not matter.
  std::size_t literal_bytes() const {
    std::size_t n = 0;
    for (const auto& t : tokens) n += t.kind == Kind::Space ? 1 : (t.kind == Kind::Literal ? t.text.size() : 0);
    return n;
  }

  bool bracket(std::string_view content) {
    if (content.empty()) return false;
    const char first = content.front();
    if (first == '$') {
      // Keeps the part up to the first hyphen: "$USD-409" gives the literal "USD", and "$-409"
      // gives none.
      std::string_view currency = content.substr(1);
      currency = currency.substr(0, currency.find('-'));
      if (!currency.empty()) literal(currency);
      return true;
    }
    if (first == '<' || first == '=' || first == '>') {
      if (condition) return false;
      SectionCondition cond;
      std::size_t len = 1;
      // The two-character operators come first; otherwise "<=5" would be read as Less with the
      // operand "=5".
      const std::string_view two = content.substr(0, 2);
      if (two == "<=") cond.op = SectionCondition::Op::LessEqual, len = 2;
      else if (two == ">=") cond.op = SectionCondition::Op::GreaterEqual, len = 2;
      else if (two == "<>") cond.op = SectionCondition::Op::NotEqual, len = 2;
      else if (first == '<') cond.op = SectionCondition::Op::Less;
      else if (first == '>') cond.op = SectionCondition::Op::Greater;
      else cond.op = SectionCondition::Op::Equal;
      std::string_view number = trim_spaces(content.substr(len));
      if (!number.empty() && number.front() == '+') number.remove_prefix(1);
      if (number.empty()) return false;
      double value = 0;
      const auto [ptr, ec] = platform::from_chars_double(number.data(), number.data() + number.size(), value);
      if (ec != std::errc() || ptr != number.data() + number.size()) return false;
      cond.operand = value;
      condition = cond;
      return true;
    }
    const char l = lower(first);
    // One letter, repeated or not, marks elapsed time, so "hh" passes while "hm" falls through to
    // the colour names and is refused.
    if ((l == 'h' || l == 'm' || l == 's') &&
        std::all_of(content.begin(), content.end(), [&](char c) { return lower(c) == l; })) {
      letters.push_back(l);
      elapsed = true;
      return true;
    }
    // Colours are checked but not stored, so "[Red]0" parses to the same section as "0".
    const std::string name = platform::ascii::lowered(content);
    static constexpr std::string_view kColours[] = {"black", "blue",    "cyan",  "green",
                                                    "magenta", "red", "white", "yellow"};
    for (const auto colour : kColours)
      if (name == colour) return true;
    if (name.starts_with("color")) {
      const auto n = platform::parse_unsigned<std::uint32_t>(trim_spaces(std::string_view(name).substr(5)));
      return n && *n >= 1 && *n <= 56;
    }
    return false;
  }

  bool run(std::string_view s) {
    std::size_t i = 0;
    char last_letter = 0;  // the date letter of the run in progress
    while (i < s.size()) {
      const char c = s[i];
      const char l = lower(c);
      // Ends the letter run at the first different character, ignoring case. "mmm" is recorded
      // once, and "h:mm" gives "hm".
      if (l != last_letter) last_letter = 0;
      switch (c) {
        case ' ': case '$': case '(': case ')': case '+': case '-': case ':':
          literal(s.substr(i, 1));
          ++i;
          continue;
        case '"': {
          const std::size_t close = s.find('"', i + 1);
          if (close == std::string_view::npos) return false;
          if (close > i + 1) literal(s.substr(i + 1, close - i - 1));
          i = close + 1;
          continue;
        }
        case '\\': case '*': case '_': {
          if (i + 1 >= s.size()) return false;
          // The escaped character is taken as a whole code point so that a multi-byte one is not
          // cut. After '*' it is read past and leaves nothing, and after '_' it becomes one blank
          // whatever it is.
          std::size_t next = i + 1;
          (void)platform::utf8::next_code_point(s, next);
          if (c == '\\') literal(s.substr(i + 1, next - i - 1));
          else if (c == '_') push(Kind::Space);
          i = next;
          continue;
        }
        case '0': case '#': case '?':
          push(Kind::Placeholder, c);
          ++i;
          continue;
        case '.': push(Kind::DecimalPoint); ++i; continue;
        case ',': push(Kind::Comma); ++i; continue;
        case '%': push(Kind::Percent); ++i; continue;
        case '/': push(Kind::FractionSlash); ++i; continue;
        case '@': push(Kind::TextValue); ++i; continue;
        case '[': {
          const std::size_t close = s.find(']', i + 1);
          if (close == std::string_view::npos) return false;
          if (!bracket(s.substr(i + 1, close - i - 1))) return false;
          i = close + 1;
          continue;
        }
        default: break;
      }
      if (c >= '1' && c <= '9') {
        // A run starts with 1 to 9 but may go on with zeros, so "100" is one token, while a
        // leading 0 is a placeholder. Only classify_number accepts a run, as a fixed denominator;
        // the other classifiers refuse it.
        std::size_t end = i + 1;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
        FormatToken t;
        t.kind = Kind::DigitRun;
        t.text = std::string(s.substr(i, end - i));
        tokens.push_back(std::move(t));
        i = end;
        continue;
      }
      if (l == 'e') {
        if (i + 1 >= s.size() || (s[i + 1] != '+' && s[i + 1] != '-')) return false;
        FormatToken t;
        t.kind = Kind::Exponent;
        t.show_plus = s[i + 1] == '+';
        tokens.push_back(std::move(t));
        i += 2;
        continue;
      }
      if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
        // Date letters go to their own string and not to the tokens. The length of a run is lost,
        // as a date section records only which kinds of value it shows.
        if (last_letter != l) letters.push_back(l);
        last_letter = l;
        ++i;
        continue;
      }
      if (l == 'a') {
        if (iequals(s.substr(i, 5), "am/pm")) i += 5;
        else if (iequals(s.substr(i, 3), "a/p")) i += 3;
        else return false;
        letters.push_back('a');
        continue;
      }
      if (l == 'g') {
        if (!iequals(s.substr(i, 7), "general")) return false;
        general = true;
        split_point = literal_bytes();
        i += 7;
        continue;
      }
      return false;
    }
    return true;
  }
};

// Rebuilds the literal text and cuts it where "General" stood. "$General_)" has one byte before it
// and gives the prefix "$" and a blank as suffix; a placeholder, as in "General0", rejects the
// section.
std::optional<FormatSection> classify_general(Tokenizer& tz) {
  std::string joined;
  for (const auto& t : tz.tokens) {
    if (t.kind == Kind::Literal) joined += t.text;
    else if (t.kind == Kind::Space) joined += ' ';
    else return std::nullopt;
  }
  const std::size_t split = std::min(tz.split_point, joined.size());
  return FormatSection{GeneralSection{joined.substr(0, split), joined.substr(split)}, tz.condition};
}

std::optional<FormatSection> classify_date(Tokenizer& tz) {
  // Placeholders, points, commas, slashes and percent signs are tolerated and dropped, which lets
  // "mmss.0" and "m/d/yy" through.
  for (const auto& t : tz.tokens)
    if (t.kind == Kind::DigitRun || t.kind == Kind::Exponent || t.kind == Kind::TextValue) return std::nullopt;
  DateSection d;
  if (tz.elapsed) {
    d.has_time = true;
    d.elapsed = true;
  } else {
    const std::string& ls = tz.letters;
    for (std::size_t i = 0; i < ls.size(); ++i) {
      const char c = ls[i];
      if (c == 'h' || c == 's' || c == 'a') d.has_time = true;
      else if (c == 'y' || c == 'd') d.has_date = true;
      else if (c == 'm') {
        // An m means minutes right after h or right before s, otherwise months. The letters omit
        // separators, so "m/d/yy h:mm" is "mdyhm": the first m counts as a date, the last one as a
        // time.
        const bool minutes = (i > 0 && ls[i - 1] == 'h') || (i + 1 < ls.size() && ls[i + 1] == 's');
        (minutes ? d.has_time : d.has_date) = true;
      }
    }
  }
  return FormatSection{d, tz.condition};
}

// Percent signs and commas turn into literals, so that the result holds just the kinds format_text
// lays out. Placeholders and other number tokens beside "@" reject the section.
std::optional<FormatSection> classify_text(Tokenizer& tz) {
  TextSection text;
  for (auto& t : tz.tokens) {
    switch (t.kind) {
      case Kind::Placeholder: case Kind::DecimalPoint: case Kind::DigitRun: case Kind::Exponent:
      case Kind::FractionSlash:
        return std::nullopt;
      case Kind::Percent:
      case Kind::Comma: {
        FormatToken lit;
        lit.kind = Kind::Literal;
        lit.text = t.kind == Kind::Percent ? "%" : ",";
        text.tokens.push_back(std::move(lit));
        break;
      }
      default: text.tokens.push_back(std::move(t));
    }
  }
  return FormatSection{std::move(text), tz.condition};
}

FormatToken literal_token(std::string text) {
  FormatToken t;
  t.kind = Kind::Literal;
  t.text = std::move(text);
  return t;
}

// Works in two passes. The first gives each placeholder a role from what came before it and
// settles the slashes; the second needs the final positions of the placeholders to settle the
// commas, and counts the digits per role.
std::optional<FormatSection> classify_number(Tokenizer& tz) {
  NumberSection n;
  std::vector<FormatToken>& in = tz.tokens;
  std::vector<FormatToken> out;
  out.reserve(in.size());
  Role role = Role::Integer;
  bool seen_exponent = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    FormatToken& t = in[i];
    switch (t.kind) {
      case Kind::Placeholder:
        if (n.fixed_denominator) return std::nullopt;
        t.role = role;
        out.push_back(std::move(t));
        break;
      case Kind::DecimalPoint:
        // A point is valid only in the integer part, which refuses a second one and one inside an
        // exponent or denominator.
        if (role != Role::Integer) return std::nullopt;
        role = Role::Fraction;
        out.push_back(std::move(t));
        break;
      case Kind::Percent:
        ++n.percent_count;
        out.push_back(std::move(t));
        break;
      case Kind::Exponent:
        if (seen_exponent || role == Role::Denominator) return std::nullopt;
        seen_exponent = true;
        n.has_exponent = true;
        role = Role::Exponent;
        out.push_back(std::move(t));
        break;
      case Kind::FractionSlash: {
        std::size_t trailing = 0;
        for (auto it = out.rbegin(); it != out.rend(); ++it) {
          if (it->kind != Kind::Placeholder || it->role != Role::Integer) break;
          ++trailing;
        }
        if (trailing != 0 && role == Role::Integer && !n.fixed_denominator) {
          for (std::size_t k = 0; k < trailing; ++k) out[out.size() - 1 - k].role = Role::Numerator;
          out.push_back(std::move(t));
          if (i + 1 < in.size() && in[i + 1].kind == Kind::DigitRun) {
            const auto d = platform::parse_unsigned<std::uint64_t>(in[i + 1].text);
            if (!d) return std::nullopt;
            n.fixed_denominator = *d;
            // Stays a token of its own, not merged with later text, because render_fraction finds
            // it by comparing the text. The run is then skipped, since one met by the loop itself
            // is refused.
            out.push_back(literal_token(std::move(in[i + 1].text)));
            ++i;
          }
          role = Role::Denominator;
        } else {
          out.push_back(literal_token("/"));
        }
        break;
      }
      case Kind::DigitRun: return std::nullopt;
      default: out.push_back(std::move(t));
    }
  }
  // Commas: scaling after the last placeholder, grouping between the first
  // and the last, literal elsewhere.
  std::size_t first = out.size(), last = out.size();
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].kind == Kind::Placeholder) {
      if (first == out.size()) first = i;
      last = i;
    }
  std::vector<FormatToken> tokens;
  tokens.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    FormatToken& t = out[i];
    if (t.kind == Kind::Comma) {
      // "#,##0," has a comma of each sort: the first lies between placeholders and groups, the
      // second follows the last placeholder and divides by 1000.
      if (last != out.size() && i > last) {
        ++n.thousands_scaling;
        continue;
      }
      if (first != out.size() && i > first && i < last) {
        n.grouping = true;
        continue;
      }
      tokens.push_back(literal_token(","));
      continue;
    }
    if (t.kind == Kind::Placeholder) {
      // These counts must agree with the kept tokens: decimal_digits sets the length of the
      // fraction string that render_digits indexes once per Fraction placeholder.
      switch (t.role) {
        case Role::Integer: ++n.integer_digits; break;
        case Role::Fraction: ++n.decimal_digits; break;
        case Role::Exponent: ++n.exponent_digits; break;
        case Role::Numerator: ++n.numerator_digits; break;
        case Role::Denominator: ++n.denominator_digits; break;
      }
    }
    tokens.push_back(std::move(t));
  }
  // An exponent or a fraction slash needs digits after it, so "0E+" and "?/" fail.
  if (n.has_exponent && n.exponent_digits == 0) return std::nullopt;
  if (n.numerator_digits != 0 && n.denominator_digits == 0 && !n.fixed_denominator) return std::nullopt;
  n.tokens = std::move(tokens);
  // An empty section arrives here with no tokens and is valid. It prints nothing, which is how
  // "0;" hides negative values.
  return FormatSection{std::move(n), tz.condition};
}

}  // namespace

bool SectionCondition::holds(double value) const {
  switch (op) {
    case Op::Less: return value < operand;
    case Op::LessEqual: return value <= operand;
    case Op::Greater: return value > operand;
    case Op::GreaterEqual: return value >= operand;
    case Op::Equal: return value == operand;
    case Op::NotEqual: return value != operand;
  }
  return false;
}

std::optional<FormatSection> parse_number_format(std::string_view section) {
  Tokenizer tz;
  if (!tz.run(section)) return std::nullopt;
  // The order settles mixed sections. Date letters are looked at before "@", so a section with
  // both reaches classify_date and fails there. Numbers come last and take what remains, the empty
  // section included.
  if (tz.general) return classify_general(tz);
  if (!tz.letters.empty() || tz.elapsed) return classify_date(tz);
  if (std::any_of(tz.tokens.begin(), tz.tokens.end(), [](const FormatToken& t) { return t.kind == Kind::TextValue; }))
    return classify_text(tz);
  return classify_number(tz);
}

std::optional<NumberFormat> parse_format_code(std::string_view code) {
  const auto parts = split_sections(code);
  if (!parts) return std::nullopt;
  NumberFormat format;
  for (const auto part : *parts) {
    auto section = parse_number_format(part);
    if (!section) return std::nullopt;
    format.sections.push_back(std::move(*section));
  }
  const auto& ss = format.sections;
  const auto conditions =
      std::count_if(ss.begin(), ss.end(), [](const FormatSection& s) { return s.condition.has_value(); });
  if (conditions > 2) return std::nullopt;
  const auto is_text = [](const FormatSection& s) { return s.get_if<TextSection>() != nullptr; };
  if (ss.size() < 4) {
    // Text has to stand last and carry no condition, since format_number sets aside only a final
    // text section and format_text reads only that one.
    for (std::size_t i = 0; i < ss.size(); ++i)
      if (is_text(ss[i]) && (i + 1 != ss.size() || ss[i].condition)) return std::nullopt;
  } else {
    for (std::size_t i = 0; i < 3; ++i)
      if (is_text(ss[i])) return std::nullopt;
    const FormatSection& fourth = ss[3];
    const auto* number = fourth.get_if<NumberSection>();
    // The fourth section is for text: either an unconditional text section or one with no tokens,
    // which hides text. "0;0;0;0" therefore fails while "0;0;0;" passes.
    const bool ok = (is_text(fourth) && !fourth.condition) || (number && number->tokens.empty());
    if (!ok) return std::nullopt;
  }
  return format;
}

// The views refer to string literals and so stay valid for the whole run of the program.
std::optional<std::string_view> builtin_format_code(std::uint32_t id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return std::nullopt;
  }
}

}  // namespace dovrel::sheet
