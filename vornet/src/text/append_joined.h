#pragma once
// Appending a few short texts with one capacity check. The inline handlers
// write a marker, a body and a marker (or a bracket, a label, a bracket) per
// element, where each append's own check and call cost more than its copy.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/short_copy.h"

namespace vornet {

namespace joining {
template <std::size_t N>
constexpr std::size_t size_of(const char (&)[N]) {
  return N - 1;
}
inline std::size_t size_of(std::string_view text) { return text.size(); }
// A literal's length is known here, so its copy is a store or two.
template <std::size_t N>
inline char* put(char* to, const char (&literal)[N]) {
  std::memcpy(to, literal, N - 1);
  return to + N - 1;
}
inline char* put(char* to, std::string_view text) {
  if (text.size() <= 32) platform::copy_short_bytes(to, text.data(), text.size());
  else std::memcpy(to, text.data(), text.size());
  return to + text.size();
}
}  // namespace joining

// out += each text, in order: string literals and views.
template <typename... Pieces>
inline void append_joined(std::string& out, const Pieces&... parts) {
  const std::size_t at = out.size();
  const std::size_t total = (joining::size_of(parts) + ...);
  out.resize_and_overwrite(at + total, [&](char* buf, std::size_t) {
    char* to = buf + at;
    ((to = joining::put(to, parts)), ...);
    return at + total;
  });
}

}  // namespace vornet
