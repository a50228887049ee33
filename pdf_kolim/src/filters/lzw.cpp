// LZWDecode with both code-width switches: the one named by /EarlyChange
// first, the other as the fallback when the first meets an invalid code.
#include <array>

#include <fmt/format.h>

#include "filters/decoders.h"
#include "platform/log.h"

namespace pdf_kolim::filters {
namespace {

// Turns packed LZW codes back into bytes. lzw_decode makes a pass over the input with the
// requested width switch; if that pass meets an invalid code, its output is dropped and a second
// pass starts over with the other switch. Each pass builds its own string table as it reads and
// writes through CappedOutput, so reaching the cap fails the decode at once, without the fallback.
constexpr std::string_view kTarget = "pdf_kolim::decoders::lzw";
constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;

struct Table {
  // Each entry is its prefix entry plus one byte; strings are rebuilt backwards.
  std::array<std::uint16_t, kTableSize> prefix{};
  std::array<std::uint8_t, kTableSize> last{};
  std::array<std::uint8_t, kTableSize> first{};
  // Lets emit reserve the whole string before walking its prefixes.
  std::array<std::uint16_t, kTableSize> length{};

  Table() {
    for (unsigned i = 0; i < 256; ++i) {
      last[i] = first[i] = static_cast<std::uint8_t>(i);
      length[i] = 1;
    }
  }
};

struct LzwRun {
  Bytes out;
  bool hit_cap = false;
  std::string error;  // empty on success
};

// Appends the string of `code` to the output.
bool emit(const Table& t, unsigned code, CappedOutput& out) {
  const std::size_t n = t.length[code];
  if (!out.reserve_more(n)) return false;
  Bytes& bytes = out.bytes();
  const std::size_t start = bytes.size();
  bytes.resize(start + n);
  // If entry 258 is prefix 65 plus byte 66, then 66 lands at start + 1 and 65 at start.
  for (std::size_t i = n; i-- > 0;) {
    bytes[start + i] = t.last[code];
    code = t.prefix[code];
  }
  return true;
}

LzwRun run_lzw(ByteView data, std::uint64_t cap, bool early) {
  LzwRun run;
  CappedOutput out(run.out, cap);
  auto table = std::make_unique<Table>();
  Table& t = *table;
  const std::uint64_t total_bits = static_cast<std::uint64_t>(data.size()) * 8;
  std::uint64_t bit = 0;
  unsigned width = 9;
  unsigned next = kFirstFree;
  int prev = -1;
  for (;;) {
    // The width must grow before the next code is read: from 9 to 10 bits once next is 511 (early)
    // or 512 (late). It stays at 12 when the table is full.
    if (width < 12 && next + (early ? 1u : 0u) >= (1u << width)) ++width;
    // Leftover bits too few for a code end the run without error, so the end code is optional.
    if (bit + width > total_bits) break;
    unsigned code = 0;
    // Codes are packed high bit first: bit 9 is bit 6 of data[1].
    for (unsigned i = 0; i < width; ++i, ++bit) code = (code << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
    if (code == kClear) {
      width = 9;
      // Old entries stay in the table but are unreachable, since a code at or above next is never
      // looked up before being redefined.
      next = kFirstFree;
      prev = -1;
      continue;
    }
    if (code == kEnd) break;
    std::uint8_t first_byte;
    if (code >= next) {
      if (prev < 0 || code != next) {
        run.error = fmt::format("Invalid LZW code: {} (next_code={}, code_bits={})", code, next, width);
        return run;
      }
      // The code being defined: previous string plus its own first byte.
      first_byte = t.first[prev];
      if (next < kTableSize) {
        t.prefix[next] = static_cast<std::uint16_t>(prev);
        t.last[next] = first_byte;
        t.first[next] = t.first[prev];
        t.length[next] = static_cast<std::uint16_t>(t.length[prev] + 1);
      }
      // The entry must be stored before this call, which reads it. Codes 65, 258 after a clear
      // give 65, then 65 65.
      if (!emit(t, code, out)) {
        run.hit_cap = true;
        return run;
      }
      ++next;
      prev = static_cast<int>(code);
      continue;
    }
    if (!emit(t, code, out)) {
      run.hit_cap = true;
      return run;
    }
    first_byte = t.first[code];
    // The first code after a clear has no previous string to extend; a full table stays frozen but
    // still decodes.
    if (prev >= 0 && next < kTableSize) {
      t.prefix[next] = static_cast<std::uint16_t>(prev);
      t.last[next] = first_byte;
      t.first[next] = t.first[prev];
      t.length[next] = static_cast<std::uint16_t>(t.length[prev] + 1);
      ++next;
    }
    prev = static_cast<int>(code);
  }
  return run;
}

}  // namespace

Decoded<Bytes> lzw_decode(ByteView data, std::uint64_t cap, int early_change) {
  const bool early_first = early_change != 0;
  LzwRun run = run_lzw(data, cap, early_first);
  if (run.hit_cap) return fail(output_limit_message("LZWDecode", cap));
  if (run.error.empty()) return std::move(run.out);
  LOG_WARN(kTarget, "LZWDecode with the {} code-width switch failed: {}, falling back to custom",
           early_first ? "early" : "late", run.error);
  run = run_lzw(data, cap, !early_first);
  if (run.hit_cap) return fail(output_limit_message("LZWDecode", cap));
  if (!run.error.empty()) return fail(std::move(run.error));
  return std::move(run.out);
}

}  // namespace pdf_kolim::filters
