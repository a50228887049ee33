#pragma once
// A byte scan that tells whether content may show text at all.
#include <string_view>

namespace pdf_kolim {

// True when the bytes hold a "BT" or "Do" token bounded by the start or end
// of the bytes or by white space or a delimiter (NUL does not count).
bool content_has_bt_or_do(std::string_view content);

}  // namespace pdf_kolim
