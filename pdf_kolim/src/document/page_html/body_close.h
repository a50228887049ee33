#pragma once
// Where page-level additions go into a page's HTML.
#include <cstddef>
#include <optional>
#include <string_view>

namespace pdf_kolim {

// The byte position of the last "</body>", none without one.
std::optional<std::size_t> find_last_body_close(std::string_view html);

}  // namespace pdf_kolim
