#pragma once
// Text that is wiped from memory when released (passwords, keys).
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

inline void secure_wipe(void* p, std::size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view s) {
    // Sized once so the text never moves to a buffer we cannot wipe.
    value_.reserve(s.size() + 1);
    value_.assign(s);
  }
  SecretString(const SecretString& o) : SecretString(o.view()) {}
  SecretString& operator=(const SecretString& o) {
    if (this != &o) {
      wipe();
      value_.reserve(o.value_.size() + 1);
      value_.assign(o.value_);
    }
    return *this;
  }
  SecretString(SecretString&& o) noexcept : value_(std::move(o.value_)) { o.wipe(); }
  SecretString& operator=(SecretString&& o) noexcept {
    if (this != &o) {
      wipe();
      value_ = std::move(o.value_);
      o.wipe();
    }
    return *this;
  }
  ~SecretString() { wipe(); }
  std::string_view view() const { return value_; }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }

 private:
  void wipe() {
    secure_wipe(value_.data(), value_.capacity());
    value_.clear();
  }
  std::string value_;
};

}  // namespace platform
