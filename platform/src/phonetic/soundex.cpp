// American Soundex and Refined Soundex.
#include "phonetic/ascii_letters.h"
#include "platform/phonetic.h"

namespace platform::phonetic {

using detail::is_ascii_letter;
using detail::upper;

std::string soundex(std::string_view letters) {
  // A..Z; '0' marks the uncoded vowels and H, W, Y.
  static constexpr char kCodes[] = "01230120022455012623010202";
  std::size_t i = 0;
  while (i < letters.size() && !is_ascii_letter(letters[i])) ++i;
  if (i == letters.size()) return {};
  char out[4] = {upper(letters[i]), '0', '0', '0'};
  char last = kCodes[out[0] - 'A'];
  std::size_t count = 1;
  for (++i; i < letters.size() && count < 4; ++i) {
    if (!is_ascii_letter(letters[i])) continue;
    const char c = upper(letters[i]);
    // H and W are passed over entirely: letters of one code on either side
    // of them count once.
    if (c == 'H' || c == 'W') continue;
    const char code = kCodes[c - 'A'];
    if (code != '0' && code != last) out[count++] = code;
    last = code;
  }
  return std::string(out, 4);
}

std::string refined_soundex(std::string_view letters) {
  static constexpr char kCodes[] = "01360240043788015936020505";
  std::string out;
  char last = 0;
  for (char raw : letters) {
    if (!is_ascii_letter(raw)) continue;
    const char c = upper(raw);
    if (out.empty()) {
      out.reserve(letters.size() + 1);
      out.push_back(c);
    }
    const char code = kCodes[c - 'A'];
    if (code == last) continue;
    out.push_back(code);
    last = code;
  }
  return out;
}

}  // namespace platform::phonetic
