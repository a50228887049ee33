#pragma once
// An immutable, reference-counted byte buffer: copies share the bytes, and
// nothing ever changes them after construction.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class SharedBytes {
 public:
  SharedBytes() = default;
  explicit SharedBytes(std::string bytes)
      : buf_(bytes.empty() ? nullptr : std::make_shared<const std::string>(std::move(bytes))) {}
  static SharedBytes copy_of(std::string_view bytes) { return SharedBytes(std::string(bytes)); }

  std::string_view view() const { return buf_ ? std::string_view(*buf_) : std::string_view(); }
  std::span<const std::uint8_t> span() const {
    auto v = view();
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size()};
  }
  const char* data() const { return view().data(); }
  std::size_t size() const { return buf_ ? buf_->size() : 0; }
  bool empty() const { return size() == 0; }
  // True when both hold the very same buffer (not merely equal bytes).
  bool shares_buffer_with(const SharedBytes& other) const { return buf_ && buf_ == other.buf_; }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) { return a.view() == b.view(); }

 private:
  std::shared_ptr<const std::string> buf_;
};

}  // namespace platform
