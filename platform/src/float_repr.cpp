#include "platform/float_repr.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace platform {

std::size_t format_float_repr(double value, char* out) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      std::memcpy(out, "-inf", 4);
      return 4;
    }
    std::memcpy(out, "inf", 3);
    return 3;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx.
  char sci[kFloatReprCapacity];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const char* end = res.ptr;
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[20];
  int n = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') digits[n++] = *p;
    ++p;
  }
  ++p;  // 'e'
  const bool negative_exp = *p == '-';
  ++p;
  int exp = 0;
  while (p < end) exp = exp * 10 + (*p++ - '0');
  if (negative_exp) exp = -exp;
  const int point = exp + 1;  // digits before the decimal point

  if (point > -4 && point <= 16) {
    if (point <= 0) {
      *o++ = '0';
      *o++ = '.';
      for (int i = 0; i < -point; ++i) *o++ = '0';
      std::memcpy(o, digits, n);
      o += n;
    } else if (point < n) {
      std::memcpy(o, digits, point);
      o += point;
      *o++ = '.';
      std::memcpy(o, digits + point, n - point);
      o += n - point;
    } else {
      std::memcpy(o, digits, n);
      o += n;
      for (int i = n; i < point; ++i) *o++ = '0';
      *o++ = '.';
      *o++ = '0';
    }
    return static_cast<std::size_t>(o - out);
  }
  *o++ = digits[0];
  if (n > 1) {
    *o++ = '.';
    std::memcpy(o, digits + 1, n - 1);
    o += n - 1;
  }
  *o++ = 'e';
  *o++ = exp < 0 ? '-' : '+';
  const int mag = exp < 0 ? -exp : exp;
  if (mag < 10) *o++ = '0';
  o = std::to_chars(o, out + kFloatReprCapacity, mag).ptr;
  return static_cast<std::size_t>(o - out);
}

std::string float_repr(double value) {
  char buf[kFloatReprCapacity];
  return std::string(buf, format_float_repr(value, buf));
}

}  // namespace platform
