#pragma once
// The element-removal rule of preprocessing, asked by the walks for every
// element: forms, noscript under the aggressive preset, navigation, and
// under the aggressive preset cookie and advertising boxes.
#include <string_view>

#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

bool is_removable_by_preprocessing(std::string_view tag, const ParsedDocument& doc, NodeId element,
                                   const HtmlOptions& options);

}  // namespace vornet
