/*
 * Writes a float as JSON text with the fewest digits that read back to the same float. The digits
 * and the decimal exponent are taken from std::to_chars, then laid out again in plain or exponent
 * form.
 */
#include "platform/float_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {

void append_f32_json(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]x.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  if (negative) out += '-';
  // Exponents from -6 to 12 are written plainly; 1.5e-7 falls outside and keeps its exponent,
  // without zero padding.
  if (exponent < -6 || exponent > 12) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(std::abs(exponent));
    return;
  }
  if (exponent < 0) {
    out += "0.";
    // 0.00123 has digits 123 and exponent -3, so two zeros follow the point.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
  // 1500 has digits 15 and int_len 4, giving 1500.0; zero takes this path too, as 0.0 or -0.0.
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, int_len);
    out += '.';
    out.append(digits, int_len);
  }
}

std::string f32_json(float value) {
  std::string out;
  append_f32_json(out, value);
  return out;
}

}  // namespace platform
