#pragma once
// The raw-HTML preprocessing chain that the tree path runs before parsing,
// and its last pass.
#include <string>
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// The last pass: the DOCTYPE dropped, void tag names with capitals lowered,
// "<br/>", "<hr/>" and "<img/>" shortened, empty comments spaced, script
// and style contents emptied (JSON-LD scripts kept) and every '<' that
// cannot start markup written as "&lt;"; inside SVG only the last rule acts.
CowText preprocess_html(std::string_view text);
// The same pass on a text the caller owns, edited in its own buffer; true
// when it changed.
bool preprocess_html_in_place(std::string& text);

// The seven passes, in order, on the input before its first parse: script
// and style stripping, bogus markup, hidden elements, comment delimiters,
// broken end tags, list items, preprocess_html.
CowText run_preprocessing_chain(std::string_view text);
// The five passes on a document that the HTML5 tree builder rebuilt and
// wrote back: as run_preprocessing_chain without bogus markup and list
// items.
CowText run_repair_preprocessing_chain(std::string_view text);

}  // namespace vornet
