#pragma once
// What a parsed document node owns for its whole tree: the part's text,
// which names, values and texts view into, and bump-allocated blocks for
// the item lists and for the few texts that had to be rewritten. Nothing
// in the blocks is destroyed item by item: everything placed there is
// either trivially destructible or holds no resource of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/page_block.h"
#include "platform/shared_bytes.h"

namespace dovrel {

struct XmlStorage {
  explicit XmlStorage(std::size_t first_block) : next_block_(first_block) {}
  // The part's copy goes back first: the cache of freed memory then keeps
  // the largest single block and the tree's blocks as far as room lasts.
  ~XmlStorage() { copied = PageBlock(); }
  XmlStorage(const XmlStorage&) = delete;
  XmlStorage& operator=(const XmlStorage&) = delete;

  std::string_view text;            // the part as UTF-8: in `owned`, `copied` or `shared`
  std::string owned;
  PageBlock copied;
  platform::SharedBytes shared;
  std::forward_list<std::string> uris;  // namespace URIs not in the common table

  // Room for `count` objects of `T`, uninitialised.
  template <class T>
  T* allocate(std::size_t count) {
    return static_cast<T*>(allocate_bytes(count * sizeof(T), alignof(T)));
  }
  // Keeps a copy of the caller's part as `text`.
  void keep_copy_of(std::string_view part) {
    if (part.size() < PageBlock::kMappedFrom) {
      owned.assign(part);
      text = owned;
      return;
    }
    copied = PageBlock(part.size());
    std::memcpy(copied.data(), part.data(), part.size());
    text = {reinterpret_cast<const char*>(copied.data()), part.size()};
  }

  // A copy of `s` that lives as long as the storage.
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* out = allocate<char>(s.size());
    std::memcpy(out, s.data(), s.size());
    return {out, s.size()};
  }

 private:
  // Past this size a block buys nothing but unused room at the end.
  static constexpr std::size_t kLargestBlock = std::size_t{8} << 20;

  void* allocate_bytes(std::size_t size, std::size_t align) {
    std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(cursor_) % align) % align;
    if (size + pad > left_) {
      const std::size_t block = std::max(size + align, next_block_);
      blocks_.emplace_back(block);
      cursor_ = blocks_.back().data();
      left_ = block;
      next_block_ = std::min(next_block_ * 2, kLargestBlock);
      pad = (align - reinterpret_cast<std::uintptr_t>(cursor_) % align) % align;
    }
    void* out = cursor_ + pad;
    cursor_ += pad + size;
    left_ -= pad + size;
    return out;
  }

  std::vector<PageBlock> blocks_;
  std::byte* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_block_;
};

}  // namespace dovrel
