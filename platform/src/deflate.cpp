#include "platform/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <limits>
#include <memory>

namespace platform {

libdeflate_decompressor* thread_deflate_decompressor() {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  return d.get();
}

namespace {

// A raw-DEFLATE zlib state kept for the thread and reset per stream.
struct ThreadInflater {
  z_stream stream{};
  bool ready = false;
  ThreadInflater() { ready = inflateInit2(&stream, -15) == Z_OK; }
  ~ThreadInflater() {
    if (ready) inflateEnd(&stream);
  }
};

}  // namespace

std::optional<std::string> inflate_exact_zlib(std::string_view in, std::size_t size) {
  // zlib's fast loop runs only while this much output room is left, so
  // the buffer has it past the expected end; a stream that writes into it
  // is longer than `size` and refused.
  constexpr std::size_t kFastRoom = 258;
  constexpr std::size_t kMax = std::numeric_limits<uInt>::max() - kFastRoom;
  if (in.size() > kMax || size > kMax) return std::nullopt;
  thread_local ThreadInflater inflater;
  if (!inflater.ready || inflateReset(&inflater.stream) != Z_OK) return std::nullopt;
  z_stream& z = inflater.stream;
  bool done = false;
  std::string out;
  out.resize_and_overwrite(size + kFastRoom, [&](char* p, std::size_t) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(p);
    z.avail_out = static_cast<uInt>(size + kFastRoom);
    done = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == size;
    return done ? size : 0;
  });
  if (!done) return std::nullopt;
  return out;
}

}  // namespace platform
