#include "platform/small_block_allocator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::small_blocks {
namespace {

template <typename V>
using CachedMap = std::unordered_map<std::string, V, std::hash<std::string>, std::equal_to<std::string>,
                                     Allocator<std::pair<const std::string, V>>>;

// A value of N bytes whose every byte says which key it belongs to, so that
// a block handed out twice or returned to the wrong size class shows up as
// a value that no longer matches its key.
template <std::size_t N>
struct Stamp {
  std::array<std::uint8_t, N> bytes{};
  static Stamp of(std::uint32_t key) {
    Stamp s;
    for (std::size_t i = 0; i < N; ++i) s.bytes[i] = static_cast<std::uint8_t>(key * 31 + i);
    return s;
  }
  bool operator==(const Stamp&) const = default;
};

std::uint32_t key_of(const std::string& name) {
  return static_cast<std::uint32_t>(std::stoul(name.substr(name.find_first_not_of('k'))));
}

// Random inserts, erases, copies and clears on a cached map and on a map of
// the general allocator: after every step both hold the same entries.
template <std::size_t N>
void run_against_model(std::uint32_t seed, int steps) {
  std::mt19937 rng(seed);
  CachedMap<Stamp<N>> cached;
  std::map<std::string, Stamp<N>> model;
  std::vector<CachedMap<Stamp<N>>> copies;
  for (int step = 0; step < steps; ++step) {
    const std::uint32_t key = rng() % 300;
    // Long keys leave the string's inline room and take blocks of their own.
    const std::string name = (key % 3 == 0 ? std::string(40, 'k') : std::string()) + std::to_string(key);
    switch (rng() % 8) {
      case 0: cached.erase(name); model.erase(name); break;
      case 1: copies.push_back(cached); break;
      case 2:
        if (!copies.empty()) copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(rng() % copies.size()));
        break;
      case 3:
        if (rng() % 50 == 0) {
          cached.clear();
          model.clear();
        }
        break;
      default:
        cached.insert_or_assign(name, Stamp<N>::of(key));
        model.insert_or_assign(name, Stamp<N>::of(key));
    }
    ASSERT_EQ(cached.size(), model.size()) << "seed " << seed << " step " << step;
  }
  for (const auto& [name, value] : model) {
    auto it = cached.find(name);
    ASSERT_NE(it, cached.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
  // Copies taken along the way still hold what they were copied with.
  for (const auto& copy : copies)
    for (const auto& [name, value] : copy) EXPECT_EQ(value, Stamp<N>::of(key_of(name))) << name;
}

// Node sizes inside the cached range, at its edge and past it.
TEST(SmallBlockAllocator, MapsMatchTheirModelForEveryNodeSize) {
  struct Case {
    const char* label;
    void (*run)(std::uint32_t, int);
  };
  const Case cases[] = {
      {"8-byte values", &run_against_model<8>},
      {"64-byte values", &run_against_model<64>},
      {"node just under the cached bound", &run_against_model<kMaxCachedBytes - 64>},
      {"node past the cached bound", &run_against_model<kMaxCachedBytes + 8>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (std::uint32_t seed : {1u, 2u, 3u}) c.run(seed, 4000);
  }
}

// Vectors grow through several size classes and beyond; each buffer goes
// back with the size it was taken with.
TEST(SmallBlockAllocator, GrowingVectorsKeepTheirContents) {
  std::vector<std::vector<std::uint32_t, Allocator<std::uint32_t>>> vectors(50);
  for (std::uint32_t i = 0; i < 400; ++i)
    for (std::size_t v = 0; v < vectors.size(); ++v) vectors[v].push_back(i * 1000 + static_cast<std::uint32_t>(v));
  for (std::size_t v = 0; v < vectors.size(); ++v) {
    ASSERT_EQ(vectors[v].size(), 400u);
    for (std::uint32_t i = 0; i < 400; ++i) ASSERT_EQ(vectors[v][i], i * 1000 + v);
  }
  for (auto& v : vectors) v.shrink_to_fit();
}

// Containers built on one thread and dropped on another: the blocks join
// the second thread's cache and serve its next containers, while the first
// thread's live containers stay intact.
TEST(SmallBlockAllocator, ContainersDroppedOnAnotherThread) {
  CachedMap<Stamp<24>> kept;
  CachedMap<Stamp<24>> handed;
  for (std::uint32_t k = 0; k < 2000; ++k) {
    kept.emplace("kept" + std::to_string(k), Stamp<24>::of(k));
    handed.emplace("handed" + std::to_string(k), Stamp<24>::of(k));
  }
  bool other_ok = true;
  std::thread other([&] {
    { CachedMap<Stamp<24>> dropped = std::move(handed); }
    CachedMap<Stamp<24>> fresh;
    for (std::uint32_t k = 0; k < 2000; ++k) fresh.emplace("fresh" + std::to_string(k), Stamp<24>::of(k + 7));
    for (std::uint32_t k = 0; k < 2000; ++k) other_ok &= fresh.at("fresh" + std::to_string(k)) == Stamp<24>::of(k + 7);
  });
  other.join();
  EXPECT_TRUE(other_ok);
  for (std::uint32_t k = 0; k < 2000; ++k) ASSERT_EQ(kept.at("kept" + std::to_string(k)), Stamp<24>::of(k));
}

}  // namespace
}  // namespace platform::small_blocks
