#include "formats/sheet/cell.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "platform/debug_text.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/saturate.h"
#include "shared/text_clean.h"

namespace dovrel::sheet {
namespace {

// Every workbook reader reports format resolution under this one target.
constexpr std::string_view kLogTarget = "dovrel::formats::sheet::xlsx";
constexpr std::uint64_t kSecondsPerDay = 86'400;
constexpr double kFirstSerialPastCalendar = 2'958'466;  // 10000-01-01

std::uint64_t rounded_seconds(double days) {
  return platform::saturating_cast<std::uint64_t>(std::round(days * static_cast<double>(kSecondsPerDay)));
}

// The value's digits, zero-padded on the left to `width` (as "{:0N}").
void append_padded(std::string& out, std::uint64_t value, int width) {
  char digits[20];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  if (end - digits < width) out.append(static_cast<std::size_t>(width - (end - digits)), '0');
  out.append(digits, end);
}

std::string clock_text(std::uint64_t seconds) {
  std::string out;
  append_padded(out, seconds / 3600, 2);
  out += ':';
  append_padded(out, seconds / 60 % 60, 2);
  out += ':';
  append_padded(out, seconds % 60, 2);
  return out;
}

std::string render_date(const FormatResult::Date& d, double x, bool date1904) {
  if (d.elapsed) {
    const std::uint64_t s = rounded_seconds(std::fabs(x));
    return fmt::format("{}{}:{:02}:{:02}", x < 0 ? "-" : "", s / 3600, s / 60 % 60, s % 60);
  }
  if (!d.has_date) return clock_text(rounded_seconds(std::fabs(x - std::trunc(x))) % kSecondsPerDay);
  if (std::fabs(x) < 1) return d.has_time ? format_time_of_day(x) : format_general_number(x);
  if (x < 0 || x >= kFirstSerialPastCalendar) return format_general_number(x);
  auto days = static_cast<std::int64_t>(std::trunc(x));
  if (!date1904 && days == 60) return format_general_number(x);  // 1900-02-29 never was
  std::uint64_t t = rounded_seconds(x - static_cast<double>(days));
  if (t > kSecondsPerDay - 1) ++days, t = 0;
  using namespace std::chrono;
  sys_days base;
  if (date1904) {
    base = sys_days{year{1904} / January / 1};
  } else {
    base = sys_days{year{1899} / December / 31};
    if (days >= 60) --days;
  }
  const year_month_day ymd{base + std::chrono::days{days}};
  const int year_number = static_cast<int>(ymd.year());
  std::string out;
  if (year_number < 0) {
    out = fmt::format("{:04}", year_number);
  } else {
    append_padded(out, static_cast<std::uint64_t>(year_number), 4);
  }
  out += '-';
  append_padded(out, static_cast<unsigned>(ymd.month()), 2);
  out += '-';
  append_padded(out, static_cast<unsigned>(ymd.day()), 2);
  if (d.has_time && t != 0) out += " " + clock_text(t);
  return out;
}

}  // namespace

SharedNumberFormat resolve_number_format(std::uint32_t id, const CustomFormatCodes& custom) {
  std::string_view code;
  if (const auto it = custom.find(id); it != custom.end()) {
    code = it->second;
  } else if (const auto builtin = builtin_format_code(id)) {
    code = *builtin;
  } else {
    if (id != 0) LOG_DEBUG(kLogTarget, "numFmtId {} has no resolvable code, rendering as General", id);
    return nullptr;
  }
  auto parsed = parse_format_code(code);
  if (!parsed) {
    LOG_DEBUG(kLogTarget, "unsupported number format {}, rendering as General", platform::debug_quoted(code));
    return nullptr;
  }
  return std::make_shared<const NumberFormat>(std::move(*parsed));
}

const SharedNumberFormat& NumberFormatCache::resolve(std::uint32_t id) {
  if (const auto it = resolved_.find(id); it != resolved_.end()) return it->second;
  return resolved_.emplace(id, resolve_number_format(id, custom_)).first->second;
}

namespace {

// Writes the fixed notation of the decimal digits[0..n) times
// 10^(exponent - n + 1) at `out`; returns its end.
char* write_positional(char* out, bool negative, const char* digits, int n, int exponent) {
  if (negative) *out++ = '-';
  if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -exponent - 1, '0');
    return std::copy_n(digits, n, out);
  }
  if (n <= exponent + 1) {
    out = std::copy_n(digits, n, out);
    return std::fill_n(out, exponent + 1 - n, '0');
  }
  out = std::copy_n(digits, exponent + 1, out);
  *out++ = '.';
  return std::copy_n(digits + exponent + 1, n - exponent - 1, out);
}

// Writes the General text of a value of moderate size from its shortest
// digits at `out` and returns its end, or null when they sit exactly on a
// 15-digit midpoint. Up to 15 shortest digits are already the 15-digit
// rounding (fifteen-digit decimals are farther apart than doubles); with 16
// or 17, no 15-digit midpoint lies between them and the value, so rounding
// them rounds the value. Rounded digits read back as a double whose
// shortest text they are.
char* write_general_from_shortest(char* out, double value) {
  char sci[64];
  const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
  // Shortest scientific text: d[.ddd]e(+|-)dd[d].
  const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(r.ptr - sci)));
  if (!e) return nullptr;
  const bool negative_exponent = e[1] == '-';
  int exponent = 0;
  for (const char* p = e + (e[1] == '+' || e[1] == '-' ? 2 : 1); p < r.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exponent) exponent = -exponent;
  // At most 17 digits: the first, then those after the point.
  char digits[24];
  digits[0] = sci[0];
  int n = 1;
  if (sci[1] == '.') {
    const int more = std::min(static_cast<int>(e - sci) - 2, 23);
    std::memcpy(digits + 1, sci + 2, static_cast<std::size_t>(more));
    n += more;
  }
  if (n > 15) {
    if (n == 16 && digits[15] == '5') return nullptr;
    const bool up = digits[15] >= '5';
    n = 15;
    if (up) {
      int i = n - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        n = 1;
        ++exponent;
      }
    }
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  return write_positional(out, std::signbit(value), digits, n, exponent);
}

// Writes the General text of a value in [1, 10^14) that is not whole from
// its exact binary value and returns its end, or null when it lies exactly
// on a 15-digit midpoint. value = m * 2^-shift with shift in 6..52, and
// m * 10^(14 - e) stays below 2^100, so the first 15 digits and the rest
// come out of one 128-bit product exactly.
char* write_general_exact(char* out, double value) {
#ifdef __SIZEOF_INT128__
  static constexpr std::uint64_t kPow10[] = {1,           10,           100,           1000,           10000,
                                             100000,      1000000,      10000000,      100000000,      1000000000,
                                             10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000};
  const double magnitude = std::fabs(value);
  int e = 0;  // decimal exponent: 10^e <= magnitude < 10^(e + 1)
  while (e < 13 && magnitude >= static_cast<double>(kPow10[e + 1])) ++e;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 1075 - static_cast<int>(bits >> 52);  // normal: magnitude = m * 2^(exponent field - 1075)
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPow10[14 - e];
  std::uint64_t q = static_cast<std::uint64_t>(scaled >> shift);
  const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest == half) return nullptr;
  if (rest > half) ++q;
  if (q == kPow10[14] * 10) {
    q = kPow10[14];
    ++e;
  }
  char digits[16];
  int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, q).ptr - digits);  // 15
  while (n > 1 && digits[n - 1] == '0') --n;
  return write_positional(out, std::signbit(value), digits, n, e);
#else
  // Without 128-bit integers the shortest digits serve.
  (void)out;
  (void)value;
  return nullptr;
#endif
}

}  // namespace

char* write_general_number(char* out, double value) {
  if (std::isnan(value)) return std::copy_n("NaN", 3, out);
  if (std::isinf(value)) return value < 0 ? std::copy_n("-inf", 4, out) : std::copy_n("inf", 3, out);
  char* const end = out + kGeneralNumberRoom;
  const double magnitude = std::fabs(value);
  // A whole number below 10^15 has at most 15 digits: the rounding below
  // gives it back unchanged and prints its digits. -0 keeps its sign there.
  if (magnitude < 1e15 && value == std::trunc(value) && !(value == 0 && std::signbit(value)))
    return std::to_chars(out, end, static_cast<std::int64_t>(value)).ptr;
  // Past 10^15 fixed notation prints a double's exact digits, and near the
  // subnormals doubles are sparser than 15 digits: both take the long way.
  if (magnitude >= 1 && magnitude < 1e14) {
    if (char* written = write_general_exact(out, value)) return written;
  }
  if (magnitude >= 1e-300 && magnitude < 1e14) {
    if (char* written = write_general_from_shortest(out, value)) return written;
  }
  auto r = std::to_chars(out, end, value, std::chars_format::scientific, 14);
  double rounded = value;
  const auto back = platform::from_chars_double(out, r.ptr, rounded);
  if (back.ec != std::errc()) rounded = value;
  return std::to_chars(out, end, rounded, std::chars_format::fixed).ptr;
}

std::string format_general_number(double value) {
  char buf[kGeneralNumberRoom];
  return std::string(buf, write_general_number(buf, value));
}

std::string format_time_of_day(double value) {
  return clock_text(rounded_seconds(std::fabs(value)) % kSecondsPerDay);
}

std::string render_number_cell(const NumberFormat* format, double value, bool date1904) {
  // General gives printable ASCII only, which cleaning leaves as it is.
  if (!format) return format_general_number(value);
  FormatResult result = format_number(*format, value);
  std::string text;
  if (auto* g = std::get_if<FormatResult::General>(&result.value)) {
    text = g->prefix + format_general_number(g->value) + g->suffix;
  } else if (auto* t = std::get_if<FormatResult::Text>(&result.value)) {
    text = std::move(t->text);
  } else {
    const auto& d = std::get<FormatResult::Date>(result.value);
    text = std::isfinite(value) ? render_date(d, value, date1904) : format_general_number(value);
  }
  return clean_text(text);
}

std::string render_text_cell(const NumberFormat* format, std::string_view text) {
  if (!format) return std::string(text);
  if (auto shown = format_text(*format, text)) return clean_text(*shown);
  return std::string(text);
}

}  // namespace dovrel::sheet
