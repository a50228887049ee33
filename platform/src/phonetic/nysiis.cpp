// NYSIIS (New York State Identification and Intelligence System), strict:
// the key is cut to six characters.
#include "phonetic/ascii_letters.h"
#include "platform/phonetic.h"

namespace platform::phonetic {
namespace {

constexpr std::size_t kStrictLength = 6;

bool vowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

void replace_prefix(std::string& s, std::string_view from, std::string_view to) {
  if (s.starts_with(from)) s.replace(0, from.size(), to);
}

void replace_suffix(std::string& s, std::string_view from, std::string_view to) {
  if (s.ends_with(from)) s.replace(s.size() - from.size(), from.size(), to);
}

}  // namespace

std::string nysiis(std::string_view letters) {
  std::string s = detail::upper_letters(letters);
  if (s.empty()) return s;

  // The start of the name.
  replace_prefix(s, "MAC", "MCC");
  replace_prefix(s, "KN", "NN");
  replace_prefix(s, "K", "C");
  if (s.starts_with("PH") || s.starts_with("PF")) s.replace(0, 2, "FF");
  replace_prefix(s, "SCH", "SSS");
  // The end of the name.
  if (s.ends_with("EE") || s.ends_with("IE")) replace_suffix(s, s.substr(s.size() - 2), "Y");
  for (std::string_view tail : {"DT", "RT", "RD", "NT", "ND"}) {
    if (s.ends_with(tail)) {
      replace_suffix(s, tail, "D");
      break;
    }
  }

  std::string key;
  key.reserve(s.size());
  key.push_back(s[0]);
  const std::size_t n = s.size();
  for (std::size_t i = 1; i < n; ++i) {
    const char prev = s[i - 1], cur = s[i];
    const char next = i + 1 < n ? s[i + 1] : ' ';
    const char after = i + 2 < n ? s[i + 2] : ' ';
    // Each rule rewrites the current letter (and those after it, for the
    // longer ones) in place; later positions then read the rewritten text.
    if (cur == 'E' && next == 'V') {
      s[i] = 'A';
      s[i + 1] = 'F';
    } else if (vowel(cur)) {
      s[i] = 'A';
    } else if (cur == 'Q') {
      s[i] = 'G';
    } else if (cur == 'Z') {
      s[i] = 'S';
    } else if (cur == 'M') {
      s[i] = 'N';
    } else if (cur == 'K') {
      if (next == 'N') s[i + 1] = 'N', s[i] = 'N';
      else s[i] = 'C';
    } else if (cur == 'S' && next == 'C' && after == 'H') {
      s[i] = s[i + 1] = s[i + 2] = 'S';
    } else if (cur == 'P' && next == 'H') {
      s[i] = s[i + 1] = 'F';
    } else if (cur == 'H' && (!vowel(prev) || !vowel(next))) {
      s[i] = prev;
    } else if (cur == 'W' && vowel(prev)) {
      s[i] = prev;
    }
    if (s[i] != s[i - 1]) key.push_back(s[i]);
  }

  if (key.size() > 1) {
    char last = key.back();
    if (last == 'S') {
      key.pop_back();
      last = key.back();
    }
    if (key.size() > 2 && key[key.size() - 2] == 'A' && last == 'Y') key.erase(key.size() - 2, 1);
    if (last == 'A') key.pop_back();
  }
  if (key.size() > kStrictLength) key.resize(kStrictLength);
  return key;
}

}  // namespace platform::phonetic
