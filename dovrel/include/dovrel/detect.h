#pragma once
// Format detection by content.
#include <optional>
#include <string_view>

#include "dovrel/format.h"

namespace dovrel {

// "{\rtf" at the start is RTF; "%PDF-" within the first 1,024 bytes is PDF.
// Compound files and ZIP packages name no format until their readers can
// tell what they hold, and are never taken for PDF. Never fails.
std::optional<DocFormat> detect(std::string_view data);

}  // namespace dovrel
