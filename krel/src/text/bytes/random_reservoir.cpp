#include "text/bytes/random_reservoir.h"

#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "text/bytes/random.h"

namespace krel {
namespace {

constexpr std::size_t kReservoirBytes = 16384;

// Kept in pages of its own so that the kernel can wipe them in a forked child.
struct Reservoir {
  std::size_t pos;  // next unread byte; pos == end when empty
  std::size_t end;
  pid_t owner;       // checked only when the pages are not wiped on fork
  bool check_owner;
  alignas(64) std::uint8_t bytes[kReservoirBytes];  // unread bytes, zeros elsewhere
};

const EVP_CIPHER* chacha20_cipher() {
  static const EVP_CIPHER* const c = EVP_CIPHER_fetch(nullptr, "ChaCha20", nullptr);
  return c;
}

bool library_keystream(const std::array<std::uint8_t, 32>& key, std::uint8_t* out, std::size_t n) {
  const EVP_CIPHER* cipher = chacha20_cipher();
  if (!cipher || n > INT_MAX) return false;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const unsigned char iv[16] = {};  // 32-bit block counter, then the nonce: all zero
  int len = 0;
  std::memset(out, 0, n);  // the keystream is the encryption of zeros
  return ctx && EVP_EncryptInit_ex2(ctx.get(), cipher, key.data(), iv, nullptr) == 1 &&
         EVP_EncryptUpdate(ctx.get(), out, &len, out, static_cast<int>(n)) == 1 && static_cast<std::size_t>(len) == n;
}

class ThreadReservoir {
 public:
  ThreadReservoir() = default;
  ThreadReservoir(const ThreadReservoir&) = delete;
  ThreadReservoir& operator=(const ThreadReservoir&) = delete;
  ~ThreadReservoir() {
    if (!r_) return;
    explicit_bzero(r_, sizeof(Reservoir));
    munmap(r_, sizeof(Reservoir));
  }
  // Nothing when no pages can be had: the caller then asks the system directly.
  Reservoir* get() {
    if (r_ || failed_) return r_;
    void* p = mmap(nullptr, sizeof(Reservoir), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      failed_ = true;
      return nullptr;
    }
    r_ = static_cast<Reservoir*>(p);  // zero-filled: empty
#ifdef MADV_DONTDUMP
    madvise(p, sizeof(Reservoir), MADV_DONTDUMP);
#endif
    bool wiped_on_fork = false;
#ifdef MADV_WIPEONFORK
    wiped_on_fork = madvise(p, sizeof(Reservoir), MADV_WIPEONFORK) == 0;
#endif
    r_->check_owner = !wiped_on_fork;
    r_->owner = getpid();
    return r_;
  }

 private:
  Reservoir* r_ = nullptr;
  bool failed_ = false;
};

thread_local ThreadReservoir t_reservoir;

std::expected<void, std::string> refill(Reservoir& r) {
  std::array<std::uint8_t, 32> key;
  if (auto e = os_random(key.data(), key.size()); !e) return e;
  chacha20_keystream(key, r.bytes, kReservoirBytes);
  explicit_bzero(key.data(), key.size());
  r.pos = 0;
  r.end = kReservoirBytes;
  return {};
}

}  // namespace

void chacha20_keystream(const std::array<std::uint8_t, 32>& key, std::uint8_t* out, std::size_t n) {
  if (library_keystream(key, out, n)) return;
  ChaCha20Stream stream(key);
  stream.fill(out, n);
}

std::expected<void, std::string> reservoir_random(std::uint8_t* out, std::size_t n) {
  Reservoir* r = t_reservoir.get();
  if (!r) return os_random(out, n);
  if (r->check_owner && r->owner != getpid()) {
    explicit_bzero(r->bytes, sizeof r->bytes);
    r->pos = r->end = 0;
    r->owner = getpid();
  }
  while (n > 0) {
    if (r->pos == r->end)
      if (auto e = refill(*r); !e) return e;
    const std::size_t k = std::min(n, r->end - r->pos);
    std::memcpy(out, r->bytes + r->pos, k);
    explicit_bzero(r->bytes + r->pos, k);
    r->pos += k;
    out += k;
    n -= k;
  }
  return {};
}

}  // namespace krel
