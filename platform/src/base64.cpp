#include "platform/base64.h"

#include <cstdint>
#include <stdexcept>

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(std::string_view raw) {
  const std::size_t n = raw.size();
  if (n > (SIZE_MAX / 4) * 3 - 3) throw std::length_error("Base64 output size overflows");
  std::string out((n + 2) / 3 * 4, '\0');
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const std::uint32_t v =
        (static_cast<std::uint32_t>(p[i]) << 16) | (static_cast<std::uint32_t>(p[i + 1]) << 8) | p[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (n - i == 1) {
    o[0] = kAlphabet[p[i] >> 2];
    o[1] = kAlphabet[(p[i] & 3) << 4];
    o[2] = o[3] = '=';
  } else if (n - i == 2) {
    o[0] = kAlphabet[p[i] >> 2];
    o[1] = kAlphabet[((p[i] & 3) << 4) | (p[i + 1] >> 4)];
    o[2] = kAlphabet[(p[i + 1] & 15) << 2];
    o[3] = '=';
  }
  return out;
}

}  // namespace platform
