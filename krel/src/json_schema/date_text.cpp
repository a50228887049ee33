// Our own readers on <chrono> calendar types: an ISO calendar date, RFC 3339
// date-times with an offset, ISO civil date-times, and a strftime subset
// whose widths and white-space rules are fixed here (the C library's and
// std::chrono::parse's differ between implementations).
#include "json_schema/date_text.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/unicode_props.h"

namespace krel {

namespace {

namespace chr = std::chrono;

// Raw numbers as strptime_whole read them; an empty field was not in the pattern. Ranges are
// checked only in date_of and time_of.
struct Fields {
  std::optional<int> year, month, day, hour, minute, second;
};

// A time of day without a zone; the readers here fill it only with hours up to 23, minutes and
// seconds up to 59 and nanos below 1,000,000,000.
struct CivilTime {
  int hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
};

// Must stay lower case, as match_month_name lowers only the input, and in calendar order, as the
// index plus one is the month number.
constexpr std::array<std::string_view, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                      "july",    "august",   "september", "october", "november", "december"};

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Up to `max` digits (at least one).
std::optional<int> read_digits(std::string_view s, std::size_t& pos, std::size_t max) {
  // The callers' limits of 2 and 4 digits keep v far from overflow. Digits past the limit stay
  // unread: "12345" with a limit of 4 gives 1234 and leaves pos at the 5.
  std::size_t n = 0;
  int v = 0;
  while (pos < s.size() && n < max && digit(s[pos])) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  if (n == 0) return std::nullopt;
  return v;
}

// Needs pos <= s.size(), or the unsigned subtraction below wraps around. pos and month change only
// on a match.
bool match_month_name(std::string_view s, std::size_t& pos, bool full, int& month) {
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    // The short form takes just three letters, so "June" read as %b leaves an "e" that the rest of
    // the pattern refuses; full names need the %B patterns.
    const std::string_view name = full ? kMonths[m] : kMonths[m].substr(0, 3);
    if (s.size() - pos < name.size()) continue;
    bool eq = true;
    for (std::size_t i = 0; i < name.size() && eq; ++i) eq = lower(s[pos + i]) == name[i];
    if (eq) {
      pos += name.size();
      month = static_cast<int>(m) + 1;
      return true;
    }
  }
  return false;
}

// The whole text against a pattern of %Y %m %d %H %M %S %B %b, spaces and
// literal characters.
std::optional<Fields> strptime_whole(std::string_view s, std::string_view pattern) {
  Fields f;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char p = pattern[i];
    // A space in the pattern matches any run of white space, even none, so "March 5,2024" fits "%B
    // %d, %Y".
    if (p == ' ') {
      while (pos < s.size() && ascii_space(s[pos])) ++pos;
      continue;
    }
    if (p != '%') {
      if (pos >= s.size() || s[pos] != p) return std::nullopt;
      ++pos;
      continue;
    }
    // A pattern must not end in a lone '%', or this would read past its end.
    const char d = pattern[++i];
    if (d == 'B' || d == 'b') {
      int m = 0;
      if (!match_month_name(s, pos, d == 'B', m)) return std::nullopt;
      f.month = m;
      continue;
    }
    while (pos < s.size() && ascii_space(s[pos])) ++pos;
    // The year may have a sign and one to four digits and is taken literally: 24 is the year 24,
    // not 2024.
    if (d == 'Y') {
      bool negative = false;
      if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
      auto y = read_digits(s, pos, 4);
      if (!y) return std::nullopt;
      f.year = negative ? -*y : *y;
      continue;
    }
    auto v = read_digits(s, pos, 2);
    if (!v) return std::nullopt;
    switch (d) {
      case 'm': f.month = v; break;
      case 'd': f.day = v; break;
      case 'H': f.hour = v; break;
      case 'M': f.minute = v; break;
      case 'S': f.second = v; break;
      default: return std::nullopt;
    }
  }
  // Text left over is a mismatch, which is how "10:30:15" fails "%H:%M" and goes on to "%H:%M:%S".
  if (pos != s.size()) return std::nullopt;
  return f;
}

std::optional<chr::year_month_day> civil_date(int y, int m, int d) {
  // The range test comes first because chrono's month and day store only small unsigned values.
  // ok() then checks the length of the month, so 2023-02-29 is refused.
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  const chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(m)}, chr::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

std::optional<chr::year_month_day> date_of(const Fields& f) {
  if (!f.year || !f.month || !f.day) return std::nullopt;
  return civil_date(*f.year, *f.month, *f.day);
}

std::optional<CivilTime> time_of(const Fields& f) {
  if (!f.hour || !f.minute) return std::nullopt;
  // Missing seconds count as 0, while hour and minute are required. Lower bounds need no test, as
  // read_digits never gives a negative number.
  const int s = f.second.value_or(0);
  if (*f.hour > 23 || *f.minute > 59 || s > 59) return std::nullopt;
  return CivilTime{*f.hour, *f.minute, s, 0};
}

std::string print_date(const chr::year_month_day& d) {
  const int y = static_cast<int>(d.year());
  char buf[32];
  // Years before 0 get a minus sign and six digits. An offset can lead there:
  // 0000-01-01T00:00:00+01:00 becomes -000001-12-31T23:00:00Z.
  if (y < 0) std::snprintf(buf, sizeof buf, "-%06d-%02u-%02u", -y, unsigned(d.month()), unsigned(d.day()));
  else std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, unsigned(d.month()), unsigned(d.day()));
  return buf;
}

std::string print_time(const CivilTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  std::string out = buf;
  if (t.nanos != 0) {
    char frac[16];
    // Padding to nine digits keeps the leading zeros of the fraction: 50000000 nanos print as
    // "050000000", which is trimmed to ".05".
    std::snprintf(frac, sizeof frac, "%09u", t.nanos);
    std::string f = frac;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += '.';
    out += f;
  }
  return out;
}

// "YYYY-MM-DD" exactly.
std::optional<chr::year_month_day> read_iso_date(std::string_view s, std::size_t& pos) {
  std::size_t p = pos;
  // Guarantees that the fixed offsets below are in range, given pos <= s.size(). Text after the
  // ten characters is left for the caller to judge.
  if (s.size() - p < 10) return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!digit(s[p + i])) return std::nullopt;
  if (s[p + 4] != '-' || s[p + 7] != '-') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (s[p + at + i] - '0');
    return v;
  };
  auto d = civil_date(num(0, 4), num(5, 2), num(8, 2));
  // pos moves only for a date that exists, so a failed read leaves the caller's position alone.
  if (d) pos = p + 10;
  return d;
}

// "HH:MM" with optional ":SS" and fraction; seconds required when asked.
std::optional<CivilTime> read_iso_time(std::string_view s, std::size_t& pos, bool need_seconds) {
  auto two = [&](std::size_t at) -> std::optional<int> {
    if (at + 2 > s.size() || !digit(s[at]) || !digit(s[at + 1])) return std::nullopt;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
  };
  // Works on a copy of the position; pos is written only once the whole time has passed its
  // checks.
  std::size_t p = pos;
  auto h = two(p);
  if (!h || p + 2 >= s.size() || s[p + 2] != ':') return std::nullopt;
  auto m = two(p + 3);
  if (!m) return std::nullopt;
  p += 5;
  CivilTime t{*h, *m, 0, 0};
  if (p < s.size() && s[p] == ':') {
    auto sec = two(p + 1);
    if (!sec) return std::nullopt;
    t.second = *sec;
    p += 3;
    if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
      ++p;
      std::size_t n = 0;
      std::uint32_t nanos = 0;
      while (p < s.size() && digit(s[p])) {
        // Digits past the ninth are read but not used, so the fraction is cut, not rounded, and
        // nanos cannot overflow.
        if (n < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[p] - '0');
        ++n;
        ++p;
      }
      if (n == 0) return std::nullopt;
      // Scales a short fraction to nanoseconds: ".5" has n = 1, and eight multiplications give
      // 500000000.
      for (std::size_t i = n; i < 9; ++i) nanos *= 10;
      t.nanos = nanos;
    }
  } else if (need_seconds) {
    return std::nullopt;
  }
  // A leap second (60) is not a civil time.
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  pos = p;
  return t;
}

// Reads a date, a separator, a time with seconds and a required offset, then gives the same
// instant in UTC, ending in Z.
std::optional<std::string> read_rfc3339(std::string_view s) {
  std::size_t pos = 0;
  auto date = read_iso_date(s, pos);
  if (!date || pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  auto time = read_iso_time(s, pos, true);
  if (!time || pos >= s.size()) return std::nullopt;
  int offset_minutes = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    // Exactly six characters must be left, which keeps the indexes below in range and lets nothing
    // follow the offset.
    if (s.size() - pos != 6 || s[pos + 3] != ':') return std::nullopt;
    for (std::size_t i : {1u, 2u, 4u, 5u})
      if (!digit(s[pos + i])) return std::nullopt;
    const int oh = (s[pos + 1] - '0') * 10 + (s[pos + 2] - '0');
    const int om = (s[pos + 4] - '0') * 10 + (s[pos + 5] - '0');
    if (oh > 23 || om > 59) return std::nullopt;
    // The sign covers hours and minutes together, so -05:30 is -330 minutes.
    offset_minutes = sign * (oh * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const chr::sys_seconds local = chr::sys_days(*date) + chr::hours(time->hour) + chr::minutes(time->minute) +
                                 chr::seconds(time->second);
  // Local time is ahead of UTC by the offset, hence the subtraction: 2024-01-01T01:00:00+02:00
  // becomes 2023-12-31T23:00:00Z.
  const chr::sys_seconds utc = local - chr::minutes(offset_minutes);
  // floor rounds down even before 1970, so the time of day taken from the difference is never
  // negative.
  const chr::sys_days day = chr::floor<chr::days>(utc);
  const chr::hh_mm_ss hms{utc - day};
  // The fraction is carried over unchanged, because offsets are whole minutes.
  const CivilTime t{static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                    static_cast<int>(hms.seconds().count()), time->nanos};
  return print_date(chr::year_month_day{day}) + "T" + print_time(t) + "Z";
}

// Without an offset the time is printed as written, with no Z and no shift; "2024-03-05T10:30"
// gains ":00". A space as separator is left to the patterns of parse_date_time.
std::optional<std::string> read_iso_civil_date_time(std::string_view s) {
  std::size_t pos = 0;
  auto date = read_iso_date(s, pos);
  if (!date || pos >= s.size() || (s[pos] != 'T' && s[pos] != 't')) return std::nullopt;
  ++pos;
  auto time = read_iso_time(s, pos, false);
  if (!time || pos != s.size()) return std::nullopt;
  return print_date(*date) + "T" + print_time(*time);
}

DateParseOutcome normalized(std::string text) { return {DateParseOutcome::Kind::Normalized, std::move(text)}; }

// Tries the forms with one possible reading first and the slash forms with the year last at the
// end, since those may read two ways.
DateParseOutcome parse_date(std::string_view s) {
  std::size_t pos = 0;
  if (auto d = read_iso_date(s, pos); d && pos == s.size()) return normalized(print_date(*d));
  static constexpr std::string_view kPatterns[] = {"%B %d, %Y", "%B %d %Y", "%b %d, %Y", "%b %d %Y", "%d %B %Y",
                                                   "%d %B, %Y", "%d %b %Y", "%d %b, %Y", "%Y/%m/%d"};
  for (std::string_view p : kPatterns)
    if (auto f = strptime_whole(s, p))
      if (auto d = date_of(*f)) return normalized(print_date(*d));
  std::optional<chr::year_month_day> month_first, day_first;
  if (auto f = strptime_whole(s, "%m/%d/%Y")) month_first = date_of(*f);
  if (auto f = strptime_whole(s, "%d/%m/%Y")) day_first = date_of(*f);
  // Both orders giving a real date is enough: 03/04/2024 is Ambiguous, and so is 05/05/2024.
  // 13/04/2024 has no month 13, so only the day-first reading holds and gives 2024-04-13.
  if (month_first && day_first) return {DateParseOutcome::Kind::Ambiguous, {}};
  if (month_first) return normalized(print_date(*month_first));
  if (day_first) return normalized(print_date(*day_first));
  return {};
}

DateParseOutcome parse_date_time(std::string_view s) {
  // The form with an offset goes first; text without one fails there and falls through to the
  // civil forms.
  if (auto t = read_rfc3339(s)) return normalized(std::move(*t));
  if (auto t = read_iso_civil_date_time(s)) return normalized(std::move(*t));
  static constexpr std::string_view kPatterns[] = {"%Y-%m-%d %H:%M", "%Y-%m-%d %H:%M:%S", "%Y/%m/%d %H:%M",
                                                   "%Y/%m/%d %H:%M:%S"};
  for (std::string_view p : kPatterns) {
    if (auto f = strptime_whole(s, p)) {
      auto d = date_of(*f);
      auto t = time_of(*f);
      // A pattern can fit while its numbers are out of range, such as hour 25; the loop then goes
      // on to the next pattern.
      if (d && t) return normalized(print_date(*d) + "T" + print_time(*t));
    }
  }
  return {};
}

// Takes only these two patterns, so fractions and offsets are not recognized. "9:05" comes back as
// "09:05:00".
DateParseOutcome parse_time(std::string_view s) {
  for (std::string_view p : {std::string_view("%H:%M"), std::string_view("%H:%M:%S")})
    if (auto f = strptime_whole(s, p))
      if (auto t = time_of(*f)) return normalized(print_time(*t));
  return {};
}

}  // namespace

DateParseOutcome parse_date_text(std::string_view text, DateKind kind) {
  // Trimmed once here, because the readers demand that the whole text match.
  const std::string_view s = platform::unicode::trim_white_space(text);
  switch (kind) {
    case DateKind::Date: return parse_date(s);
    case DateKind::DateTime: return parse_date_time(s);
    case DateKind::Time: return parse_time(s);
  }
  // Reached only by a kind outside the enum; the default outcome is Unrecognized.
  return {};
}

}  // namespace krel
