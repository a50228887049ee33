#pragma once
// Telling a repeated key among the keys of an object being read: a scan
// while the object has at most JsonObjectBuilder::kIndexThreshold keys, a
// hash index (keyed per process, so no text can make its lookups slow)
// past that, so a wide object is read in linear time. Keys are views the
// reader keeps valid until the object ends.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/json/value.h"
#include "platform/short_equal.h"
#include "platform/siphash.h"

namespace platform::json {

class OpenObjectKeys {
 public:
  // The position of `key` among the object's first `n` keys (`key_at(i)`
  // gives key i); else `key` is recorded as key n, and n returned.
  template <typename KeyAt>
  std::size_t find_or_add(std::string_view key, std::size_t n, const KeyAt& key_at) {
    if (index_) {
      const auto [it, fresh] = index_->try_emplace(key, n);
      return fresh ? n : it->second;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (platform::same_bytes(key_at(i), key)) return i;
    if (n + 1 > JsonObjectBuilder::kIndexThreshold) {
      index_ = std::make_unique<Index>();
      index_->reserve(n + 1);
      for (std::size_t i = 0; i < n; ++i) index_->emplace(key_at(i), i);
      index_->emplace(key, n);
    }
    return n;
  }

 private:
  using Index = std::unordered_map<std::string_view, std::size_t, ProcessStringHash, std::equal_to<>>;
  std::unique_ptr<Index> index_;
};

}  // namespace platform::json
