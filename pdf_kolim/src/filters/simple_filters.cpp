// RunLengthDecode, ASCII85Decode and ASCIIHexDecode.
#include <fmt/format.h>

#include "filters/decoders.h"

namespace pdf_kolim::filters {
namespace {

bool is_white(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A byte named in a message, read as a Latin-1 character.
std::string latin1(std::uint8_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Decoded<Bytes> run_length_decode(ByteView data, std::uint64_t cap) {
  Bytes bytes;
  CappedOutput out(bytes, cap);
  std::size_t i = 0;
  while (i < data.size()) {
    const unsigned n = data[i++];
    if (n == 128) break;
    if (n < 128) {
      const std::size_t need = n + 1;
      const std::size_t have = data.size() - i;
      if (have < need) {
        return fail(fmt::format("RunLengthDecode: not enough data for literal run (need {}, have {})", need, have));
      }
      if (!out.append(data.subspan(i, need))) return fail(output_limit_message("RunLengthDecode", cap));
      i += need;
    } else {
      if (i >= data.size()) return fail("RunLengthDecode: missing byte for run");
      if (!out.append_repeated(257 - n, data[i++])) return fail(output_limit_message("RunLengthDecode", cap));
    }
  }
  return bytes;
}

Decoded<Bytes> ascii85_decode(ByteView data) {
  Bytes out;
  out.reserve(data.size() / 5 * 4 + 4);
  std::uint64_t value = 0;
  int count = 0;
  for (std::uint8_t c : data) {
    if (is_white(c)) continue;
    if (c == '~') break;
    if (c == 'z') {
      if (count != 0) return fail("ASCII85Decode: 'z' must not appear in the middle of a group");
      out.insert(out.end(), 4, 0);
      continue;
    }
    if (c < '!' || c > 'u') return fail(fmt::format("ASCII85Decode: invalid character '{}'", latin1(c)));
    value = value * 85 + (c - '!');
    if (++count == 5) {
      if (value > 0xFFFFFFFFull) return fail("ASCII85Decode: overflow in decoding");
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
      value = 0;
      count = 0;
    }
  }
  if (count == 1) return fail("ASCII85Decode: incomplete group (need at least 2 characters)");
  if (count > 1) {
    for (int k = count; k < 5; ++k) value = value * 85 + 84;
    if (value > 0xFFFFFFFFull) return fail("ASCII85Decode: overflow in padding");
    for (int b = 0, shift = 24; b < count - 1; ++b, shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

Decoded<Bytes> ascii_hex_decode(ByteView data) {
  Bytes out;
  out.reserve(data.size() / 2 + 1);
  std::size_t i = 0;
  auto next_digit = [&]() -> int {  // -1 at the end of the input
    while (i < data.size() && (is_white(data[i]) || data[i] == '>')) ++i;
    return i < data.size() ? data[i++] : -1;
  };
  for (;;) {
    int high = next_digit();
    if (high < 0) break;
    int hv = hex_value(static_cast<std::uint8_t>(high));
    if (hv < 0) return fail(fmt::format("ASCIIHexDecode: invalid hex digit '{}'", latin1(static_cast<std::uint8_t>(high))));
    int low = next_digit();
    int lv = 0;
    if (low >= 0) {
      lv = hex_value(static_cast<std::uint8_t>(low));
      if (lv < 0) return fail(fmt::format("ASCIIHexDecode: invalid hex digit '{}'", latin1(static_cast<std::uint8_t>(low))));
    }
    out.push_back(static_cast<std::uint8_t>(hv * 16 + lv));
    if (low < 0) break;
  }
  return out;
}

}  // namespace pdf_kolim::filters
