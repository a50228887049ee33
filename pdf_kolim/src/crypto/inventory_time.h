#pragma once
#include <chrono>
#include <string>

namespace pdf_kolim::crypto {

// RFC 3339 in UTC with the offset written "+00:00"; a fraction of a second
// only when it is not zero, in 3, 6 or 9 digits (the fewest that hold it).
std::string rfc3339_utc(std::chrono::system_clock::time_point now);

}  // namespace pdf_kolim::crypto
