#pragma once
// A title (a bookmark's, say) turned into a file stem that Windows and Unix
// file systems both accept.
#include <cstddef>
#include <string>
#include <string_view>

namespace pdf_kolim {

inline constexpr std::size_t kDefaultFileNameBytes = 80;

// Never empty: runs of separators and white space become one '-', the ends
// are cleaned, a reserved device name gets a leading '_', and the stem is
// cut to `max_bytes` (0: the default) on a character boundary.
std::string sanitize_file_name(std::string_view title, std::size_t max_bytes);

}  // namespace pdf_kolim
