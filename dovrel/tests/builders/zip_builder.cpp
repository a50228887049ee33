/*
 * Builds a ZIP archive in memory in two stages. Adding an entry compresses the content at once,
 * takes the CRC of the true bytes and stores both; build() then only lays bytes out, so it can be
 * called again with the same result. It writes a local header and the data for each entry in
 * insertion order, noting each offset, then the central directory that repeats those headers with
 * the offsets, then the end records. Names and sizes go in unchecked, which lets a test produce
 * duplicates and false sizes.
 */
#include "builders/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace dovrel::testing {
namespace {

// Appends the low 16 bits of `v`, low byte first, and drops the rest: 0x0800 becomes the bytes 00
// 08. The wider writers build on this one, low half first, so the whole archive is little-endian.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Raw deflate of the pieces `next` hands out (an empty piece ends them).
template <typename Next>
std::string deflate_pieces(int level, Next&& next) {
  // The negative window size asks zlib for raw deflate, with no zlib header or trailer, which is
  // the form ZIP method 8 stores.
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out;
  char buffer[65536];
  for (;;) {
    std::string_view piece = next();
    const int flush = piece.empty() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    int rc;
    // A full output buffer may mean that more is pending, so deflate runs again until it leaves
    // room unused. When finishing, room left over is not enough: the loop also waits for
    // Z_STREAM_END, without which the stream would lack its end.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

ZipBuilder& ZipBuilder::add(std::string name, std::string_view bytes, Options options) {
  Entry e;
  e.name = std::move(name);
  e.crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  // Replaces just the uncompressed size in the headers. The CRC and the compressed size still
  // describe the real data, so a reader can find the next entry despite the lie.
  e.declared_size = options.declared_size.value_or(bytes.size());
  e.deflated = options.deflate;
  if (options.deflate) {
    // Hands the bytes out once and then an empty piece, the signal to finish. Empty content
    // finishes on the first call.
    bool given = false;
    e.data = deflate_pieces(6, [&]() -> std::string_view {
      if (given || bytes.empty()) return {};
      given = true;
      return bytes;
    });
  } else {
    e.data = std::string(bytes);
  }
  entries_.push_back(std::move(e));
  return *this;
}

ZipBuilder& ZipBuilder::add_zeros(std::string name, std::uint64_t count, Options options) {
  static const std::string zeros(1 << 20, '\0');
  Entry e;
  e.name = std::move(name);
  e.declared_size = options.declared_size.value_or(count);
  e.deflated = true;
  std::uint64_t left = count;
  uLong crc = 0;
  // Level 1: zeros compress about as well, much faster.
  e.data = deflate_pieces(1, [&]() -> std::string_view {
    // A `count` of 2.5 MiB gives pieces of 1 MiB, 1 MiB and 0.5 MiB, then one of length zero that
    // ends the stream and leaves the CRC as it was.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    left -= n;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(zeros.data()), n);
    return std::string_view(zeros).substr(0, n);
  });
  // The callback updates `crc` while deflate_pieces runs, so the value is complete only from here
  // on.
  e.crc = static_cast<std::uint32_t>(crc);
  entries_.push_back(std::move(e));
  return *this;
}

std::string ZipBuilder::build() const {
  std::string out;
  std::vector<std::uint64_t> offsets;
  offsets.reserve(entries_.size());
  for (const Entry& e : entries_) {
    // Taken before the local header is written, because the central directory has to point at the
    // header and not at the data.
    offsets.push_back(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, e.deflated ? 8 : 0);
    put32(out, 0);  // time, date
    put32(out, e.crc);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, static_cast<std::uint32_t>(e.declared_size));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;
  }
  const std::uint64_t directory_offset = out.size();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    put32(out, 0x02014b50);
    put16(out, 20);
    put16(out, 20);
    put16(out, 0x0800);
    put16(out, e.deflated ? 8 : 0);
    put32(out, 0);
    put32(out, e.crc);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, static_cast<std::uint32_t>(e.declared_size));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, static_cast<std::uint32_t>(offsets[i]));
    out += e.name;
  }
  const std::uint64_t directory_size = out.size() - directory_offset;
  const std::uint64_t count = entries_.size();
  // 65,536 entries no longer fit the 16-bit count of the end record, so the 64-bit record and its
  // locator go in before it.
  const bool zip64 = count > 0xFFFF;
  if (zip64) {
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    // Length of the rest of this record, without the signature and this field: 2 + 2 + 4 + 4 + 4 *
    // 8 = 44. It must change with the fields below.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, directory_size);
    put64(out, directory_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // 0xFFFF sends the reader to the ZIP64 record for the real count; the directory's size and
  // offset are still given here.
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  put32(out, static_cast<std::uint32_t>(directory_size));
  put32(out, static_cast<std::uint32_t>(directory_offset));
  put16(out, 0);
  return out;
}

}  // namespace dovrel::testing
