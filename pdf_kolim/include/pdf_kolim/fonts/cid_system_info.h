#pragma once
#include <cstdint>
#include <string>

namespace pdf_kolim {

// The character collection of a CIDFont (/CIDSystemInfo). "Unknown" stands
// for a registry or ordering that is missing or not a string.
struct CIDSystemInfo {
  std::string registry = "Unknown";
  std::string ordering = "Unknown";
  std::int32_t supplement = 0;
  friend bool operator==(const CIDSystemInfo&, const CIDSystemInfo&) = default;
};

}  // namespace pdf_kolim
