/*
 * Generates random strings and version 4 and 7 UUIDs, and converts UUIDs to and from text. For a
 * string, a Source supplies bytes, either a ChaCha20 stream keyed from the seed or the thread's
 * reservoir, and a Pool turns them eight at a time into unbiased alphabet indices. new_uuid4 fills
 * its bytes directly from a Source, while new_uuid7 joins the clock with os_random. Seeded results
 * depend on the exact order in which bytes are consumed, so a change to that order changes the
 * output for existing seeds. Failures come back as error values, which separate functions turn
 * into messages.
 */
#include "text/bytes/random.h"

#include <sys/random.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "platform/debug_text.h"
#include "platform/utf8.h"
#include "text/bytes/random_reservoir.h"

namespace krel {
namespace {

inline std::uint32_t rotl(std::uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }
// Both shift counts are masked because key_from_seed can ask for a rotation by 0, where a plain
// shift by 32 would be undefined.
inline std::uint32_t rotr(std::uint32_t v, unsigned c) { return (v >> (c & 31)) | (v << ((32 - c) & 31)); }

inline void quarter(std::uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
}

// Ten passes of four column rounds and four diagonal rounds make the cipher's 20 rounds. The work
// is done on a copy because the input is needed again at the end.
void chacha_block(const std::uint32_t* in, std::uint32_t* out) {
  std::uint32_t x[16];
  std::memcpy(x, in, sizeof x);
  for (int r = 0; r < 10; ++r) {
    quarter(x, 0, 4, 8, 12);
    quarter(x, 1, 5, 9, 13);
    quarter(x, 2, 6, 10, 14);
    quarter(x, 3, 7, 11, 15);
    quarter(x, 0, 5, 10, 15);
    quarter(x, 1, 6, 11, 12);
    quarter(x, 2, 7, 8, 13);
    quarter(x, 3, 4, 9, 14);
  }
  // Adding the input back is what makes the block one-way: the rounds alone can be run backwards
  // from their output to the key.
  for (int i = 0; i < 16; ++i) out[i] = x[i] + in[i];
}

// Shifts fix the byte order whatever the host's is: 0x61707865 is stored as 65 78 70 61.
inline void store_le32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Bytes of one call: a seeded stream, or fresh bytes (from the thread's
// reservoir for random strings, straight from the system for UUIDs).
class Source {
 public:
  Source(std::optional<std::uint64_t> seed, bool reservoir) : reservoir_(reservoir) {
    // Built in place, since the stream can be neither copied nor moved. With a seed, the reservoir
    // flag has no effect.
    if (seed) stream_.emplace(ChaCha20Stream::key_from_seed(*seed));
  }
  bool seeded() const { return stream_.has_value(); }
  // A seeded fill cannot fail; otherwise the system's error text is wrapped as entropy_failed.
  std::expected<void, RandomError> fill(std::uint8_t* out, std::size_t n) {
    if (stream_) {
      stream_->fill(out, n);
      return {};
    }
    auto r = reservoir_ ? reservoir_random(out, n) : os_random(out, n);
    if (!r) return std::unexpected(RandomError{RandomErrorKind::entropy_failed, r.error()});
    return {};
  }

 private:
  bool reservoir_;
  std::optional<ChaCha20Stream> stream_;
};

// The 1,024-byte draw pool of one random-string call.
class Pool {
 public:
  // `expected_draws` sizes the refills: a short string asks the source for
  // what it needs (8 bytes per character) instead of a whole 1,024-byte
  // block. The bytes are consumed in the same order either way, so seeded
  // output does not depend on it.
  Pool(Source& src, std::uint64_t expected_draws) : src_(src), left_(expected_draws) {}
  ~Pool() {
    if (!src_.seeded()) explicit_bzero(buf_, end_);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Lemire's multiply-and-reject: uniform below k (k >= 1). False when the
  // source failed (see error()).
  bool below(std::uint64_t k, std::uint64_t& index) {
    for (;;) {
      // Refills are multiples of 8 bytes and each draw takes 8, so pos_ meets end_ exactly and no
      // draw straddles two refills.
      if (pos_ == end_ && !refill()) return false;
      // Rejected draws count too, so this can reach 0 while characters are still owed. It only
      // sizes refills and never ends the drawing.
      if (left_ > 0) --left_;
      std::uint64_t x;
      std::memcpy(&x, buf_ + pos_, 8);
      // Reading the word as little-endian on every host keeps seeded strings the same across
      // machines.
      if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
      pos_ += 8;
      // The 128-bit product scales x from [0, 2^64) to [0, k): its high half is the index, and its
      // low half shows whether x falls in the surplus that would favour some indices.
      const unsigned __int128 m = static_cast<unsigned __int128>(x) * k;
      const auto lo = static_cast<std::uint64_t>(m);
      if (lo < k) {
        // This is 2^64 mod k, computed in 64 bits. It is 16 for k = 62, so low halves 0 to 15 are
        // redrawn, and 0 for k = 16, where nothing is rejected. Because it is less than k, the
        // slow division is needed only when lo < k.
        const std::uint64_t t = (0 - k) % k;
        if (lo < t) continue;
      }
      index = static_cast<std::uint64_t>(m >> 64);
      return true;
    }
  }
  // Call this only after below() has returned false; until then the optional is empty.
  RandomError& error() { return *error_; }

 private:
  bool refill() {
    std::size_t want = sizeof buf_;
    // Below 128 expected draws, only those are requested. Without rejections, a length of 130
    // takes 1,024 bytes and then 16. Once the estimate is used up, refills bring one draw each.
    if (left_ < sizeof buf_ / 8) want = static_cast<std::size_t>(left_ == 0 ? 1 : left_) * 8;
    if (auto r = src_.fill(buf_, want); !r) {
      error_ = std::move(r.error());
      return false;
    }
    pos_ = 0;
    end_ = want;
    return true;
  }
  Source& src_;
  std::uint64_t left_;
  std::uint8_t buf_[1024];
  std::size_t pos_ = 0, end_ = 0;
  std::optional<RandomError> error_;
};

// A character literal: 'c' with \' \\ \t \n \r \0 and \u{..} escapes.
std::string char_literal(char32_t c) {
  std::string body;
  switch (c) {
    case '\'': body = "\\'"; break;
    case '\\': body = "\\\\"; break;
    case '\t': body = "\\t"; break;
    case '\n': body = "\\n"; break;
    case '\r': body = "\\r"; break;
    case 0: body = "\\0"; break;
    default:
      if (platform::debug_printable(c)) platform::utf8::append_code_point(body, c);
      else body = fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  }
  return "'" + body + "'";
}

}  // namespace

// ---- ChaCha20 ----------------------------------------------------------------

std::array<std::uint8_t, 32> ChaCha20Stream::key_from_seed(std::uint64_t seed) {
  std::array<std::uint8_t, 32> key{};
  std::uint64_t state = seed;
  for (int i = 0; i < 8; ++i) {
    // The state advances before each output; otherwise a seed of 0 would start with a zero word.
    // The constants and this order determine every seeded result.
    state = state * 6364136223846793005ULL + 11634580027462260723ULL;
    const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    // The top five state bits choose the rotation, 0 to 31.
    store_le32(key.data() + 4 * i, rotr(xorshifted, static_cast<unsigned>(state >> 59)));
  }
  return key;
}

ChaCha20Stream::~ChaCha20Stream() {
  // A plain memset on an object about to die could be optimised away; explicit_bzero is not.
  explicit_bzero(key_.data(), sizeof key_);
  explicit_bzero(buffer_.data(), sizeof buffer_);
}

ChaCha20Stream::ChaCha20Stream(const std::array<std::uint8_t, 32>& key) {
  for (int i = 0; i < 8; ++i)
    key_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(key[4 * i]) | (static_cast<std::uint32_t>(key[4 * i + 1]) << 8) |
                                        (static_cast<std::uint32_t>(key[4 * i + 2]) << 16) |
                                        (static_cast<std::uint32_t>(key[4 * i + 3]) << 24);
}

// The caller supplies all 16 state words, including constants, counter and nonce; nothing is
// filled in here.
std::array<std::uint8_t, 64> ChaCha20Stream::block(const std::array<std::uint32_t, 16>& state) {
  std::uint32_t out[16];
  chacha_block(state.data(), out);
  std::array<std::uint8_t, 64> bytes{};
  for (int i = 0; i < 16; ++i) store_le32(bytes.data() + 4 * i, out[i]);
  return bytes;
}

void ChaCha20Stream::refill() {
  for (int b = 0; b < 4; ++b) {
    std::uint32_t state[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; ++i) state[4 + i] = key_[static_cast<std::size_t>(i)];
    // The counter spans words 12 and 13. RFC 8439 counts in word 12 alone, so with a zero nonce
    // the two agree for the first 2^32 blocks.
    state[12] = static_cast<std::uint32_t>(counter_);
    state[13] = static_cast<std::uint32_t>(counter_ >> 32);
    state[14] = state[15] = 0;
    // Block b fills words 16b to 16b + 15, so the four blocks fill the 64-word buffer exactly.
    chacha_block(state, buffer_.data() + 16 * b);
    ++counter_;
  }
  word_ = 0;
}

void ChaCha20Stream::fill(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // word_ starts at 64, so the first call generates keystream before reading any.
    if (word_ == buffer_.size()) refill();
    if constexpr (std::endian::native == std::endian::little) {
      // The words as stored are the keystream bytes.
      const std::size_t take = std::min((buffer_.size() - word_) * 4, n - done);
      std::memcpy(out + done, reinterpret_cast<const std::uint8_t*>(buffer_.data()) + word_ * 4, take);
      // Rounding up drops the rest of a partly used word, matching the other branch: after 10
      // bytes the next call starts at byte 12. Two fills of 5 bytes therefore differ from one of
      // 10.
      word_ += (take + 3) / 4;
      done += take;
    } else {
      std::uint8_t w[4];
      store_le32(w, buffer_[word_++]);
      const std::size_t take = std::min<std::size_t>(4, n - done);
      std::memcpy(out + done, w, take);
      done += take;
    }
  }
}

// ---- sources ---------------------------------------------------------------

std::expected<void, std::string> os_random(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // getrandom may deliver fewer bytes than asked, hence the loop. With flags 0 it waits until
    // the system's source is initialised.
    const ssize_t r = getrandom(out + done, n - done, 0);
    if (r < 0) {
      // A signal arrived before any byte was delivered, so ask again instead of failing.
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    done += static_cast<std::size_t>(r);
  }
  return {};
}

std::string random_error_message(const RandomError& e) {
  switch (e.kind) {
    case RandomErrorKind::alphabet_empty: return "alphabet must be a non-empty str";
    case RandomErrorKind::entropy_failed: return "operating system entropy source failed: " + e.detail;
    case RandomErrorKind::timestamp_failed: return "uuid7 timestamp source failed: " + e.detail;
    // Reached by output_too_large, whose byte count is the worst-case size and not necessarily the
    // exact one.
    default: return fmt::format("cannot allocate {} bytes for the output string", e.bytes);
  }
}

// ---- random strings ----------------------------------------------------------

std::expected<std::string, RandomError> random_string_from_alphabet(std::uint64_t length, std::string_view alphabet,
                                                                    std::optional<std::uint64_t> seed) {
  // Split the alphabet into its characters (UTF-8 byte ranges); an ASCII
  // alphabet is its bytes.
  const bool ascii = std::all_of(alphabet.begin(), alphabet.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Character i occupies bytes starts[i] to starts[i + 1]. For "aé" this holds 0, 1, 3 and widest
  // is 2.
  std::vector<std::uint32_t> starts;
  std::size_t widest = 1;
  if (!ascii) {
    starts.reserve(alphabet.size() + 1);
    for (std::size_t pos = 0; pos < alphabet.size();) {
      const std::size_t start = pos;
      platform::utf8::next_code_point(alphabet, pos);
      starts.push_back(static_cast<std::uint32_t>(start));
      widest = std::max(widest, pos - start);
    }
    // The closing offset gives the last character an end, which is why k is one less than the
    // number of entries.
    starts.push_back(static_cast<std::uint32_t>(alphabet.size()));
  }
  // An empty alphabet counts as ASCII and would give k = 0, which below() does not accept. It is
  // refused even for length 0.
  if (alphabet.empty()) return std::unexpected(RandomError{RandomErrorKind::alphabet_empty, {}});
  // Repeated characters are counted separately, so a character listed twice is drawn twice as
  // often.
  const std::uint64_t k = ascii ? alphabet.size() : starts.size() - 1;

  // The product is taken in 128 bits because length times widest can exceed 64; the error then
  // reports the capped value.
  unsigned __int128 want = static_cast<unsigned __int128>(length) * widest;
  const std::uint64_t bytes = want > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(want);
  std::string out;
  try {
    if (bytes > out.max_size()) throw std::length_error("too large");
    // Reserving the worst case first reports an impossible size before any random byte is drawn,
    // and spares the loops below any reallocation.
    out.reserve(static_cast<std::size_t>(bytes));
  } catch (const std::length_error&) {
    return std::unexpected(RandomError{RandomErrorKind::output_too_large, {}, bytes});
  } catch (const std::bad_alloc&) {
    return std::unexpected(RandomError{RandomErrorKind::output_too_large, {}, bytes});
  }
  Source src(seed, true);
  Pool pool(src, length);
  std::uint64_t idx = 0;
  if (ascii) {
    bool failed = false;
    // Writes straight into the reserved storage without zeroing it first. The callback's return
    // value becomes the string's length, so a failure has to be passed out through the flag.
    out.resize_and_overwrite(static_cast<std::size_t>(length), [&](char* p, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!pool.below(k, idx)) {
          failed = true;
          return i;
        }
        p[i] = alphabet[idx];
      }
      return n;
    });
    if (failed) return std::unexpected(std::move(pool.error()));
    return out;
  }
  // Characters differ in width, so each one is appended as its byte range. Length 0 draws nothing
  // and gives an empty string.
  for (std::uint64_t i = 0; i < length; ++i) {
    if (!pool.below(k, idx)) return std::unexpected(std::move(pool.error()));
    const std::uint32_t s = starts[idx], e = starts[idx + 1];
    out.append(alphabet.data() + s, e - s);
  }
  return out;
}

// ---- UUIDs -------------------------------------------------------------------

std::expected<Uuid, RandomError> new_uuid4(std::optional<std::uint64_t> seed) {
  Uuid u{};
  // The false flag makes unseeded bytes come from os_random and not from the reservoir.
  Source src(seed, false);
  if (auto r = src.fill(u.data(), u.size()); !r) return std::unexpected(r.error());
  // The high nibble becomes version 4 (0xAB turns into 0x4B) and the top two bits of byte 8 become
  // the variant 10 (0xFF turns into 0xBF), leaving 122 random bits.
  u[6] = static_cast<std::uint8_t>(0x40 | (u[6] & 0x0F));
  u[8] = static_cast<std::uint8_t>(0x80 | (u[8] & 0x3F));
  return u;
}

Uuid uuid7_from_parts(std::uint64_t ms, const std::array<std::uint8_t, 10>& r) {
  Uuid u{};
  // The time goes in most significant byte first, so comparing bytes orders UUIDs by millisecond.
  // Only the low 48 bits of ms are kept; the caller must check the range.
  for (int i = 0; i < 6; ++i) u[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
  // The version and variant replace the top four bits of r[0] and the top two of r[2], so 74 of
  // the 80 random bits survive.
  u[6] = static_cast<std::uint8_t>(0x70 | (r[0] & 0x0F));
  u[7] = r[1];
  u[8] = static_cast<std::uint8_t>(0x80 | (r[2] & 0x3F));
  for (int i = 0; i < 7; ++i) u[static_cast<std::size_t>(9 + i)] = r[static_cast<std::size_t>(3 + i)];
  return u;
}

std::expected<Uuid, RandomError> new_uuid7() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0)
    return std::unexpected(RandomError{RandomErrorKind::timestamp_failed,
                                       "system clock is before the Unix epoch: second time provided was later than self"});
  const auto ns = duration_cast<nanoseconds>(since).count();
  const auto secs = static_cast<unsigned __int128>(ns / 1'000'000'000);
  // Fractions of a millisecond are cut off: 1.2349 s gives 1234. UUIDs made within one millisecond
  // are ordered only by their random bits.
  const unsigned __int128 ms = secs * 1000 + static_cast<unsigned __int128>((ns % 1'000'000'000) / 1'000'000);
  if (ms > UINT64_MAX)
    return std::unexpected(RandomError{RandomErrorKind::timestamp_failed, "unix milliseconds do not fit in u64"});
  if (ms >= (static_cast<unsigned __int128>(1) << 48))
    return std::unexpected(RandomError{RandomErrorKind::timestamp_failed,
                                       "unix milliseconds do not fit in the 48-bit uuid7 timestamp field"});
  std::array<std::uint8_t, 10> r{};
  if (auto e = os_random(r.data(), r.size()); !e)
    return std::unexpected(RandomError{RandomErrorKind::entropy_failed, e.error()});
  return uuid7_from_parts(static_cast<std::uint64_t>(ms), r);
}

std::string uuid_to_text(const Uuid& u) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the slots
    // parse_uuid_text checks.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[u[i] >> 4]);
    out.push_back(kDigits[u[i] & 0x0F]);
  }
  return out;
}

std::expected<Uuid, UuidTextError> parse_uuid_text(std::string_view text) {
  // The length is in bytes, and position carries it into the message. Version and variant bits are
  // not checked, so any 16 byte values can be parsed.
  if (text.size() != 36) return std::unexpected(UuidTextError{UuidTextErrorKind::wrong_length, text.size()});
  std::string hex;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t p = pos;
    // Decoding whole characters lets an error name the character found. Accepted characters are
    // all one byte long, so p is also the character index up to the first error.
    const char32_t c = platform::utf8::next_code_point(text, pos);
    const bool hyphen_slot = p == 8 || p == 13 || p == 18 || p == 23;
    if (hyphen_slot) {
      if (c != '-') return std::unexpected(UuidTextError{UuidTextErrorKind::hyphen_missing, p, c});
      continue;
    }
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
      hex.push_back(static_cast<char>(c));
      continue;
    }
    // A stray hyphen and an uppercase digit get their own error kinds, so they must be tested
    // before the general not_hex.
    if (c == '-') return std::unexpected(UuidTextError{UuidTextErrorKind::hyphen_misplaced, p, c});
    if (c >= 'A' && c <= 'F') return std::unexpected(UuidTextError{UuidTextErrorKind::uppercase, p, c});
    return std::unexpected(UuidTextError{UuidTextErrorKind::not_hex, p, c});
  }
  if (hex.size() != 32) return std::unexpected(UuidTextError{UuidTextErrorKind::other});
  Uuid u{};
  // Valid only for the lowercase digits accepted above; "7f" becomes 0x7F.
  auto nib = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  for (std::size_t i = 0; i < 16; ++i) u[i] = static_cast<std::uint8_t>((nib(hex[2 * i]) << 4) | nib(hex[2 * i + 1]));
  return u;
}

// position is a byte count for wrong_length and an offset for the other kinds that print it.
std::string uuid_text_error_message(const UuidTextError& e) {
  switch (e.kind) {
    case UuidTextErrorKind::wrong_length:
      return fmt::format(
          "UUID text must be exactly 36 ASCII characters (36 bytes) (8-4-4-4-12 hyphenated lowercase hex), got {} bytes",
          e.position);
    case UuidTextErrorKind::hyphen_missing:
      return fmt::format("UUID text must be 8-4-4-4-12 hyphenated: expected '-' at position {}, found {}", e.position,
                         char_literal(e.character));
    case UuidTextErrorKind::hyphen_misplaced:
      return fmt::format("UUID text must be 8-4-4-4-12 hyphenated: found '-' at position {}, where a hex digit belongs",
                         e.position);
    case UuidTextErrorKind::uppercase:
      return fmt::format(
          "UUID text must be lowercase hex: found uppercase {} at position {} (the stdlib uuid module accepts "
          "uppercase; krel's canonical form deliberately does not)",
          char_literal(e.character), e.position);
    case UuidTextErrorKind::not_hex:
      return fmt::format("UUID text must be lowercase hex: found {} at position {}", char_literal(e.character),
                         e.position);
    default:
      return "UUID text must be 8-4-4-4-12 hyphenated lowercase hex";
  }
}

}  // namespace krel
