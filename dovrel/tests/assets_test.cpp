/*
 * Tests the asset store on its own, then through a small package built in memory. The store tests
 * pin down that a name owns one index, that retained bytes are capped and that the type follows
 * the name's last extension. The last test opens a zip, reads its relationships and loads pictures
 * by relationship id, checking which ids give an asset, an external link or nothing.
 */
#include "shared/assets.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builders/zip_builder.h"

namespace dovrel {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Lets a test compare the message of a failed result directly; a success gives a fixed text that
// matches no expected error.
template <typename T>
std::string error_text(const DocResult<T>& r) {
  return r ? std::string("(no error)") : r.error().display();
}

TEST(AssetStore, OneIndexPerName) {
  AssetStore store;
  EXPECT_EQ(store.add("image/png", "word/media/image1.png", "one"), 0u);
  // A second add under a known name returns the first index and leaves the stored type and bytes
  // as they were.
  EXPECT_EQ(store.add("image/gif", "word/media/image1.png", "other bytes"), 0u);
  EXPECT_EQ(store.add("image/png", "word/media/image2.png", "two"), 1u);
  ASSERT_EQ(store.assets().size(), 2u);
  EXPECT_EQ(store.assets()[0], (Asset{"word/media/image1.png", "image/png", "one", 0}));
  // Three bytes of "one" and three of "two"; the repeated add counts for nothing.
  EXPECT_EQ(store.retained_total(), 6u);
}

TEST(AssetStore, RetainedBytesCap) {
  const std::string buffer(200 * kMiB, 'a');
  auto bytes = [&](std::uint64_t n) { return std::string_view(buffer).substr(0, n); };
  AssetStore store;
  EXPECT_TRUE(store.add("x", "a", bytes(100 * kMiB)));
  // 100 + 28 MiB is still accepted, but a single byte more is refused, which puts the cap at
  // exactly 128 MiB.
  EXPECT_TRUE(store.add("x", "b", bytes(28 * kMiB)));
  const char* cap = "resource limit exceeded (max_asset_total_bytes): embedded assets exceed the retained-bytes cap";
  EXPECT_EQ(error_text(store.add("x", "c", "1")), cap);
  EXPECT_EQ(store.add("x", "a", "known names still answer"), 0u);

  // Refused bytes stay counted.
  AssetStore after_refusal;
  EXPECT_EQ(error_text(after_refusal.add("x", "big", bytes(200 * kMiB))), cap);
  // 10 MiB would fit on its own; it fails because the 200 MiB refused before it still count.
  EXPECT_EQ(error_text(after_refusal.add("x", "small", bytes(10 * kMiB))), cap);
  EXPECT_TRUE(after_refusal.assets().empty());
}

TEST(AssetStore, MimeTypeFromTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"PHOTO.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.png", "image/png"},
      {"a.gif", "image/gif"},
      {"a.bmp", "image/bmp"},
      {"a.TIF", "image/tiff"},
      {"a.tiff", "image/tiff"},
      {"a.svg", "image/svg+xml"},
      {"a.emf", "image/emf"},
      {"a.wmf", "image/wmf"},
      {"a.webp", "image/webp"},
      {"chart.xml", "application/octet-stream"},
      {"picture", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {"png.", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(asset_mime_type(name), type) << name;
}

TEST(AssetStore, LoadsPicturesThroughRelationships) {
  const std::string rels =
      fmt::format(R"(<Relationships xmlns="{}">)"
                  R"(<Relationship Id="r1" Type="t" Target="media/image1.png"/>)"
                  R"(<Relationship Id="r2" Type="t" Target="../word/media/image1.png"/>)"
                  R"(<Relationship Id="r3" Type="t" Target="https://example.com/p.jpg" TargetMode="External"/>)"
                  R"(<Relationship Id="r4" Type="t" Target="" TargetMode="External"/>)"
                  R"(<Relationship Id="r5" Type="t" Target="media/missing.png"/>)"
                  R"(</Relationships>)",
                  kRelationshipsNs);
  const std::string bytes =
      testing::ZipBuilder().add("word/_rels/document.xml.rels", rels).add("word/media/image1.png", "PNGDATA").build();
  auto package = Package::open(bytes);
  ASSERT_TRUE(package);
  auto relationships = read_relationships(*package, "word/_rels/document.xml.rels");
  ASSERT_TRUE(relationships);
  AssetStore store;
  auto load = [&](std::string_view id) {
    auto r = load_image_asset(*package, *relationships, "word/document.xml", id, store);
    EXPECT_TRUE(r) << error_text(r);
    return r ? *r : std::nullopt;
  };
  EXPECT_EQ(load("r1"), (ImageSource{ImageSource::Asset{0}}));
  EXPECT_EQ(load("r2"), (ImageSource{ImageSource::Asset{0}}));  // the same part, one asset
  EXPECT_EQ(load("r3"), (ImageSource{ImageSource::External{"https://example.com/p.jpg"}}));
  // An empty external target, a part that is not in the package and an unknown id give no image,
  // yet no error either, since `load` expects success for every id.
  EXPECT_EQ(load("r4"), std::nullopt);
  EXPECT_EQ(load("r5"), std::nullopt);
  EXPECT_EQ(load("r9"), std::nullopt);
  ASSERT_EQ(store.assets().size(), 1u);
  EXPECT_EQ(store.assets()[0], (Asset{"word/media/image1.png", "image/png", "PNGDATA", 0}));
  // The relationships part plus the seven bytes of PNGDATA: r1 and r2 lead to the same part, which
  // counts once.
  EXPECT_EQ(package->inflated_total(), rels.size() + 7);
}

}  // namespace
}  // namespace dovrel
