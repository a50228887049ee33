#pragma once
// The two system fonts the Office-to-PDF rendering embeds for text the
// standard fonts cannot show: one CJK face and one general Unicode face.
// Each list of fixed paths is searched once per process; the first
// readable, non-empty file wins and its bytes stay for the process's life.
#include <optional>
#include <span>
#include <string_view>

#include "platform/shared_bytes.h"

namespace pdf_kolim {

// The CJK fallback font's bytes, or none when no listed file is there.
std::optional<platform::SharedBytes> cjk_fallback_font_bytes();
// The general Unicode fallback font's bytes, or none.
std::optional<platform::SharedBytes> unicode_fallback_font_bytes();

// The bytes of the first path naming a readable, non-empty regular file;
// missing and unreadable files are skipped silently.
std::optional<platform::SharedBytes> read_first_font_file(std::span<const std::string_view> paths);

}  // namespace pdf_kolim
