// Any bytes through format detection and the OLE-container check: an
// answer, never a crash or an error.
#include "dovrel/detect.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "package/ole.h"
#include "platform/cfb/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto format = dovrel::detect(bytes);
  if (format && static_cast<unsigned>(*format) > static_cast<unsigned>(dovrel::DocFormat::Csv)) std::abort();
  const auto ole = dovrel::ole_container_error(bytes);
  if (ole.has_value() != platform::cfb::has_signature(bytes)) std::abort();
  return 0;
}
