/*
 * Turns an item number into the label of a list item. The letter and roman builders only produce
 * lower case; the upper-case kinds run the same builder and then raise the ASCII letters in place,
 * so digits from the out-of-range cases pass through unchanged.
 */
#include "render/markdown/labels.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace dovrel::markdown {
namespace {

void upper_ascii(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace

std::string letter_label(std::uint64_t number) {
  if (number == 0) return "0";
  std::string out;
  // Digits run from 1 to 26 with no zero, hence the subtraction before both the remainder and the
  // division. 52 gives "z" (51 % 26 = 25), then 51 / 26 = 1 gives "a"; reversed, "az".
  while (number != 0) {
    out.push_back(static_cast<char>('a' + (number - 1) % 26));
    number = (number - 1) / 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string roman_label(std::uint64_t number) {
  if (number == 0 || number >= 4000) return std::to_string(number);
  static constexpr std::array<std::pair<std::uint64_t, std::string_view>, 13> kNumerals{{
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
  }};
  std::string out;
  // Values descend and include the subtractive pairs, so taking the largest that fits is enough:
  // 1994 becomes "mcmxciv".
  for (const auto& [value, letters] : kNumerals) {
    while (number >= value) {
      out += letters;
      number -= value;
    }
  }
  return out;
}

std::string format_list_label(ListKind kind, std::uint64_t number) {
  std::string out;
  switch (kind) {
    case ListKind::Decimal:
      return std::to_string(number);
    case ListKind::LowerLetter:
      return letter_label(number);
    case ListKind::UpperLetter:
      out = letter_label(number);
      upper_ascii(out);
      return out;
    case ListKind::LowerRoman:
      return roman_label(number);
    case ListKind::UpperRoman:
      out = roman_label(number);
      upper_ascii(out);
      return out;
    default:
      return "-";
  }
}

std::string list_label(ListKind kind, std::uint64_t number) {
  if (kind == ListKind::Bullet) return "-";
  return format_list_label(kind, number) + ".";
}

}  // namespace dovrel::markdown
