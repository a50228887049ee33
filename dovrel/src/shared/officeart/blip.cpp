/*
 * Searches nested OfficeArt records for a picture and returns its bytes with a MIME type and file
 * extension. The record walk hands record bodies to the decoder, which skips the leading
 * identifiers and inflates compressed metafiles, first in one call and then piece by piece if that
 * fails. Bitmaps and uncompressed metafiles come back as views of the input, so the input must
 * outlive the result, while inflated pictures own their bytes. A record that cannot be decoded
 * does not end the search.
 */
#include "shared/officeart/blip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "platform/deflate.h"
#include "shared/le_bytes.h"

namespace dovrel::officeart {

namespace {

constexpr std::size_t kMaxFrames = 16;
constexpr std::size_t kMaxRecords = 10'000;

// A whole zlib stream that fits in `limit` bytes, inflated in one call into
// a buffer no larger than deflate can expand the input to. Nothing when it
// does not fit or fails: the incremental path then decides.
std::optional<std::string> inflate_whole(std::string_view data, std::uint64_t limit) {
  constexpr std::uint64_t kMaxDeflateRatio = 1032;
  libdeflate_decompressor* d = platform::thread_deflate_decompressor();
  if (!d || data.size() > std::numeric_limits<std::uint64_t>::max() / kMaxDeflateRatio - 1024) return std::nullopt;
  // Bounding the buffer by the input size keeps a small record from reserving the whole limit: 100
  // bytes of data get at most 104,224 bytes of room. The size test above keeps the product from
  // overflowing.
  const std::uint64_t room = std::min<std::uint64_t>(limit, data.size() * kMaxDeflateRatio + 1024);
  if (room > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  std::string out;
  libdeflate_result result = LIBDEFLATE_BAD_DATA;
  out.resize_and_overwrite(static_cast<std::size_t>(room), [&](char* p, std::size_t) {
    std::size_t produced = 0;
    result = libdeflate_zlib_decompress(d, data.data(), data.size(), p, static_cast<std::size_t>(room), &produced);
    // Returning 0 on failure leaves the string empty, so unwritten buffer bytes never count as
    // content.
    return result == LIBDEFLATE_SUCCESS ? produced : 0;
  });
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  // The room is usually far larger than the result. A result of 100,000 bytes may keep up to
  // 29,096 spare bytes before the string is shrunk.
  if (out.capacity() - out.size() > out.size() / 4 + 4096) out.shrink_to_fit();
  return out;
}

// zlib data inflated up to `limit` bytes; what lies beyond is dropped.
std::optional<std::string> inflate_capped(std::string_view data, std::uint64_t limit) {
  if (auto whole = inflate_whole(data, limit)) return whole;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  std::string chunk(std::min<std::uint64_t>(limit, 64 * 1024), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 0xFFFFFFFFu));
  int rc = Z_OK;
  // A stream longer than the limit leaves the loop with exactly `limit` bytes, the last piece
  // being clipped by the append. A stream cut short ends in a call that yields no output and an
  // error, which fails the whole inflation.
  while (out.size() < limit && !chunk.empty()) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = chunk.size() - z.avail_out;
    out.append(chunk.data(), std::min<std::uint64_t>(got, limit - out.size()));
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) {
      // Output stopped by the cap is a success; a broken stream is not.
      if (rc == Z_BUF_ERROR && got > 0) continue;
      inflateEnd(&z);
      return std::nullopt;
    }
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END && out.size() < limit) return std::nullopt;
  return out;
}

// These instances carry two 16-byte identifiers before the picture instead of one.
bool two_uids_bitmap(std::uint16_t instance) { return instance == 0x46B || instance == 0x6E1 || instance == 0x6E3; }
bool two_uids_metafile(std::uint16_t instance) { return instance == 0x3D5 || instance == 0x217; }

}  // namespace

DecodedBlip& DecodedBlip::operator=(DecodedBlip&& other) noexcept {
  // Must be worked out before the move, which empties the other string. A short string keeps its
  // characters inside the object, so a copied view would point into the moved-from blip; a view of
  // the input is carried over as it is.
  const bool was_owned = !other.owned.empty() && other.bytes.data() == other.owned.data();
  owned = std::move(other.owned);
  bytes = was_owned ? std::string_view(owned) : other.bytes;
  mime_type = other.mime_type;
  extension = other.extension;
  return *this;
}

std::optional<DecodedBlip> decode_blip(std::uint16_t ver_inst, std::uint16_t record_type, std::string_view body,
                                       std::uint64_t cap) {
  // The low four bits are the record version: 0x46B0 gives instance 0x46B.
  const auto instance = static_cast<std::uint16_t>(ver_inst >> 4);
  DecodedBlip out;
  switch (record_type) {
    case kJpegBlip:
    case kPngBlip: {
      // One byte follows the identifiers, hence 16 + 1 or 2 * 16 + 1.
      const std::size_t skip = two_uids_bitmap(instance) ? 33 : 17;
      if (body.size() < skip) return std::nullopt;
      out.bytes = body.substr(skip);
      out.mime_type = record_type == kJpegBlip ? "image/jpeg" : "image/png";
      out.extension = record_type == kJpegBlip ? "jpg" : "png";
      return out;
    }
    case kEmfBlip:
    case kWmfBlip: {
      const std::size_t uids = two_uids_metafile(instance) ? 32 : 16;
      if (body.size() < uids + 34) return std::nullopt;
      const std::string_view header = body.substr(uids, 34);
      const std::string_view data = body.substr(uids + 34);
      out.mime_type = record_type == kEmfBlip ? "image/emf" : "image/wmf";
      out.extension = record_type == kEmfBlip ? "emf" : "wmf";
      if (header[32] == 0) {
        // The header starts with the unpacked size, which limits the output together with `cap`.
        // The length check above guarantees that the four bytes exist.
        auto inflated = inflate_capped(data, std::min<std::uint64_t>(cap, *le_u32(header, 0)));
        if (!inflated) return std::nullopt;
        out.owned = std::move(*inflated);
        out.bytes = out.owned;
      } else {
        out.bytes = data;
      }
      return out;
    }
    default: return std::nullopt;
  }
}

std::optional<DecodedBlip> find_officeart_picture(std::string_view records, std::uint64_t cap) {
  struct Frame {
    std::uint64_t pos;
    std::uint64_t end;
  };
  // The depth check below stops the walk one frame past the bound, so a
  // fixed stack of that size holds every frame (no allocation per picture).
  std::array<Frame, kMaxFrames + 2> frames;
  std::size_t depth = 0;
  frames[depth++] = {0, records.size()};
  std::size_t count = 0;
  while (true) {
    while (depth > 0) {
      const Frame& top = frames[depth - 1];
      // A tail too short for a header, or a record claiming more than its frame holds, ends that
      // frame only, and the parent goes on after it. `pos` never passes `end`, so the unsigned
      // differences cannot wrap.
      const bool exhausted = top.end - top.pos < 8 || *le_u32(records, top.pos + 4) > top.end - top.pos - 8;
      if (!exhausted) break;
      --depth;
    }
    if (depth == 0) return std::nullopt;
    Frame& top = frames[depth - 1];
    const std::uint64_t start = top.pos;
    const std::uint16_t ver_inst = *le_u16(records, start);
    const std::uint16_t type = *le_u16(records, start + 2);
    const std::uint64_t length = *le_u32(records, start + 4);
    const std::uint64_t body_end = start + 8 + length;
    // Advance before any child frame is pushed, so that the walk resumes behind this record once
    // the child is popped.
    top.pos = body_end;
    if (++count > kMaxRecords || depth > kMaxFrames) return std::nullopt;
    const std::string_view body = records.substr(start + 8, length);
    if (auto blip = decode_blip(ver_inst, type, body, cap)) return blip;
    if (type == kFbse && length > 33) {
      // The entry's fixed part is 36 bytes, with the length of the name that follows it at offset
      // 33. With a 6-byte name, the embedded blip starts 8 + 36 + 6 = 50 bytes after `start`.
      const std::uint64_t inner = start + 44 + static_cast<std::uint8_t>(body[33]);
      if (inner < body_end) frames[depth++] = {inner, body_end};
    } else if ((ver_inst & 0x0F) == 0x0F) {
      frames[depth++] = {start + 8, body_end};
    }
  }
}

}  // namespace dovrel::officeart
