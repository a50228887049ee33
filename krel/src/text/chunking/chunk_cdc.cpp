// Content-defined chunking: the size checks and the FastCDC spans.
#include <fmt/format.h>

#include "platform/fastcdc.h"
#include "text/chunking/chunking.h"

namespace krel {

// Checks the three sizes, then walks the bytes from the front, each cut_point call giving the
// length of the next chunk. The spans are half-open byte ranges, not code points, and each begins
// where the last one ended. A bad size comes back as an error string, and the sizes are checked
// even when the data is empty, which gives an empty list.
std::expected<SpanList, std::string> cdc_parameters(std::string_view data, std::int64_t min_size,
                                                     std::int64_t avg_size, std::int64_t max_size) {
  if (min_size < 64 || min_size > 1'048'576)
    return std::unexpected(fmt::format("min_size must be in [{}, {}], got {}", 64, 1048576, min_size));
  if (avg_size < 256 || avg_size > 4'194'304)
    return std::unexpected(fmt::format("avg_size must be in [{}, {}], got {}", 256, 4194304, avg_size));
  if (max_size < 1024 || max_size > 16'777'216)
    return std::unexpected(fmt::format("max_size must be in [{}, {}], got {}", 1024, 16777216, max_size));
  if (min_size % 2 != 0 || avg_size % 2 != 0 || max_size % 2 != 0)
    return std::unexpected(std::string("min_size, avg_size, and max_size must all be even"));
  if (min_size > avg_size || avg_size > max_size)
    return std::unexpected(
        fmt::format("min_size <= avg_size <= max_size required, got {}, {}, {}", min_size, avg_size, max_size));
  // The range checks have already turned away negative values, so these casts cannot wrap.
  const platform::fastcdc::Sizes sizes{static_cast<std::size_t>(min_size), static_cast<std::size_t>(avg_size),
                                       static_cast<std::size_t>(max_size)};
  SpanList out;
  out.reserve(4);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t offset = 0;
  // Progress rests on cut_point returning at least 1.
  while (offset < data.size()) {
    const std::size_t len = platform::fastcdc::cut_point(p + offset, data.size() - offset, sizes);
    out.emplace_back(offset, offset + len);
    offset += len;
  }
  return out;
}

}  // namespace krel
