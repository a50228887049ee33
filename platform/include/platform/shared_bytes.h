#pragma once
// An immutable, reference-counted byte buffer: copies share the bytes, and
// nothing ever changes them after construction.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class SharedBytes {
 public:
  SharedBytes() = default;
  explicit SharedBytes(std::string bytes)
      : buf_(bytes.empty() ? nullptr : std::make_shared<const Buffer>(std::move(bytes), std::vector<std::uint8_t>())) {}
  // Takes over decoded bytes as they are, without a copy.
  explicit SharedBytes(std::vector<std::uint8_t> bytes)
      : buf_(bytes.empty() ? nullptr : std::make_shared<const Buffer>(std::string(), std::move(bytes))) {}
  static SharedBytes copy_of(std::string_view bytes) { return SharedBytes(std::string(bytes)); }

  // `part` of these bytes without a copy: the result keeps this buffer alive.
  // A `part` that does not lie within these bytes is copied.
  SharedBytes slice(std::string_view part) const {
    const std::string_view all = view();
    if (part.empty()) return SharedBytes();
    const auto start = reinterpret_cast<std::uintptr_t>(all.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    if (!buf_ || at < start || part.size() > all.size() || at - start > all.size() - part.size()) {
      return copy_of(part);
    }
    if (part.size() == all.size()) return *this;
    SharedBytes out;
    out.buf_ = std::make_shared<const Buffer>(buf_, part);
    return out;
  }
  // True when these bytes are part of a larger buffer they keep alive.
  bool is_slice() const { return buf_ && buf_->owner; }
  // The same bytes in a buffer of their own size: a slice is copied, so
  // that keeping it no longer keeps the whole of its source.
  SharedBytes detached() const { return is_slice() ? copy_of(view()) : *this; }

  std::string_view view() const { return buf_ ? buf_->bytes : std::string_view(); }
  std::span<const std::uint8_t> span() const {
    auto v = view();
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size()};
  }
  const char* data() const { return view().data(); }
  std::size_t size() const { return buf_ ? buf_->bytes.size() : 0; }
  bool empty() const { return size() == 0; }
  // True when both hold the very same buffer (not merely equal bytes).
  bool shares_buffer_with(const SharedBytes& other) const { return buf_ && buf_ == other.buf_; }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) { return a.view() == b.view(); }

 private:
  // One of the two holds the bytes; `bytes` views it.
  struct Buffer {
    Buffer(std::string text, std::vector<std::uint8_t> data)
        : text_bytes(std::move(text)),
          data_bytes(std::move(data)),
          bytes(data_bytes.empty() ? std::string_view(text_bytes)
                                   : std::string_view(reinterpret_cast<const char*>(data_bytes.data()),
                                                      data_bytes.size())) {}
    Buffer(std::shared_ptr<const Buffer> source, std::string_view part) : owner(std::move(source)), bytes(part) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::string text_bytes;
    std::vector<std::uint8_t> data_bytes;
    // Set for a slice: the buffer `bytes` lies in.
    std::shared_ptr<const Buffer> owner;
    std::string_view bytes;
  };
  std::shared_ptr<const Buffer> buf_;
};

}  // namespace platform
