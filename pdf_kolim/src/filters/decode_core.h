#pragma once
// Shared plumbing of the byte-level decoders: their failure type and a
// growable output that never holds (or reserves) as many bytes as the cap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim::filters {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Every decoder failure is a decoding error with this text; the public entry
// points turn it into the engine's error kind.
struct DecodeFailure {
  std::string text;
};

template <typename T>
using Decoded = std::expected<T, DecodeFailure>;

inline std::unexpected<DecodeFailure> fail(std::string text) {
  return std::unexpected(DecodeFailure{std::move(text)});
}

inline constexpr std::uint64_t kBytesPerMiB = 1024 * 1024;
inline constexpr std::uint64_t kDefaultMaxDecompressBytes = 256 * kBytesPerMiB;

// The refusal text of a step whose output reached the cap.
std::string output_limit_message(std::string_view filter, std::uint64_t cap);

// Output buffer bounded by a cap: a size that would reach the cap is refused
// before anything is allocated, and capacity grows geometrically but never
// past cap - 1 bytes.
class CappedOutput {
 public:
  CappedOutput(Bytes& out, std::uint64_t cap) : out_(out), cap_(cap) {}

  // True when `extra` more bytes still leave the output below the cap.
  bool fits(std::uint64_t extra) const {
    return out_.size() + extra < cap_ && extra < cap_;
  }

  // Makes room for `extra` more bytes; false when that would reach the cap.
  bool reserve_more(std::size_t extra) {
    if (!fits(extra)) return false;
    std::size_t need = out_.size() + extra;
    if (need > out_.capacity()) {
      std::uint64_t grown = std::max<std::uint64_t>(need, std::max<std::uint64_t>(out_.capacity() * 2, 4096));
      grown = std::min<std::uint64_t>(grown, cap_ - 1);
      out_.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(grown, need)));
    }
    return true;
  }

  bool append(ByteView bytes) {
    if (!reserve_more(bytes.size())) return false;
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return true;
  }

  bool append_repeated(std::size_t count, std::uint8_t value) {
    if (!reserve_more(count)) return false;
    out_.insert(out_.end(), count, value);
    return true;
  }

  std::uint64_t cap() const { return cap_; }
  Bytes& bytes() { return out_; }

 private:
  Bytes& out_;
  std::uint64_t cap_;
};

}  // namespace pdf_kolim::filters
