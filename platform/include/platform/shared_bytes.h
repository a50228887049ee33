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
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::string text_bytes;
    std::vector<std::uint8_t> data_bytes;
    std::string_view bytes;
  };
  std::shared_ptr<const Buffer> buf_;
};

}  // namespace platform
