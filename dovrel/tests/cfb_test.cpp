/*
 * Tests the compound-file reader and the stream functions above it on images made in memory. A
 * test builds an image with CfbBuilder, may patch single FAT or directory fields through CfbImage,
 * opens the bytes and compares what comes out. Most stream checks go through read(), which runs
 * the copying and the in-place read and demands that they agree, so one expectation covers both.
 * Damage must be done before the file is opened.
 */
#include "package/cfb.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builders/cfb_builder.h"
#include "builders/zip_builder.h"
#include "package/ole.h"
#include "platform/cfb/compound_file.h"
#include "platform/log.h"

namespace dovrel {
namespace {

using platform::cfb::CompoundFile;
using platform::cfb::EntryKind;
using testing::CfbBuilder;
using testing::CfbImage;

constexpr std::uint64_t kMiB = 1 << 20;

// Bytes step by 7 and wrap at 256. Two seeds below 256 differ at every position, so a read that
// strays into another stream's data shows up in the comparison.
std::string pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

CompoundFile open_file(const std::string& bytes) {
  auto f = CompoundFile::open(bytes);
  EXPECT_TRUE(f) << (f ? "" : f.error().text);
  return std::move(*f);
}

// Both ways of reading a stream give the same bytes or the same error.
std::string read(const CompoundFile& f, std::string_view path) {
  // Backs the in-place result when the stream has to be pieced together, so it must live until the
  // comparison below is done.
  std::string storage;
  auto in_place = [&] {
    platform::log::CaptureSink quiet;  // the warnings are checked on the copying read
    return read_cfb_stream_in_place(f, path, storage);
  }();
  auto r = read_cfb_stream(f, path);
  EXPECT_EQ(r.has_value(), in_place.has_value()) << path;
  if (r && in_place) {
    EXPECT_EQ(*r, *in_place) << path;
  }
  // Puts errors and content into one string, so a test can expect either with a single comparison.
  return r ? *r : "error: " + r.error().display();
}

// Skips entry 0, the root, and lists the paths in the order the file holds its entries.
std::vector<std::string> walk(const CompoundFile& f) {
  std::vector<std::string> out;
  for (const auto& e : f.entries().subspan(1)) out.push_back(f.path_of(e));
  return out;
}

TEST(CompoundFile, ReadsStreamsOfBothVersions) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    // The sizes sit on both sides of the 4096-byte cutoff: 4095 bytes still go into the mini
    // stream, 4096 into ordinary sectors. The 70,000 bytes need a chain of many sectors in either
    // version.
    const std::string small = pattern(100, 1), edge = pattern(4095, 2), large = pattern(4096, 3),
                      big = pattern(70'000, 4);
    const CfbImage image = CfbBuilder(version)
                               .stream("WordDocument", big)
                               .stream("1Table", small)
                               .stream("Data", edge)
                               .stream("ObjectPool/_1/Contents", large)
                               .stream("ObjectPool/_1/\x01Ole", small)
                               .stream("Empty", "")
                               .build();
    const CompoundFile f = open_file(image.bytes);
    EXPECT_EQ(f.sector_size(), version == 4 ? 4096u : 512u);
    EXPECT_EQ(read(f, "WordDocument"), big);
    EXPECT_EQ(read(f, "1Table"), small);
    EXPECT_EQ(read(f, "data"), edge);  // ASCII case is ignored
    EXPECT_EQ(read(f, "ObjectPool/_1/Contents"), large);
    EXPECT_EQ(read(f, "/objectpool/_1/\x01OLE"), small);
    // A stream in one piece is read in place.
    std::string copy;
    auto in_place = read_cfb_stream_in_place(f, "WordDocument", copy);
    ASSERT_TRUE(in_place);
    EXPECT_TRUE(copy.empty());
    // The view points into the image's own buffer, so it is good only as long as `image.bytes`
    // lives unchanged.
    EXPECT_TRUE(in_place->data() > image.bytes.data() && in_place->data() < image.bytes.data() + image.bytes.size());
    auto empty = read_cfb_stream(f, "Empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "");
    // Breadth-first; each storage's children in directory order (shorter
    // names first, then by upper-cased name).
    EXPECT_EQ(walk(f), (std::vector<std::string>{"Data", "Empty", "1Table", "ObjectPool", "WordDocument",
                                                 "ObjectPool/_1", "ObjectPool/_1/\x01Ole", "ObjectPool/_1/Contents"}));
    const auto* storage = f.find("ObjectPool");
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->kind, EntryKind::Storage);
  }
}

// The stream fills 18,432 sectors. A 512-byte FAT sector maps 128 of them, so at least 144 FAT
// sectors are needed, while the 109 listed in the header reach just under 7 MiB. The tail of
// "Workbook" can be read only if the remaining FAT sectors are found through the DIFAT chain.
TEST(CompoundFile, FatBeyondTheHeaderThroughTheDifatChain) {
  // 9 MiB in 512-byte sectors needs more than the header's 109 FAT sectors.
  const std::string big = pattern(9 * kMiB, 5);
  const CfbImage image = CfbBuilder(3).stream("Workbook", big).stream("Small", "x").build();
  const CompoundFile f = open_file(image.bytes);
  EXPECT_EQ(read(f, "Workbook"), big);
  EXPECT_EQ(read(f, "Small"), "x");
}

TEST(CompoundFile, RefusesWhatIsNoCompoundFile) {
  std::string bytes = CfbBuilder().stream("A", "a").build().bytes;
  // Each case damages one thing in an otherwise valid file: the length, the first signature byte,
  // or the sector shift at byte 30, where 0x0A means sectors of 2^10 bytes.
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {bytes.substr(0, 300), "compound file shorter than its header"},
      {"X" + bytes.substr(1), "not a compound file (no signature)"},
      {bytes.substr(0, 30) + "\x0A" + bytes.substr(31), "unsupported sector size 2^10"},
  };
  for (const auto& c : cases) {
    auto f = CompoundFile::open(c.bytes);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().text, c.error);
  }
}

// Damaged files: what survives and what is warned about.
TEST(CompoundFile, DamagedChainsYieldWhatTheyHold) {
  // In 512-byte sectors "Big" takes 100, the last holding 312 bytes. "Mini" is below the cutoff
  // and takes five 64-byte mini sectors.
  const std::string big = pattern(51'000, 6), mini = pattern(300, 7);
  struct Case {
    const char* what;
    std::function<void(CfbImage&)> damage;
    std::string stream;
    std::string expected;
  };
  // For "Mini" the number counts mini sectors, which is what set_mini_fat takes; for "Big" it
  // counts ordinary ones.
  auto start = [](const CfbImage& i, const char* s) { return i.start_sector.at(s); };
  // A chain yields each sector up to the bad link once. With the second sector pointing back to
  // the first, two are kept: 1024 bytes, or 128 in the mini stream. With the link of sector 80
  // pointing back to sector 10, sectors 0 to 80 are kept: 81 * 512 bytes. Cutting 300 bytes off
  // the file leaves 212 in the last sector, so 99 * 512 + 212 = 50,900.
  const std::vector<Case> cases = {
      {"loop", [&](CfbImage& i) { i.set_fat(start(i, "Big") + 1, start(i, "Big")); }, "Big", big.substr(0, 1024)},
      {"sector past the file", [&](CfbImage& i) { i.set_fat(start(i, "Big") + 2, 0x00FFFFFF); }, "Big",
       big.substr(0, 1536)},
      {"loop after many sectors", [&](CfbImage& i) { i.set_fat(start(i, "Big") + 80, start(i, "Big") + 10); }, "Big",
       big.substr(0, 81 * 512)},
      {"chain ends early", [&](CfbImage& i) { i.set_fat(start(i, "Big"), 0xFFFFFFFE); }, "Big", big.substr(0, 512)},
      {"mini loop", [&](CfbImage& i) { i.set_mini_fat(start(i, "Mini") + 1, start(i, "Mini")); }, "Mini",
       mini.substr(0, 128)},
      {"file cut inside the last sector", [&](CfbImage& i) { i.bytes.resize(i.bytes.size() - 300); }, "Big",
       big.substr(0, 50'900)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "Big" is the last stream written, so a cut file shortens it.
    CfbImage image = CfbBuilder().stream("Mini", mini).stream("Big", big).build();
    c.damage(image);
    const CompoundFile f = open_file(image.bytes);
    // Set up after opening, so the list compared below holds just the warnings of the read. The
    // in-place read inside read() has a sink of its own, which is why one message is expected and
    // not two.
    platform::log::CaptureSink sink(platform::log::Level::Warn);
    EXPECT_EQ(read(f, c.stream), c.expected);
    const std::size_t declared = c.stream == "Big" ? big.size() : mini.size();
    EXPECT_EQ(sink.messages(),
              (std::vector<std::string>{fmt::format("compound-file stream {} is truncated: {} of {} bytes", c.stream,
                                                    c.expected.size(), declared)}));
  }
}

TEST(CompoundFile, DamagedDirectoryLinks) {
  CfbImage image = CfbBuilder().stream("A", "a").stream("BB", "b").stream("CCC", "c").build();
  // Balanced tree of three: BB at the top, A left, CCC right.
  image.set_dir_u32("A", CfbImage::kLeft, 9999);                         // out of range: ignored
  image.set_dir_u32("CCC", CfbImage::kRight, image.dir_index.at("BB"));  // back to the top: skipped
  // A bad link costs no more than itself: all three entries are still listed, in order and once
  // each.
  const CompoundFile f = open_file(image.bytes);
  EXPECT_EQ(walk(f), (std::vector<std::string>{"A", "BB", "CCC"}));

  // A storage whose child is itself is walked once.
  CfbImage self = CfbBuilder().stream("S/x", "x").build();
  // This also cuts off "S/x", since nothing else links to it, so the walk shows "S" alone.
  self.set_dir_u32("S", CfbImage::kChild, self.dir_index.at("S"));
  EXPECT_EQ(walk(open_file(self.bytes)), (std::vector<std::string>{"S"}));
}

TEST(CompoundFile, VersionThreeIgnoresTheHighHalfOfSizes) {
  CfbImage image = CfbBuilder(3).stream("A", "abc").build();
  // The size field has 64 bits, low half first, so offset 4 is its high half. Were it honoured,
  // the three-byte stream would claim to be huge.
  image.set_dir_u32("A", CfbImage::kSize + 4, 0x12345678);
  const CompoundFile f = open_file(image.bytes);
  EXPECT_EQ(f.find("A")->size, 3u);
  EXPECT_EQ(read(f, "A"), "abc");
}

// The cap is inclusive: exactly 128 MiB is read, one byte more is refused with an error and not
// cut short.
TEST(CfbStream, ReadCapAndMissingStreams) {
  CfbImage image =
      CfbBuilder(4).stream_fill("WordDocument", 128 * kMiB + 1, 'w').stream("Exact", "e").stream("0Table", "t").build();
  // "Exact" shares the big stream's sectors, one byte short of them.
  image.set_dir_u32("Exact", CfbImage::kStart, image.start_sector.at("WordDocument"));
  // Start and size have to be patched together. At its true size of one byte "Exact" belongs to
  // the mini stream, and its start would be taken as a mini sector number. The new size fits in 32
  // bits, so the high half can stay zero.
  image.set_dir_u32("Exact", CfbImage::kSize, static_cast<std::uint32_t>(128 * kMiB));
  const CompoundFile f = open_file(image.bytes);
  auto exact = read_cfb_stream(f, "Exact");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), 128 * kMiB);
  EXPECT_EQ(read(f, "WordDocument"),
            "error: resource limit exceeded (max_entry_bytes): WordDocument stream exceeds the read cap");
  // "0Table" is present, yet asking for "1Table" fails: the stream reader does not swap one for
  // the other.
  EXPECT_EQ(read(f, "1Table"), "error: missing required part: 1Table");
}

// A storage under the requested name gives the same error as a name that does not exist.
TEST(CfbStream, StoragesAreNotStreams) {
  const CompoundFile f = open_file(CfbBuilder().stream("ObjectPool/x", "x").build().bytes);
  EXPECT_EQ(read(f, "ObjectPool"), "error: missing required part: ObjectPool");
}

TEST(OleContainer, TellsEncryptedPackagesFromLegacyFiles) {
  const std::string encrypted =
      CfbBuilder().stream("EncryptionInfo", "i").stream("EncryptedPackage", "p").build().bytes;
  const std::string legacy = CfbBuilder().stream("WordDocument", "w").build().bytes;
  const std::string zip = testing::ZipBuilder().add("a", "b").build();
  auto e = ole_container_error(encrypted);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->display(), "document is encrypted");
  e = ole_container_error(legacy);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->display(),
            "malformed document: OLE compound document where an OOXML package was expected (legacy binary format?)");
  // A damaged compound file is the legacy case too.
  e = ole_container_error(legacy.substr(0, 400));
  // 400 bytes keep the signature but not the 512-byte header, so the file cannot be opened. The
  // answer is still an error about the container.
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->is<DocError::Malformed>());
  // Input that is no compound file, empty input included, yields no error here; that says nothing
  // about whether it is a usable package.
  EXPECT_FALSE(ole_container_error(zip));
  EXPECT_FALSE(ole_container_error(""));
}

}  // namespace
}  // namespace dovrel
