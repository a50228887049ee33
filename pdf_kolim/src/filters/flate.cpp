// FlateDecode: zlib first, then a fixed ladder of recovery attempts for the
// damaged streams real files carry. Every attempt inflates through the cap,
// so a bomb costs at most cap bytes of memory per attempt.
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "filters/decoders.h"
#include "platform/deflate.h"
#include "platform/log.h"

namespace pdf_kolim::filters {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::decoders::flate";
constexpr std::size_t kInputStep = 32 * 1024;
constexpr std::size_t kFirstOutputStep = 64 * 1024;

enum class Mode { Zlib, Raw };

struct Attempt {
  bool clean = false;      // the decoder reported no error
  bool hit_cap = false;    // output reached the cap; nothing more was read
  bool truncated = false;  // input ended before the compressed stream did
  std::string error;
};

// Inflates `in` into `out` (cleared first), never holding more than `cap`
// output bytes.
Attempt inflate_attempt(ByteView in, Mode mode, std::uint64_t cap, Bytes& out) {
  out.clear();
  Attempt result;
  if (cap == 0) {
    // A reader limited to nothing ends at once, before touching the input.
    result.clean = true;
    result.hit_cap = true;
    return result;
  }
  z_stream zs{};
  if (inflateInit2(&zs, mode == Mode::Zlib ? 15 : -15) != Z_OK) {
    result.error = "inflate initialisation failed";
    return result;
  }
  std::size_t fed = 0;
  std::size_t produced = 0;
  for (;;) {
    if (zs.avail_in == 0 && fed < in.size()) {
      std::size_t step = std::min(kInputStep, in.size() - fed);
      zs.next_in = const_cast<Bytef*>(in.data() + fed);
      zs.avail_in = static_cast<uInt>(step);
      fed += step;
    }
    if (produced == out.size()) {
      if (produced >= cap) {
        result.clean = true;
        result.hit_cap = true;
        break;
      }
      std::uint64_t want = std::max<std::uint64_t>(
          {static_cast<std::uint64_t>(out.size()) * 2, kFirstOutputStep, static_cast<std::uint64_t>(in.size()) * 2});
      want = std::min<std::uint64_t>(want, cap);
      out.resize(static_cast<std::size_t>(want));
    }
    std::size_t room = std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max());
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) {
      result.clean = true;
      result.hit_cap = produced >= cap;
      break;
    }
    if (rc == Z_NEED_DICT) {
      result.error = "preset dictionary required";
      break;
    }
    if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      result.error = zs.msg != nullptr ? zs.msg : "invalid deflate data";
      break;
    }
    if (produced >= cap) {
      result.clean = true;
      result.hit_cap = true;
      break;
    }
    // Z_OK or Z_BUF_ERROR: no more input and still room for output means
    // the data ended before the stream did.
    if (zs.avail_in == 0 && fed == in.size() && zs.avail_out > 0) {
      result.truncated = true;
      result.error = "unexpected end of deflate stream";
      break;
    }
  }
  inflateEnd(&zs);
  out.resize(produced);
  return result;
}

// A well-formed zlib stream inflated in one call, several times faster than
// zlib's incremental inflate. None when the data is damaged in any way, when
// the output would reach the cap, or when no decompressor could be made:
// the zlib ladder then decides, so damaged input reads as before.
std::optional<Bytes> inflate_whole(ByteView in, std::uint64_t cap) {
  libdeflate_decompressor* d = platform::thread_deflate_decompressor();
  if (d == nullptr || cap == 0) return std::nullopt;
  // The work buffer stays with the thread between streams (up to 2 MiB),
  // so that fresh pages are not mapped in for every stream.
  constexpr std::size_t kKeptScratch = 2 * kBytesPerMiB;
  thread_local std::unique_ptr<std::uint8_t[]> scratch;
  thread_local std::size_t scratch_size = 0;
  // A call that runs out of room is wasted work, and a well-compressed
  // program or CMap often expands more than four times. So the first try
  // offers at least the kept buffer's size (untouched pages of it cost
  // nothing); each retry starts over with four times more room, up to the
  // cap.
  std::uint64_t room = std::min<std::uint64_t>(
      std::max<std::uint64_t>({std::uint64_t{in.size()} * 4 + 1024, kKeptScratch, scratch_size}), cap);
  std::optional<Bytes> out;
  for (;;) {
    if (scratch_size < room) {
      scratch.reset();
      scratch_size = 0;
      scratch.reset(new std::uint8_t[static_cast<std::size_t>(room)]);
      scratch_size = static_cast<std::size_t>(room);
    }
    std::size_t used_in = 0;
    std::size_t produced = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(d, in.data(), in.size(), scratch.get(),
                                                              static_cast<std::size_t>(room), &used_in, &produced);
    if (r == LIBDEFLATE_SUCCESS) {
      if (produced < cap) out.emplace(scratch.get(), scratch.get() + produced);
      break;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= cap) break;
    room = std::min<std::uint64_t>(room * 4, cap);
  }
  if (scratch_size > kKeptScratch) {
    scratch.reset();
    scratch_size = 0;
  }
  return out;
}

// A well-formed zlib stream of at most `declared` bytes inflated in one call
// into its output; none otherwise (the caller then decodes as without a
// size), so only the first try differs. A text output is not filled before
// the inflate writes it.
template <typename Out>
std::optional<Out> inflate_declared(ByteView in, std::uint64_t cap, std::uint64_t declared) {
  // A claim beyond this expansion is not trusted with an allocation of its
  // size; font programs deflate far less.
  constexpr std::uint64_t kMaxTrustedExpansion = 16;
  libdeflate_decompressor* d = platform::thread_deflate_decompressor();
  if (d == nullptr || declared == 0 || declared >= cap || declared / kMaxTrustedExpansion > in.size()) {
    return std::nullopt;
  }
  bool clean = false;
  auto inflate_into = [&](void* at, std::size_t room) -> std::size_t {
    std::size_t used_in = 0;
    std::size_t produced = 0;
    clean = libdeflate_zlib_decompress_ex(d, in.data(), in.size(), at, room, &used_in, &produced) ==
            LIBDEFLATE_SUCCESS;
    return clean ? produced : 0;
  };
  Out out;
  if constexpr (std::is_same_v<Out, std::string>) {
    out.resize_and_overwrite(static_cast<std::size_t>(declared),
                             [&](char* at, std::size_t room) { return inflate_into(at, room); });
  } else {
    out.resize(static_cast<std::size_t>(declared));
    out.resize(inflate_into(out.data(), out.size()));
  }
  if (!clean) return std::nullopt;
  // An overstated size keeps no more than the output's own size in spare room.
  if (out.size() < out.capacity() / 2) out.shrink_to_fit();
  return out;
}

bool has_text_operator(std::string_view s) {
  for (std::string_view op : {"BT", "ET", "Tj", "TJ", "Tm", "Td"}) {
    if (s.find(op) != std::string_view::npos) return true;
  }
  return false;
}

std::string_view as_chars(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_truncated(const Attempt& a) {
  return a.truncated || a.error.find("incomplete deflate stream") != std::string::npos ||
         a.error.find("unexpected end") != std::string::npos;
}

}  // namespace

Decoded<Bytes> flate_decode_declared(ByteView data, std::uint64_t cap, std::uint64_t declared) {
  if (auto out = inflate_declared<Bytes>(data, cap, declared)) return std::move(*out);
  return flate_decode(data, cap);
}

Decoded<platform::SharedBytes> flate_decode_declared_shared(ByteView data, std::uint64_t cap,
                                                            std::uint64_t declared) {
  if (auto out = inflate_declared<std::string>(data, cap, declared)) return platform::SharedBytes(std::move(*out));
  auto decoded = flate_decode(data, cap);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return platform::SharedBytes(std::move(*decoded));
}

std::string output_limit_message(std::string_view filter, std::uint64_t cap) {
  if (filter == "FlateDecode") {
    return fmt::format(
        "FlateDecode output reached the {} MB safety limit; stream may be a flate bomb or an unusually large image",
        cap / kBytesPerMiB);
  }
  return fmt::format(
      "{} output reached the {} MB safety limit; stream may be a decompression bomb or an unusually large image", filter,
      cap / kBytesPerMiB);
}

std::uint64_t parse_max_decompress_mb(const char* value) {
  if (value == nullptr) return kDefaultMaxDecompressBytes;
  std::string_view text(value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return kDefaultMaxDecompressBytes;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultMaxDecompressBytes;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultMaxDecompressBytes;
    n = n * 10 + digit;
  }
  if (n > std::numeric_limits<std::uint64_t>::max() / kBytesPerMiB) return std::numeric_limits<std::uint64_t>::max();
  return n * kBytesPerMiB;
}

std::uint64_t max_decompress_bytes() { return parse_max_decompress_mb(std::getenv("PDF_KOLIM_MAX_DECOMPRESS_MB")); }

Decoded<void> check_decompressed_size(std::uint64_t length, std::uint64_t cap) {
  if (length < cap) return {};
  return fail(output_limit_message("FlateDecode", cap));
}

bool contains_text_operator(ByteView bytes) { return has_text_operator(as_chars(bytes)); }

bool looks_like_pdf_content(ByteView bytes) {
  if (bytes.empty()) return false;
  std::string_view s = as_chars(bytes);
  if (has_text_operator(s)) return true;
  if (s.size() >= 6 && (s.find("stream") != std::string_view::npos || s.find("endobj") != std::string_view::npos)) {
    return true;
  }
  if (s.size() >= 5 && s.find("%PDF-") != std::string_view::npos) return true;
  std::uint64_t printable = 0;
  for (std::uint8_t b : bytes) {
    if (b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126)) ++printable;
  }
  return printable * 5 >= static_cast<std::uint64_t>(bytes.size()) * 4;
}

Decoded<Bytes> flate_decode(ByteView data, std::uint64_t cap) {
  const std::size_t len = data.size();
  if (len == 0) return Bytes{};
  Bytes out;
  auto limit = [&] { return fail(output_limit_message("FlateDecode", cap)); };

  // 1. zlib: whole-buffer first, the incremental decoder when that fails.
  if (auto whole = inflate_whole(data, cap)) return std::move(*whole);
  Attempt a = inflate_attempt(data, Mode::Zlib, cap, out);
  if (a.hit_cap) return limit();
  if (a.clean) return out;
  if (!out.empty() && (is_truncated(a) || looks_like_pdf_content(out))) {
    LOG_WARN(kTarget, "FlateDecode partial recovery: extracted {} bytes before corruption: {}", out.size(), a.error);
    return out;
  }
  LOG_INFO(kTarget, "Zlib decode failed, trying raw deflate");
  const std::string zlib_error = a.error;

  // 2. Raw DEFLATE.
  a = inflate_attempt(data, Mode::Raw, cap, out);
  if (a.hit_cap) return limit();
  if (a.clean) {
    LOG_INFO(kTarget, "Raw deflate recovery succeeded: {} bytes", out.size());
    return out;
  }
  if (!out.empty() && (is_truncated(a) || looks_like_pdf_content(out))) {
    LOG_WARN(kTarget, "Raw deflate partial recovery: extracted {} bytes before error", out.size());
    return out;
  }
  const std::string deflate_error = a.error;

  // 3. Skip a damaged two-byte header.
  if (len >= 3) {
    LOG_INFO(kTarget, "Trying deflate after skipping potential corrupt zlib header");
    a = inflate_attempt(data.subspan(2), Mode::Raw, cap, out);
    if (a.hit_cap) return limit();
    if (a.clean) {
      LOG_INFO(kTarget, "Deflate with header skip succeeded: {} bytes", out.size());
      return out;
    }
    if (!out.empty() && looks_like_pdf_content(out)) {
      LOG_WARN(kTarget, "Deflate with header skip partial recovery: {} bytes", out.size());
      return out;
    }
  }

  // 4. Correct the compression method of the header.
  if (len >= 2) {
    const std::uint8_t b = data[0];
    const unsigned cm = b & 0x0F;
    if (cm != 8) {
      LOG_INFO(kTarget, "Detected invalid compression method {} in header byte 0x{:02x}, trying with corrected header",
               cm, b);
      Bytes fixed(data.begin(), data.end());
      fixed[0] = static_cast<std::uint8_t>((b & 0xF0) | 0x08);
      a = inflate_attempt(fixed, Mode::Zlib, cap, out);
      if (a.hit_cap) return limit();
      if (a.clean && !out.empty()) {
        LOG_INFO(kTarget, "Header correction recovery succeeded: {} bytes", out.size());
        return out;
      }
      if (!a.clean && !out.empty() && looks_like_pdf_content(out)) {
        LOG_WARN(kTarget, "Header correction partial recovery: {} bytes", out.size());
        return out;
      }
      LOG_INFO(kTarget, "Header correction failed");
    }
  }

  // 5. Brute-force scan of the first start offsets.
  LOG_INFO(kTarget, "Trying brute-force scan for valid deflate data");
  const std::size_t last = std::min<std::size_t>(len, 20);
  for (std::size_t k = 1; k < last; ++k) {
    if (k == 2) continue;
    a = inflate_attempt(data.subspan(k), Mode::Raw, cap, out);
    if (a.hit_cap) return limit();
    if (out.empty()) continue;
    if (contains_text_operator(out)) {
      if (a.clean) {
        LOG_INFO(kTarget, "Brute-force deflate recovery succeeded at offset {}: {} bytes (validated PDF content)", k,
                 out.size());
      } else {
        LOG_WARN(kTarget, "Brute-force partial recovery at offset {}: {} bytes (validated PDF content)", k,
                 out.size());
      }
      return out;
    }
    if (a.clean) {
      LOG_INFO(kTarget, "Brute-force at offset {} produced {} bytes but no valid PDF operators - trying next offset",
               k, out.size());
    } else {
      LOG_INFO(kTarget, "Partial recovery at offset {} but no valid PDF operators - trying next offset", k);
    }
  }

  // 6. Give up.
  LOG_ERROR(kTarget, "All FlateDecode recovery strategies failed. Zlib: {}, Deflate: {}", zlib_error, deflate_error);
  LOG_ERROR(kTarget, "Stream labeled as FlateDecode but cannot be decompressed - this violates PDF spec");
  return fail(fmt::format(
      "FlateDecode decompression failed: stream is labeled as compressed but all decompression attempts failed. This "
      "violates PDF Spec ISO 32000-1:2008, Section 7.3.8.2. Zlib error: {}, Deflate error: {}. Compressed size: {} "
      "bytes.",
      zlib_error, deflate_error, len));
}

}  // namespace pdf_kolim::filters
