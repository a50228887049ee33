#pragma once
// Embedded content: svg, math, iframe, audio, video, picture.
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

// Dispatches by tag; false (nothing written) for any other tag.
bool handle_embedded(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                     const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                     const DomContext& dom);

}  // namespace vornet
