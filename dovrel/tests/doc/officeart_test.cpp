// OfficeArt blips: the four picture kinds, capped inflation, and the
// bounded search through containers and blip store entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include "doc/doc_builder.h"
#include "shared/officeart/blip.h"

namespace dovrel::officeart {
namespace {

using testing::u16le;
using testing::u32le;

std::string record(std::uint16_t ver_inst, std::uint16_t type, const std::string& body) {
  return u16le(ver_inst) + u16le(type) + u32le(static_cast<std::uint32_t>(body.size())) + body;
}

std::string deflate(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(size);
  return out;
}

std::string emf_body(std::uint32_t cb_size, bool compressed, const std::string& data) {
  std::string header(34, '\0');
  testing::put_u32(header, 0, cb_size);
  header[32] = compressed ? '\0' : '\xFE';
  return std::string(16, 'u') + header + data;
}

TEST(OfficeArtBlip, BitmapsAndMetafiles) {
  const auto empty = decode_blip(0x6E00, kPngBlip, std::string(17, 'u'), 1 << 20);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes.empty());
  EXPECT_EQ(empty->mime_type, "image/png");
  EXPECT_FALSE(decode_blip(0x6E00, kPngBlip, std::string(16, 'u'), 1 << 20));

  const std::string jpeg_body = std::string(33, 'u') + "JPEG";  // the result views its input
  const auto jpeg = decode_blip(0x46B0, kJpegBlip, jpeg_body, 1 << 20);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->bytes, "JPEG");
  EXPECT_EQ(jpeg->extension, "jpg");

  const std::string big(5000, 'x');
  const auto capped = decode_blip(0x3D40, kEmfBlip, emf_body(1000, true, deflate(big)), 1 << 20);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->bytes.size(), 1000u);
  const auto by_cap = decode_blip(0x3D40, kEmfBlip, emf_body(4000, true, deflate(big)), 10);
  ASSERT_TRUE(by_cap);
  EXPECT_EQ(by_cap->bytes, std::string(10, 'x'));
  EXPECT_FALSE(decode_blip(0x3D40, kEmfBlip, emf_body(1000, true, "not zlib"), 1 << 20));
  // Whole streams within the declared size and the cap, with or without
  // room to spare or bytes after the stream; a cut stream is refused.
  const std::string packed = deflate(big);
  for (const auto& [declared, body] : {std::pair{5000u, packed}, std::pair{4'000'000'000u, packed},
                                       std::pair{5000u, packed + "trailing"}}) {
    const auto whole = decode_blip(0x3D40, kEmfBlip, emf_body(declared, true, body), 1 << 20);
    ASSERT_TRUE(whole) << declared;
    EXPECT_EQ(whole->bytes, big);
  }
  EXPECT_FALSE(decode_blip(0x3D40, kEmfBlip, emf_body(5000, true, packed.substr(0, packed.size() / 2)), 1 << 20));
  // An uncompressed picture is a view of the body, which must outlive it.
  const std::string raw_body = emf_body(3, false, "WMF");
  const auto raw = decode_blip(0x2160, kWmfBlip, raw_body, 1 << 20);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->bytes, "WMF");
  EXPECT_EQ(raw->mime_type, "image/wmf");

  for (std::uint16_t type : {0xF01F, 0xF029, 0xF01C}) EXPECT_FALSE(decode_blip(0, type, std::string(100, 'u'), 100));

  // A moved blip keeps pointing at its own inflated bytes.
  DecodedBlip moved = std::move(*decode_blip(0x3D40, kEmfBlip, emf_body(5, true, deflate("hello")), 100));
  EXPECT_EQ(moved.bytes, "hello");
}

TEST(OfficeArtBlip, SearchThroughContainers) {
  const std::string jpeg = record(0x46A0, kJpegBlip, std::string(17, 'u') + "JPEG");
  std::string fbse_body(36, '\0');
  fbse_body[33] = 2;
  fbse_body += "nm" + jpeg;
  const std::string fbse = record(0x0002, kFbse, fbse_body);
  const std::string container = record(0x000F, 0xF001, record(0x0000, 0xF00B, "atom") + fbse);
  const auto found = find_officeart_picture(container, 1 << 20);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bytes, "JPEG");

  auto nest = [&](int depth) {
    std::string r = jpeg;
    for (int i = 0; i < depth; ++i) r = record(0x000F, 0xF004, r);
    return r;
  };
  EXPECT_TRUE(find_officeart_picture(nest(15), 1 << 20));
  EXPECT_FALSE(find_officeart_picture(nest(16), 1 << 20));

  // A record that runs past its container ends the search.
  EXPECT_FALSE(find_officeart_picture(jpeg.substr(0, jpeg.size() - 1), 1 << 20));
}

}  // namespace
}  // namespace dovrel::officeart
