#pragma once
// Soft hyphens left inside words of a finished output text.
#include <string>
#include <string_view>

namespace pdf_kolim {

// Every U+00AD between two letters is removed; one followed by a line
// break and a letter is removed with the break, joining the word.
std::string clean_soft_hyphens(std::string_view text);

}  // namespace pdf_kolim
