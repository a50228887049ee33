#pragma once
// The img and graphic elements as Markdown images, or as their alt text
// where the surrounding content is written inline.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "text/cow_text.h"
#include "vornet/convert.h"

namespace vornet {

void handle_image(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                  const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
void handle_graphic(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx);

// The source of an img: src unless blank or a data address (a lazy-load
// placeholder), else data-src, data-lazy-src, data-original, else the best
// candidate of data-srcset or srcset, else src as read.
std::string choose_image_source(NodeId node, const ParsedDocument& doc);
// The same, borrowing the attribute's bytes when they are valid UTF-8
// (as they are without a check when `known_utf8`).
CowText image_source(NodeId node, const ParsedDocument& doc, bool known_utf8 = false);

// The url of the widest (or densest) candidate of a srcset value, the first
// candidate when none has a usable descriptor; none for an empty list.
std::optional<std::string_view> best_srcset_candidate(std::string_view srcset);

// Writes the image (or its alt text) for both handlers.
void write_image(std::string& out, std::string_view source, std::string_view alt,
                 std::optional<std::string_view> title, const HtmlOptions& options, const ConversionContext& ctx);

// An attribute's value with invalid UTF-8 replaced; none when absent or
// written without a value.
std::optional<std::string> attribute_text(NodeId node, const ParsedDocument& doc, std::string_view name);
// The same, borrowing the value when it is valid UTF-8 (as it is without a
// check when `known_utf8`).
std::optional<CowText> attribute_cow(NodeId node, const ParsedDocument& doc, std::string_view name,
                                     bool known_utf8 = false);

}  // namespace vornet
