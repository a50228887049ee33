/*
 * Turns engine enumerations and marked-content scopes into text, and orders marked-content keys
 * with the help of that text. The two enumeration functions return views of string literals, so
 * their results stay valid for the whole run; a value outside the listed cases gives an empty
 * view. The scope text also serves as a sort key, so changing its format changes the order that
 * compare_marked_content_keys gives.
 */
#include "text/display_names.h"

#include <fmt/format.h>

#include "platform/overloaded.h"

namespace pdf_kolim {

std::string_view artifact_type_debug(ArtifactType type) {
  switch (type) {
    case ArtifactType::PaginationHeader: return "Pagination(Header)";
    case ArtifactType::PaginationFooter: return "Pagination(Footer)";
    case ArtifactType::PaginationWatermark: return "Pagination(Watermark)";
    case ArtifactType::PaginationPageNumber: return "Pagination(PageNumber)";
    case ArtifactType::PaginationOther: return "Pagination(Other)";
    case ArtifactType::Layout: return "Layout";
    case ArtifactType::Page: return "Page";
    case ArtifactType::Background: return "Background";
  }
  return "";
}

std::string_view cjk_collection_name(CjkCollection collection) {
  switch (collection) {
    case CjkCollection::Japan1: return "AdobeJapan1";
    case CjkCollection::GB1: return "AdobeGB1";
    case CjkCollection::CNS1: return "AdobeCNS1";
    case CjkCollection::Korea1: return "AdobeKorea1";
  }
  return "";
}

std::string mcid_scope_debug(const McidScope& scope) {
  return std::visit(platform::overloaded{
                        [](const McidScope::Page& p) { return fmt::format("Page({})", p.index); },
                        [](const McidScope::Form& f) { return fmt::format("Form({})", f.ref.debug()); },
                        [](const McidScope::Pattern& p) { return fmt::format("Pattern({})", p.ref.debug()); },
                    },
                    scope.value);
}

int compare_marked_content_keys(std::uint32_t a_mcid, const McidScope& a_scope, std::uint32_t b_mcid,
                                const McidScope& b_scope) {
  // The scope strings are built only when the numbers tie.
  if (a_mcid != b_mcid) return a_mcid < b_mcid ? -1 : 1;
  // Indexes compare as text: "Page(10)" sorts before "Page(9)".
  return mcid_scope_debug(a_scope).compare(mcid_scope_debug(b_scope));
}

}  // namespace pdf_kolim
