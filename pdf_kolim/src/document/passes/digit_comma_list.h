#pragma once
// Texts such as "1,2" or "12,14,20": lists of footnote or reference numbers
// that are set as one raised marker.
#include <string_view>

namespace pdf_kolim {

// At least 3 characters, only ASCII digits and commas, at least one comma,
// not starting with a comma.
bool is_digit_comma_list(std::string_view text);

}  // namespace pdf_kolim
