#include "platform/html_unescape.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/html_entities.h"
#include "platform/utf8.h"

namespace platform::html {

namespace {

struct NumericReplacement {
  std::uint32_t value;
  char32_t replacement;
};

// References whose value the HTML standard maps elsewhere (mostly the
// windows-1252 reading of the C1 range).
constexpr std::array<NumericReplacement, 34> kNumericReplacements{{
    {0x00, 0xFFFD}, {0x0D, 0x000D}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E},
    {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
    {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x92, 0x2019},
    {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122},
    {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9E, 0x017E}, {0x9F, 0x0178},
}};

// Code points whose reference is removed.
bool is_dropped(std::uint32_t v) {
  if ((v >= 0x01 && v <= 0x08) || v == 0x0B || (v >= 0x0E && v <= 0x1F) || (v >= 0x7F && v <= 0x9F)) return true;
  if (v >= 0xFDD0 && v <= 0xFDEF) return true;
  return (v & 0xFFFE) == 0xFFFE && v <= 0x10FFFF;
}

// A built output becomes a result: none when it equals the input.
std::optional<std::string> unless_equal(std::string out, std::string_view input) {
  if (out == input) return std::nullopt;
  return out;
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool is_hex(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int hex_value(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool ends_name(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '<' || c == '&' || c == '#' || c == ';';
}

std::size_t utf8_length_of_lead(unsigned char c) {
  if (c < 0x80) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

std::size_t encode_utf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The replacement of a numeric reference into `out` (room for four bytes);
// its length, 0 when the reference is dropped.
std::size_t encode_numeric(char* out, std::uint32_t value) {
  const auto* it = std::lower_bound(kNumericReplacements.begin(), kNumericReplacements.end(), value,
                                    [](const NumericReplacement& r, std::uint32_t v) { return r.value < v; });
  if (it != kNumericReplacements.end() && it->value == value) return encode_utf8(out, it->replacement);
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return encode_utf8(out, 0xFFFD);
  if (is_dropped(value)) return 0;
  return encode_utf8(out, value);
}

// One pass over the text: every decoded reference goes to `sink` as
// (start, end, replacement, rest of the name), in order.
template <typename Sink>
std::optional<IntMaxStrDigits> scan_references(std::string_view text, std::optional<std::uint64_t> digit_limit,
                                               Sink&& sink) {
  const std::size_t n = text.size();
  std::size_t scan = 0;
  char numeric[4];
  while (scan < n) {
    const char* amp = static_cast<const char*>(std::memchr(text.data() + scan, '&', n - scan));
    if (!amp) break;
    const std::size_t a = static_cast<std::size_t>(amp - text.data());
    std::size_t p = a + 1;  // start of s
    if (p >= n) break;
    const auto c0 = static_cast<unsigned char>(text[p]);
    if (c0 == '\t' || c0 == '\n' || c0 == '\f' || c0 == ' ' || c0 == '<' || c0 == '&' || c0 == ';') {
      scan = a + 1;
      continue;
    }
    if (c0 == '#') {
      std::size_t q = p + 1;
      bool hex = false;
      if (q < n && (text[q] == 'x' || text[q] == 'X')) {
        hex = true;
        ++q;
      }
      const std::size_t digits_start = q;
      while (q < n && (hex ? is_hex(static_cast<unsigned char>(text[q])) : (text[q] >= '0' && text[q] <= '9'))) ++q;
      const std::size_t digit_count = q - digits_start;
      if (digit_count == 0) {
        scan = a + 1;
        continue;
      }
      if (!hex && digit_limit && digit_count > *digit_limit)
        return IntMaxStrDigits{*digit_limit, std::string(text.substr(digits_start, digit_count))};
      std::uint32_t value = 0;
      for (std::size_t i = digits_start; i < q; ++i) {
        if (value >= 0x110000) break;  // out of range for good
        const auto d = static_cast<unsigned char>(text[i]);
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(hex ? hex_value(d) : d - '0');
      }
      const std::size_t ref_end = (q < n && text[q] == ';') ? q + 1 : q;
      sink(a, ref_end, std::string_view(numeric, encode_numeric(numeric, value)), std::string_view{});
      scan = ref_end;
      continue;
    }
    // The name: up to 32 characters, then one ';' if it follows.
    std::size_t q = p;
    std::size_t chars = 0;
    while (q < n && chars < kMaxEntityNameLength) {
      const auto c = static_cast<unsigned char>(text[q]);
      if (c < 0x80 && ends_name(c)) break;
      q += std::min(utf8_length_of_lead(c), n - q);
      ++chars;
    }
    if (q < n && text[q] == ';') ++q;
    const std::string_view name = text.substr(p, q - p);
    if (std::optional<std::string_view> found = lookup_html5_entity(name)) {
      sink(a, q, *found, std::string_view{});
      scan = q;
      continue;
    }
    // The longest prefix of at least two characters that is a name; the
    // rest of the name follows its replacement.
    std::size_t top = std::min(name.size() - 1, kMaxEntityNameLength);
    // Names in the table are ASCII letters and digits before their ';', so
    // no prefix reaching past the first other character can be one.
    std::size_t alnum = 0;
    while (alnum < top && is_ascii_alnum(static_cast<unsigned char>(name[alnum]))) ++alnum;
    top = alnum;
    // Every name in the table starts with a letter; a name whose first two
    // characters start no entry has no prefix in the table either.
    const bool may_have_prefix = top >= 2 && has_entity_with_prefix(name.substr(0, 2));
    for (std::size_t len = may_have_prefix ? top : 0; len >= 2; --len) {
      if (std::optional<std::string_view> found = lookup_html5_entity(name.substr(0, len))) {
        sink(a, q, *found, name.substr(len));
        break;
      }
    }
    scan = q;  // decoded or not, the name contains no '&'
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<TextEdit>, IntMaxStrDigits> html_unescape_edits(std::string_view text,
                                                                          std::optional<std::uint64_t> digit_limit) {
  std::vector<TextEdit> edits;
  auto failed = scan_references(text, digit_limit,
                                [&](std::size_t start, std::size_t end, std::string_view r, std::string_view rest) {
                                  std::string replacement;
                                  replacement.reserve(r.size() + rest.size());
                                  replacement.append(r).append(rest);
                                  edits.push_back(TextEdit{start, end, std::move(replacement)});
                                });
  if (failed) return std::unexpected(std::move(*failed));
  return edits;
}

std::optional<std::string> apply_edits(std::string_view text, const std::vector<TextEdit>& edits) {
  if (edits.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const TextEdit& e : edits) {
    out.append(text.substr(copied, e.start - copied));
    out.append(e.replacement);
    copied = e.end;
  }
  out.append(text.substr(copied));
  return unless_equal(std::move(out), text);
}

std::expected<std::optional<std::string>, IntMaxStrDigits> html_unescape_core(std::string_view text,
                                                              std::optional<std::uint64_t> digit_limit) {
  // Clean runs are copied in bulk between the references, straight into
  // the output, which exists from the first reference on.
  std::string out;
  bool any = false;
  std::size_t copied = 0;
  auto failed = scan_references(text, digit_limit,
                                [&](std::size_t start, std::size_t end, std::string_view r, std::string_view rest) {
                                  if (!any) {
                                    out.reserve(text.size());
                                    any = true;
                                  }
                                  out.append(text.data() + copied, start - copied);
                                  out.append(r);
                                  out.append(rest);
                                  copied = end;
                                });
  if (failed) return std::unexpected(std::move(*failed));
  if (!any) return std::optional<std::string>{};
  out.append(text.substr(copied));
  return unless_equal(std::move(out), text);
}

std::optional<std::string> html_unescape_unlimited(std::string_view text) {
  auto r = html_unescape_core(text, std::nullopt);
  if (!r) throw std::logic_error("html unescaping without a digit limit failed");
  return std::move(*r);
}

}  // namespace platform::html
