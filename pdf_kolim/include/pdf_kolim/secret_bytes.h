#pragma once
// Byte buffer for key material: wiped when dropped, copied or replaced.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <platform/secret.h>

namespace pdf_kolim {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : value_(n) {}
  explicit SecretBytes(std::span<const std::uint8_t> s) : value_(s.begin(), s.end()) {}
  // Takes the buffer over without a copy, so nothing is left behind unwiped.
  explicit SecretBytes(std::vector<std::uint8_t>&& v) noexcept : value_(std::move(v)) {}
  SecretBytes(const SecretBytes& o) : value_(o.value_) {}
  SecretBytes& operator=(const SecretBytes& o) {
    if (this != &o) {
      wipe();
      value_ = o.value_;
    }
    return *this;
  }
  SecretBytes(SecretBytes&& o) noexcept : value_(std::move(o.value_)) { o.value_.clear(); }
  SecretBytes& operator=(SecretBytes&& o) noexcept {
    if (this != &o) {
      wipe();
      value_ = std::move(o.value_);
      o.value_.clear();
    }
    return *this;
  }
  ~SecretBytes() { wipe(); }

  std::uint8_t* data() { return value_.data(); }
  const std::uint8_t* data() const { return value_.data(); }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  std::uint8_t& operator[](std::size_t i) { return value_[i]; }
  std::uint8_t operator[](std::size_t i) const { return value_[i]; }
  std::span<const std::uint8_t> span() const { return value_; }
  std::span<std::uint8_t> mutable_span() { return value_; }
  auto begin() const { return value_.begin(); }
  auto end() const { return value_.end(); }

  // Keeps the first n bytes; the dropped tail is wiped first.
  void truncate(std::size_t n) {
    if (n >= value_.size()) return;
    platform::secure_wipe(value_.data() + n, value_.size() - n);
    value_.resize(n);
  }
  // A plain copy, for values that are written out (an /O entry, a test).
  std::vector<std::uint8_t> to_vector() const { return value_; }

  friend bool operator==(const SecretBytes& a, const SecretBytes& b) { return a.value_ == b.value_; }

 private:
  void wipe() {
    if (!value_.empty()) platform::secure_wipe(value_.data(), value_.size());
    value_.clear();
  }
  std::vector<std::uint8_t> value_;
};

}  // namespace pdf_kolim
