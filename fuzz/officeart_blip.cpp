// A run of OfficeArt records searched for a picture, and the first record
// decoded as a blip: never a crash; inflated output stays under the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/officeart/blip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::uint64_t kCap = 1 << 20;
  if (auto found = dovrel::officeart::find_officeart_picture(input, kCap)) {
    if (found->bytes.size() > kCap && found->bytes.data() == found->owned.data()) std::abort();
  }
  if (input.size() >= 8) {
    const auto u16 = [&](std::size_t at) {
      return static_cast<std::uint16_t>(static_cast<std::uint8_t>(input[at]) | (static_cast<std::uint8_t>(input[at + 1]) << 8));
    };
    if (auto blip = dovrel::officeart::decode_blip(u16(0), u16(2), input.substr(8), 4096)) {
      if (!blip->owned.empty() && blip->bytes.size() > 4096) std::abort();
    }
  }
  return 0;
}
