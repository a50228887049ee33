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

bool inflate_exact_zlib(std::string_view in, char* out, std::size_t size) {
  constexpr std::size_t kMax = std::numeric_limits<uInt>::max();
  if (in.size() > kMax || size > kMax) return false;
  thread_local ThreadInflater inflater;
  if (!inflater.ready || inflateReset(&inflater.stream) != Z_OK) return false;
  z_stream& z = inflater.stream;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(size);
  // Z_STREAM_END with no room left: the stream ended at exactly `size`.
  return inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_out == 0;
}

}  // namespace platform
