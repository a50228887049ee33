#pragma once
// One libdeflate decompressor per thread, made on first use and freed with
// the thread: whole-buffer inflates reuse it instead of setting up a state
// per stream. Null when it could not be made; callers then take their
// incremental path.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct libdeflate_decompressor;

namespace platform {

libdeflate_decompressor* thread_deflate_decompressor();

// Below this many output bytes zlib inflates a stream sooner than
// libdeflate, whose larger decode tables cost more to build than such a
// stream takes to decode; from about 1 KiB on libdeflate's faster decoding
// repays them.
inline constexpr std::size_t kSmallInflateBytes = 1024;

// The raw DEFLATE stream `in` inflated with a per-thread zlib state, when
// it ends after exactly `size` bytes; nothing on damage, on a stream of any
// other length, or when no state could be made.
std::optional<std::string> inflate_exact_zlib(std::string_view in, std::size_t size);

}  // namespace platform
