#pragma once
// Link targets from the target text of a hyperlink: an external URL, an
// internal reference, or a fragment inside the document.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "dovrel/model.h"

namespace dovrel {

// Whether the text begins with a URI scheme ("mailto:", "custom+x.y-z:");
// a drive path such as "C:/x" or "C:\x" has none.
bool has_uri_scheme(std::string_view text);

// "#name" is a Fragment, text with a scheme a Url, anything else Internal.
LinkTarget parse_link_target(std::string_view text);

// Targets inside the package (external clear) stay Internal as written.
LinkTarget make_link_target(bool external, std::string_view text);

// The target of an href in the EPUB document `chapter`: fragments name
// "chapter#id", references to another document of the book name that
// document; none for an empty href.
std::optional<LinkTarget> epub_link_target(std::string_view chapter, const std::set<std::string, std::less<>>& documents,
                                           std::string_view href);

}  // namespace dovrel
