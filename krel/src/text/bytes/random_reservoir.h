#pragma once
// Random bytes for unseeded random strings, served from a reservoir held by
// each thread. A refill takes a fresh 32-byte key from the operating system
// and expands it with ChaCha20 into 16 KiB; the key is wiped at once, every
// byte is wiped as it is handed out, and the reservoir is wiped when its
// thread ends. A forked child never sees its parent's bytes: the pages are
// wiped by the kernel on fork (or, where that cannot be asked for, the
// reservoir is emptied when the process id changes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace krel {

// Fills `out` with `n` random bytes; the operating system's error text when
// its source fails.
std::expected<void, std::string> reservoir_random(std::uint8_t* out, std::size_t n);

// The expansion a refill uses: the ChaCha20 keystream (RFC 8439, counter and
// nonce zero) of `key`, from the crypto library when it offers the cipher.
void chacha20_keystream(const std::array<std::uint8_t, 32>& key, std::uint8_t* out, std::size_t n);

}  // namespace krel
