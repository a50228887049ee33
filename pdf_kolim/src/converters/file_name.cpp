/*
 * Builds the stem in a fixed order of passes: outer white space goes first, then each code point
 * is either folded into a '-' or copied, then the ends are stripped. Only after that are device
 * names looked for and the length limit applied, because both must see the finished text. A cut
 * can itself change the outcome, so the name test and the end trimming run again on the shortened
 * text. Whenever a pass leaves nothing, the fallback name is returned.
 */
#include "converters/file_name.h"

#include <array>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kUntitled = "untitled";

// A dash counts as a separator too, so it merges with the white space around it: "a - b" becomes
// "a-b".
bool is_separator(char32_t c) {
  switch (c) {
    case '"': case '*': case '-': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      break;
  }
  return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || platform::unicode::is_white_space(c);
}

std::string_view trim_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only `a` is folded to upper case, so `b` must already be in capitals.
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_device_name(std::string_view s) {
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const std::string_view name : kPlain)
    if (equals_ascii_ci(s, name)) return true;
  // COM1 to COM9 and LPT1 to LPT9 match; "COM0" and "COM10" do not.
  if (s.size() != 4 || s[3] < '1' || s[3] > '9') return false;
  return equals_ascii_ci(s.substr(0, 3), "COM") || equals_ascii_ci(s.substr(0, 3), "LPT");
}

// Windows reserves a device name also when an extension follows it
// ("con.txt"), so the part before the first '.' is what counts.
bool is_reserved_stem(std::string_view stem) { return is_device_name(stem.substr(0, stem.find('.'))); }

// The longest prefix of at most `max` bytes that ends on a character boundary.
std::string_view cut_to_bytes(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  // Reading s[end] is in range because s is longer than max here. With the bytes C3 A9 and max 1,
  // s[1] is a continuation byte, so the cut moves back to 0.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string sanitize_file_name(std::string_view title, std::size_t max_bytes) {
  if (max_bytes == 0) max_bytes = kDefaultFileNameBytes;
  const std::string_view trimmed = platform::unicode::trim_white_space(title);
  std::string joined;
  joined.reserve(trimmed.size());
  bool in_separator = false;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const char32_t c = platform::utf8::next_code_point(trimmed, pos);
    if (is_separator(c)) {
      if (!in_separator) joined.push_back('-');
      in_separator = true;
      continue;
    }
    in_separator = false;
    platform::utf8::append_code_point(joined, c);  // invalid bytes come out as U+FFFD
  }
  // `stem` is a view into `joined`, which must stay unchanged from here on.
  std::string_view stem = trim_char(joined, '-');
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.remove_suffix(1);
  // Dropping dots can bare another dash: "a-." becomes "a-" and then "a".
  stem = trim_char(stem, '-');
  if (stem.empty()) return std::string(kUntitled);

  std::string out;
  // The underscore goes in before the size test, so it counts towards max_bytes.
  if (is_reserved_stem(stem)) out.push_back('_');
  out.append(stem);
  if (out.size() <= max_bytes) return out;
  std::string cut(trim_char(cut_to_bytes(out, max_bytes), '-'));
  // Reached when the first character alone is wider than the limit, such as a three-byte one at 2
  // bytes.
  if (cut.empty()) return std::string(kUntitled);
  // A cut can leave a device name behind ("console" at 3 bytes).
  if (is_reserved_stem(cut)) cut = std::string(trim_char(cut_to_bytes("_" + cut, max_bytes), '-'));
  return cut.empty() ? std::string(kUntitled) : cut;
}

}  // namespace pdf_kolim
