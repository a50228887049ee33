#pragma once
// Clean-up of text taken from documents before it enters the model: line
// breaks inside runs, no-break and zero-width characters, soft hyphens,
// stray controls, and white space carried over from source formatting.
#include <string>
#include <string_view>

namespace dovrel {

// CR LF, a lone CR or LF, and U+00A0 become one space each; U+00AD, U+200B,
// U+FEFF and the other C0 and C1 controls (tab excepted) are dropped.
// Nothing is trimmed or merged.
std::string clean_text(std::string_view text);

// Every run of Unicode white space becomes one space; nothing is trimmed.
std::string collapse_whitespace(std::string_view text);

// Trims Unicode white space at both ends and merges runs of plain spaces
// only (tabs, line feeds and other white space are kept and end a run).
std::string collapse_whitespace_owned(std::string text);

}  // namespace dovrel
