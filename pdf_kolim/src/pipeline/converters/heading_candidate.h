#pragma once
// Whether a run of large or bold text may become a heading.
#include <string_view>

namespace pdf_kolim {

// 2 to 200 characters and at most 20 words of mostly letters, no sentence
// break inside, no leading digit or currency sign, no dotted leader, not a
// sentence fragment; from 5 words it starts upper case, from 9 words at
// least 40 % of its cased word initials are upper case.
bool is_heading_candidate(std::string_view text);

}  // namespace pdf_kolim
