#pragma once
// Durations in log records, in the largest unit that keeps an integer
// part: "850ns", "12.5µs", "1.234ms", "2.000001s".
#include <chrono>
#include <string>

namespace pdf_kolim {

std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace pdf_kolim
