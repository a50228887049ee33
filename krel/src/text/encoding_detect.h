#pragma once
// The legacy encoding of bytes that failed UTF-8 validation.
#include <optional>
#include <string_view>

namespace krel {

// The best legacy-encoding guess by its WHATWG name (never UTF-8 or another
// Unicode form, never a name Python's codec registry refuses); `tld` is an
// optional top-level-domain hint ("jp", ".jp", "JP").
const char* detect_encoding_core(std::string_view raw, std::optional<std::string_view> tld);

}  // namespace krel
