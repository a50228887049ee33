#pragma once
// Incremental SHA-256 (OpenSSL EVP) for digests folded into a text pass.
#include <array>
#include <string_view>

namespace krel {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(std::string_view bytes);
  void update(const unsigned char* p, std::size_t n) { update(std::string_view(reinterpret_cast<const char*>(p), n)); }
  std::array<unsigned char, 32> finish();

 private:
  void* ctx_;  // EVP_MD_CTX
};

}  // namespace krel
