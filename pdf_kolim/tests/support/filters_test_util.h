/*
 * Produces compressed input for filter tests, as DEFLATE through zlib or as LZW through a small
 * encoder, and converts between bytes, text and hex. The functions share no state. ScopedEnv
 * changes the process environment for as long as the object lives.
 */
#pragma once
// Helpers shared by the stream filter tests.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Pairs are read at fixed positions, so separators are not skipped, and an odd last digit is
// ignored.
inline Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// zlib (window_bits 15) or raw DEFLATE (-15) at the best compression.
inline Bytes deflate_bytes(const Bytes& in, int window_bits = 15) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream, and its bound leaves room for a single Z_FINISH
  // call to write everything.
  Bytes out(deflateBound(&zs, in.size()) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The pointer is kept, not the text, so the name must outlive this object.
  const char* name_;
  std::optional<std::string> old_;
};

// A plain LZW encoder (MSB-first codes), for fixtures: `early` picks the
// code-width switch the data is written with.
inline Bytes lzw_encode(const Bytes& in, bool early) {
  Bytes out;
  std::uint32_t acc = 0;
  int acc_bits = 0;
  unsigned width = 9;
  auto put = [&](unsigned code) {
    acc = (acc << width) | code;
    acc_bits += static_cast<int>(width);
    while (acc_bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc >> (acc_bits - 8)));
      acc_bits -= 8;
    }
    // Keeps just the bits not yet written, fewer than 8 of them.
    acc &= (1u << acc_bits) - 1;
  };
  std::vector<std::vector<int>> children;  // trie: children[code][byte] = code
  auto reset = [&] {
    children.assign(4096, std::vector<int>());
    width = 9;
  };
  unsigned next = 258;
  // With `early`, codes grow to 10 bits once next reaches 512, otherwise at 513.
  auto set_width = [&] {
    while (width < 12 && next - 1 + (early ? 1u : 0u) >= (1u << width)) ++width;
  };
  reset();
  put(256);
  int w = -1;
  for (std::uint8_t c : in) {
    if (w < 0) {
      w = c;
      continue;
    }
    auto& kids = children[static_cast<std::size_t>(w)];
    // Child lists are allocated on first use; -1 marks a byte with no code yet.
    if (!kids.empty() && kids[c] >= 0) {
      w = kids[c];
      continue;
    }
    set_width();
    put(static_cast<unsigned>(w));
    if (kids.empty()) kids.assign(256, -1);
    kids[c] = static_cast<int>(next++);
    w = c;
    if (next >= 4000) {
      // The clear code still goes out in the old width, so reset comes after it. The pending byte
      // in w stays valid, since codes below 256 stand for themselves.
      set_width();
      put(256);
      reset();
      next = 258;
    }
  }
  if (w >= 0) {
    set_width();
    put(static_cast<unsigned>(w));
    // Counts one more table entry so the end code gets the width any following code would have.
    ++next;
  }
  set_width();
  put(257);
  if (acc_bits > 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - acc_bits)));
  return out;
}

}  // namespace pdf_kolim::test
