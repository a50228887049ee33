#pragma once
// Writing one Markdown link (inline or reference style) and its
// destination; used by the link, image and graphic handlers.
#include <optional>
#include <string>
#include <string_view>

#include "converter/references.h"
#include "vornet/convert.h"

namespace vornet {

// `label` is already bracket-escaped; `raw_label` is the label before that
// (compared with `href` for the default title). With reference links on and
// a collector given, a non-empty `href` becomes "[label][n]".
void write_link(std::string& out, std::string_view label, std::string_view href,
                std::optional<std::string_view> title, std::string_view raw_label, const HtmlOptions& options,
                ReferenceCollector* collector);

// "<>" for an empty url; percent-encoding (all but unreserved bytes with
// `encode_all`, else bytes >= 0x80 outside fragments); angle brackets
// around a url with a space or line feed; backslash escapes for
// parentheses that do not balance.
void write_link_destination(std::string& out, std::string_view url, bool encode_all, bool title_follows);

// A copy of `text` with every `byte` replaced by `pair`.
std::string replace_byte_with_pair(std::string_view text, char byte, std::string_view pair);

}  // namespace vornet
