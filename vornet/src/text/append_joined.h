#pragma once
// Appending a few short texts with one capacity check. The inline handlers
// write a marker, a body and a marker (or a bracket, a label, a bracket) per
// element, where each append's own check and call cost more than its copy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vornet {

// Copies `text` to `to`: under sixteen bytes as two overlapping loads and
// stores that stay inside the text, longer ones through the library.
inline void copy_short(char* to, std::string_view text) {
  const char* from = text.data();
  const std::size_t n = text.size();
  const auto two = [&]<typename Word>(Word) {
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
  };
  if (n >= 16) std::memcpy(to, from, n);
  else if (n >= 8) two(std::uint64_t{});
  else if (n >= 4) two(std::uint32_t{});
  else if (n >= 2) two(std::uint16_t{});
  else if (n == 1) *to = *from;
}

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
  copy_short(to, text);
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
