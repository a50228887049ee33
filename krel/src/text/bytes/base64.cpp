/*
 * Decodes Base64 in a strict or a lenient mode, hands encoding to the platform layer, and tests
 * bytes for non-ASCII. Both decoding modes look characters up in one table, feed the 6-bit values
 * to the shared quad decoder, and leave the verdict on an incomplete last group to finish. Strict
 * mode returns an error at the first character out of place, while lenient mode skips it.
 */
#include "text/bytes/base64.h"

#include "platform/base64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace krel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside the values 0 to 63. The pad character maps to it too, so the decoders test for '='
// separately.
constexpr unsigned char kBad = 255;

constexpr std::array<unsigned char, 256> make_table() {
  std::array<unsigned char, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  return t;
}
constexpr auto kTable = make_table();

// The quad decoder shared by both modes.
struct Quad {
  std::string& out;
  int q = 0;
  unsigned kept = 0;
  // q counts the characters taken in the current group and kept holds their unwritten bits. TWFu
  // gives 19, 22, 5, 46: 19 << 2 | 22 >> 4 is 77 (M), then 97 (a), then 110 (n).
  void step(unsigned v) {
    switch (q) {
      case 0: kept = v; q = 1; break;
      case 1: out.push_back(static_cast<char>((kept << 2) | (v >> 4))); kept = v & 0x0F; q = 2; break;
      case 2: out.push_back(static_cast<char>(((kept << 4) | (v >> 2)) & 0xFF)); kept = v & 0x03; q = 3; break;
      default: out.push_back(static_cast<char>(((kept << 6) | v) & 0xFF)); q = 0; break;
    }
  }
};

std::expected<std::string, B64Failure> finish(std::string&& out, int q, std::size_t pads) {
  if (q == 0) return std::move(out);
  // One character carries 6 bits, too few for a byte. Full groups wrote 3 bytes each, so 5 data
  // characters leave 3 bytes and the count is 3 / 3 * 4 + 1 = 5.
  if (q == 1) return std::unexpected(B64Failure{B64Error::invalid_length, out.size() / 3 * 4 + 1});
  // Two characters need two pads and three need one; a surplus passes here, so lenient input may
  // carry more.
  if (static_cast<std::size_t>(q) + pads >= 4) return std::move(out);
  return std::unexpected(B64Failure{B64Error::incorrect_padding});
}

}  // namespace

bool has_non_ascii(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t acc = 0;
    for (int k = 0; k < 8; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + i + 8 * k, 8);
      acc |= w;
    }
    // OR-ing the eight words keeps any high bit, so one test covers 64 bytes.
    if (acc & 0x8080808080808080ULL) return true;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return true;
  return false;
}

std::string b64_encode(std::string_view raw) { return platform::base64_encode(raw); }

std::expected<std::string, B64Failure> b64_decode_core(std::string_view ascii, bool strict) {
  const auto* p = reinterpret_cast<const unsigned char*>(ascii.data());
  const std::size_t n = ascii.size();
  std::string out;
  out.reserve(n / 4 * 3 + 3);
  Quad quad{out};
  auto fail = [](B64Error k) { return std::unexpected(B64Failure{k}); };
  auto invalid_length = [&] { return std::unexpected(B64Failure{B64Error::invalid_length, out.size() / 3 * 4 + 1}); };
  std::size_t i = 0;
  if (strict) {
    while (i < n) {
      const unsigned char c = p[i];
      const unsigned char v = kTable[c];
      if (quad.q <= 1) {
        if (c == '=') {
          if (quad.q == 1) return invalid_length();
          return fail(i == 0 ? B64Error::leading_padding : B64Error::excess_padding);
        }
        if (v == kBad) return fail(B64Error::non_alphabet);
        quad.step(v);
        ++i;
        continue;
      }
      // q is 2 or 3
      if (v != kBad) {
        quad.step(v);
        ++i;
        continue;
      }
      if (c != '=') return fail(B64Error::non_alphabet);
      // A single pad completes q == 3; with q == 2, as in TQ=, finish reports incorrect padding.
      if (i + 1 == n) return finish(std::move(out), quad.q, 1);
      const unsigned char c2 = p[i + 1];
      if (c2 != '=') {
        // TWE=T is data after padding, but TQ=T is discontinuous, since its second pad was still
        // due.
        if (kTable[c2] != kBad) return fail(quad.q == 3 ? B64Error::data_after_padding : B64Error::discontinuous_padding);
        return fail(B64Error::non_alphabet);
      }
      if (quad.q == 3) return fail(B64Error::excess_padding);
      // q == 2, two pads
      if (i + 2 == n) return finish(std::move(out), quad.q, 2);
      const unsigned char c3 = p[i + 2];
      if (c3 == '=') return fail(B64Error::excess_padding);
      if (kTable[c3] != kBad) return fail(B64Error::data_after_padding);
      return fail(B64Error::non_alphabet);
    }
    return finish(std::move(out), quad.q, 0);
  }
  // Lenient: pads and foreign bytes between data characters are skipped.
  std::size_t pads = 0;
  while (true) {
    // Reset after each data character, so only pads after the last one count: TQ=, a newline and =
    // make two.
    pads = 0;
    while (i < n && kTable[p[i]] == kBad) {
      if (p[i] == '=') ++pads;
      ++i;
    }
    if (i == n) return finish(std::move(out), quad.q, pads);
    quad.step(kTable[p[i]]);
    ++i;
  }
}

std::string b64_error_message(const B64Failure& f) {
  switch (f.kind) {
    case B64Error::leading_padding: return "Leading padding not allowed";
    case B64Error::excess_padding: return "Excess padding not allowed";
    case B64Error::non_alphabet: return "Only base64 data is allowed";
    case B64Error::discontinuous_padding: return "Discontinuous padding not allowed";
    case B64Error::data_after_padding: return "Excess data after padding";
    case B64Error::invalid_length:
      return fmt::format(
          "Invalid base64-encoded string: number of data characters ({}) cannot be 1 more than a multiple of 4",
          f.count);
    default: return "Incorrect padding";
  }
}

}  // namespace krel
