#pragma once
// Random strings and UUIDs: the operating system's source by default, a
// PCG32-keyed ChaCha20 stream when a seed is given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace krel {

inline constexpr std::string_view kHexChars = "0123456789abcdef";
inline constexpr std::string_view kBase62Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kB64UrlChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

enum class RandomErrorKind { alphabet_empty, entropy_failed, timestamp_failed, output_too_large };
struct RandomError {
  RandomErrorKind kind;
  std::string detail;         // entropy / clock text
  std::uint64_t bytes = 0;    // output_too_large
};
std::string random_error_message(const RandomError& e);

// ChaCha20 keystream (RFC 8439 block function, 64-bit counter, nonce 0).
class ChaCha20Stream {
 public:
  explicit ChaCha20Stream(const std::array<std::uint8_t, 32>& key);
  ~ChaCha20Stream();  // wipes the key and the unread keystream
  ChaCha20Stream(const ChaCha20Stream&) = delete;
  ChaCha20Stream& operator=(const ChaCha20Stream&) = delete;
  // The key of a seed: eight PCG32 (XSH RR) outputs, little-endian.
  static std::array<std::uint8_t, 32> key_from_seed(std::uint64_t seed);
  // Fills `out` with the next bytes; a request ending inside a word drops
  // the rest of that word.
  void fill(std::uint8_t* out, std::size_t n);
  // One block for tests against published vectors.
  static std::array<std::uint8_t, 64> block(const std::array<std::uint32_t, 16>& state);

 private:
  void refill();
  std::array<std::uint32_t, 8> key_{};
  std::uint64_t counter_ = 0;
  std::array<std::uint32_t, 64> buffer_{};  // four blocks
  std::size_t word_ = 64;                   // next unread word
};

// The operating system's random source (getrandom); the error text on failure.
std::expected<void, std::string> os_random(std::uint8_t* out, std::size_t n);

std::expected<std::string, RandomError> random_string_from_alphabet(std::uint64_t length, std::string_view alphabet,
                                                                    std::optional<std::uint64_t> seed);

using Uuid = std::array<std::uint8_t, 16>;
std::expected<Uuid, RandomError> new_uuid4(std::optional<std::uint64_t> seed);
std::expected<Uuid, RandomError> new_uuid7();
// Version-7 bytes from a time and ten random bytes.
Uuid uuid7_from_parts(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& r);
std::string uuid_to_text(const Uuid& u);

enum class UuidTextErrorKind { wrong_length, hyphen_missing, hyphen_misplaced, uppercase, not_hex, other };
struct UuidTextError {
  UuidTextErrorKind kind;
  std::size_t position = 0;  // byte offset; the byte length for wrong_length
  char32_t character = 0;
};
std::expected<Uuid, UuidTextError> parse_uuid_text(std::string_view text);
std::string uuid_text_error_message(const UuidTextError& e);

}  // namespace krel
