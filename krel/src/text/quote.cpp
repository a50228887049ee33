/*
 * Escapes each byte outside a 256-entry safe table as %XX, and turns such escapes back into UTF-8
 * text. The encoders share encode_with and differ in the table they pass; the decoders share
 * decode_text, which splits its input into ASCII and non-ASCII runs. The plus variants swap spaces
 * and plus signs around that core, and the order of those steps decides whether a literal plus
 * survives.
 */
#include "text/quote.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/utf8.h"

namespace krel {

namespace {

using SafeTable = std::array<bool, 256>;

SafeTable make_safe_table(std::string_view safe) {
  SafeTable t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (char c : std::string_view("_.-~")) t[static_cast<unsigned char>(c)] = true;
  // Non-ASCII members of `safe` protect nothing.
  for (char c : safe)
    if (static_cast<unsigned char>(c) < 0x80) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Skips the safe prefix first, so text with nothing to escape builds no string. Byte 0xE9 becomes
// %E9: the high nibble 14 picks E, the low nibble 9 picks 9.
TextResult encode_with(std::string_view text, const SafeTable& safe) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && safe[static_cast<unsigned char>(text[i])]) ++i;
  if (i == n) return std::nullopt;
  std::string out;
  out.reserve(n + n / 3);
  out.append(text.substr(0, i));
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (safe[b]) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back('%');
      out.push_back(kHexUpper[b >> 4]);
      out.push_back(kHexUpper[b & 15]);
    }
  }
  return out;
}

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 0x20 folds A-F onto a-f: 'B' (0x42) becomes 0x62 and yields 11.
  c |= 0x20;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes escapes in an ASCII run and appends it read as UTF-8 with
// replacement of ill-formed sequences.
void decode_ascii_run(std::string_view run, std::string& out, std::string& scratch) {
  if (run.find('%') == std::string_view::npos) {
    out.append(run);
    return;
  }
  // Bytes are gathered first and read as UTF-8 together, since one character may span several
  // escapes, as in %C3%A9.
  scratch.clear();
  for (std::size_t i = 0; i < run.size(); ++i) {
    const auto c = static_cast<unsigned char>(run[i]);
    // Both digits must lie inside the run; a percent sign without them, as in "5%" or "%zz", stays
    // literal.
    if (c == '%' && i + 2 < run.size() && hex_digit(static_cast<unsigned char>(run[i + 1])) >= 0 &&
        hex_digit(static_cast<unsigned char>(run[i + 2])) >= 0) {
      scratch.push_back(static_cast<char>(hex_digit(static_cast<unsigned char>(run[i + 1])) * 16 +
                                          hex_digit(static_cast<unsigned char>(run[i + 2]))));
      i += 2;
    } else {
      scratch.push_back(static_cast<char>(c));
    }
  }
  platform::utf8::append_lossy(out, scratch);
}

// Runs are decoded separately, so an escaped lead byte does not combine with raw bytes after it.
// The result holds a value even when nothing changed, which percent_decode relies on when it
// dereferences it.
TextResult decode_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string scratch;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const bool ascii = static_cast<unsigned char>(text[i]) < 0x80;
    std::size_t j = i;
    while (j < n && (static_cast<unsigned char>(text[j]) < 0x80) == ascii) ++j;
    if (ascii)
      decode_ascii_run(text.substr(i, j - i), out, scratch);
    else
      out.append(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

TextResult percent_encode(std::string_view text, std::string_view safe) {
  return encode_with(text, make_safe_table(safe));
}

TextResult quote_plus_core(std::string_view text, std::string_view safe) {
  if (std::memchr(text.data(), ' ', text.size()) == nullptr) return percent_encode(text, safe);
  SafeTable t = make_safe_table(safe);
  // Spaces pass the encoder untouched and become plus signs afterwards, while a plus in the input
  // is by then %2B unless `safe` lists it: "a b+c" gives "a+b%2Bc".
  t[' '] = true;
  TextResult r = encode_with(text, t);
  std::string out = r ? std::move(*r) : std::string(text);
  for (char& c : out)
    if (c == ' ') c = '+';
  return out;
}

TextResult percent_decode(std::string_view text) {
  if (std::memchr(text.data(), '%', text.size()) == nullptr) return std::nullopt;
  return unless_equal(*decode_text(text), text);
}

TextResult unquote_plus_core(std::string_view text) {
  if (std::memchr(text.data(), '+', text.size()) == nullptr) return percent_decode(text);
  // Plus signs are replaced before decoding, or the plus made from %2B would turn into a space
  // too.
  std::string plus(text);
  for (char& c : plus)
    if (c == '+') c = ' ';
  if (plus.find('%') == std::string::npos) return plus;
  return decode_text(plus);
}

}  // namespace krel
