#pragma once
// Text placed into HTML element content or a double-quoted attribute.
#include <string>
#include <string_view>

namespace pdf_kolim {

// "&", "<", ">" and '"' as entities; the apostrophe and everything else
// unchanged, entities already present escaped again.
std::string html_escape(std::string_view text);
// The same, appended to `out`.
void append_html_escaped(std::string& out, std::string_view text);

}  // namespace pdf_kolim
