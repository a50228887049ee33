#pragma once
// Text builders shared by the text tests.
#include <initializer_list>
#include <string>
#include <string_view>

namespace pdf_kolim::testing {

// `piece` written `n` times.
inline std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A byte string from byte values.
inline std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace pdf_kolim::testing
