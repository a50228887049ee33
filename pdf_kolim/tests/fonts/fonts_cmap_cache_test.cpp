#include "pdf_kolim/fonts/cmap_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "pdf_kolim/fonts/font_info.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;

// A distinct stream per (tag, n), so tests never meet each other's entries.
platform::SharedBytes stream(std::string_view tag, int n) {
  return platform::SharedBytes(
      fmt::format("% {} {}\n1 beginbfchar\n<01> <{:04X}>\nendbfchar\n", tag, n, 0x4E00 + n % 1000));
}

bool cached(const LazyCMap& lazy) { return lock_cmap_cache()->contains(lazy.key()); }

TEST(CMapKey, SipHashOfLengthAndBytes) {
  EXPECT_EQ(CMapKey::of("").value, 13646096770106105413ULL);
  EXPECT_EQ(CMapKey::of("").debug(), "CMapKey(13646096770106105413)");
  EXPECT_NE(CMapKey::of("a"), CMapKey::of("b"));
}

TEST(LazyCMap, IdenticalStreamsShareOneRecord) {
  CaptureSink sink(Level::Debug);
  const LazyCMap first(stream("share", 1));
  const LazyCMap second(stream("share", 1));
  const auto a = first.get();
  const auto b = second.get();
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->unicode_for(1), "\u4E01");
  const auto messages = sink.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], fmt::format("CMap parsed and cached (stream hash {})", first.key().debug()));
  EXPECT_EQ(messages[1], fmt::format("CMap cache hit (global) for stream hash {}", first.key().debug()));
  // The slot answers later calls without the cache and without a message;
  // copies of a font record share the slot.
  const LazyCMap copy = first;
  EXPECT_EQ(copy.get().get(), a.get());
  EXPECT_EQ(first.get().get(), a.get());
  EXPECT_EQ(sink.messages().size(), 2u);
}

TEST(LazyCMap, EmptyStreamIsAValidKey) {
  const LazyCMap empty{platform::SharedBytes()};
  EXPECT_EQ(empty.key().value, 13646096770106105413ULL);
  const auto cmap = empty.get();
  ASSERT_TRUE(cmap);
  EXPECT_TRUE(cmap->empty());
  EXPECT_EQ(cmap->code_width, 1);
}

TEST(LazyCMap, LeastRecentlyUsedLeavesFirst) {
  // 1,025 distinct streams: the first is evicted by the last.
  {
    const LazyCMap first(stream("lru-a", 0));
    first.get();
    for (int i = 1; i < 1024; ++i) LazyCMap(stream("lru-a", i)).get();
    EXPECT_TRUE(cached(first));
    LazyCMap(stream("lru-a", 1024)).get();
    EXPECT_FALSE(cached(first));
  }
  // A hit on the first before the 1,025th keeps it and evicts the second.
  {
    const LazyCMap first(stream("lru-b", 0));
    const LazyCMap second(stream("lru-b", 1));
    first.get();
    second.get();
    for (int i = 2; i < 1024; ++i) LazyCMap(stream("lru-b", i)).get();
    LazyCMap(stream("lru-b", 0)).get();  // another font, same bytes: a hit
    LazyCMap(stream("lru-b", 1024)).get();
    EXPECT_TRUE(cached(first));
    EXPECT_FALSE(cached(second));
  }
}

TEST(CMapCache, ConfirmsHitsByBytesAndBoundsBytes) {
  CMapCache cache(8, 4096);
  const platform::SharedBytes a("aaaa"), b("bbbb");
  auto record = std::make_shared<const CMap>();
  cache.insert(CMapKey{7}, a, record);
  EXPECT_EQ(cache.find(CMapKey{7}, "aaaa"), record);
  // The same key with other bytes is no hit.
  EXPECT_EQ(cache.find(CMapKey{7}, "bbbb"), nullptr);
  // Records evict in order of use once the byte budget is spent.
  const std::uint64_t one = cache.used_bytes();
  CMapCache small(8, one * 2);
  small.insert(CMapKey{1}, a, record);
  small.insert(CMapKey{2}, b, record);
  small.find(CMapKey{1}, "aaaa");
  small.insert(CMapKey{3}, platform::SharedBytes("cccc"), record);
  EXPECT_TRUE(small.contains(CMapKey{1}));
  EXPECT_FALSE(small.contains(CMapKey{2}));
  EXPECT_LE(small.used_bytes(), one * 2);
  // A record larger than the whole budget is not kept.
  CMapCache tiny(8, 16);
  tiny.insert(CMapKey{1}, a, record);
  EXPECT_EQ(tiny.size(), 0u);
}

TEST(LazyCMap, ConcurrentFirstUseParsesOnce) {
  const LazyCMap lazy(stream("threads", 1));
  std::vector<std::thread> threads;
  std::vector<const CMap*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = lazy.get().get(); });
  for (auto& t : threads) t.join();
  for (const CMap* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(LockCMapCache, PoisonedLockIsLoggedAndUsed) {
  try {
    auto guard = lock_cmap_cache();
    throw 1;
  } catch (int) {
  }
  CaptureSink sink(Level::Debug);
  const LazyCMap lazy(stream("poison", 1));
  EXPECT_TRUE(lazy.get());
  EXPECT_TRUE(sink.contains("Mutex was poisoned, recovering"));
}

TEST(FontInfo, CopiesShareTheirMemoAndCMapSlot) {
  FontInfo font;
  font.to_unicode.emplace(stream("font", 1));
  font.weight_class();
  const FontInfo copy = font;
  EXPECT_EQ(copy.char_cache, font.char_cache);
  EXPECT_EQ(copy.to_unicode->get().get(), font.to_unicode->get().get());
  EXPECT_NE(copy.cached_weight_class.get(), nullptr);
  EXPECT_TRUE(std::holds_alternative<font_encoding::Standard>(font.encoding));
  EXPECT_EQ(std::get<font_encoding::Standard>(font.encoding).name, "StandardEncoding");
  EXPECT_EQ(font.cjk_collection, 255);
  EXPECT_EQ(font.default_vertical_metrics, (VerticalMetrics{-1000, 500, 880}));
}

}  // namespace
}  // namespace pdf_kolim
