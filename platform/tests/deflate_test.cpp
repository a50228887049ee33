#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/deflate.h"

namespace platform {
namespace {

std::string raw_deflate(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string sample(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "<a:t>word " + std::to_string(i * 7919 % 1000) + "</a:t>";
  s.resize(n);
  return s;
}

// Only a stream that ends exactly at the given size is accepted, so a
// caller can trust the bytes without checking the count again. Streams
// running up to zlib's fast-loop room past it are refused too.
TEST(InflateExactZlib, AcceptsOnlyAStreamOfExactlyThatSize) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{257}, std::size_t{258}, std::size_t{259},
                              kSmallInflateBytes - 1, kSmallInflateBytes + 1}) {
    const std::string text = sample(n);
    const std::string packed = raw_deflate(text);
    EXPECT_EQ(inflate_exact_zlib(packed, n), text) << n;
    for (const std::size_t shorter : {std::size_t{1}, std::size_t{257}, std::size_t{258}, std::size_t{259}})
      if (shorter < n) EXPECT_FALSE(inflate_exact_zlib(packed, n - shorter)) << n << " - " << shorter;
    EXPECT_FALSE(inflate_exact_zlib(packed, n + 1)) << n << ": shorter than declared";
    EXPECT_FALSE(inflate_exact_zlib(packed.substr(0, packed.size() - 1), n)) << n << ": truncated";
    // The state is reused: a good stream still reads after the failures.
    EXPECT_EQ(inflate_exact_zlib(packed, n), text) << n;
  }
}

TEST(InflateExactZlib, RefusesDamage) {
  const std::string text = sample(1500);
  const std::string packed = raw_deflate(text);
  // A block type of 3 is reserved; a stored block whose length check fails.
  EXPECT_FALSE(inflate_exact_zlib(std::string("\x07", 1) + packed, text.size()));
  EXPECT_FALSE(inflate_exact_zlib(std::string("\x01\x05\x00\x00\x00hello", 10), 5));
  EXPECT_EQ(inflate_exact_zlib(std::string("\x01\x05\x00\xFA\xFFhello", 10), 5), "hello");
  EXPECT_FALSE(inflate_exact_zlib("", 1));
}

}  // namespace
}  // namespace platform
