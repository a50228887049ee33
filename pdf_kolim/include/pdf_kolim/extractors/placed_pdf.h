#pragma once
// Pages made by layout programs often carry a placed copy of another PDF
// whose text repeats the page's own; its text is kept only when it is
// substantial and mostly new.
#include <string_view>

namespace pdf_kolim {

bool decide_keep_placed_pdf(std::string_view content);

}  // namespace pdf_kolim
