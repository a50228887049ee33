#pragma once
// The texts under which shared enumerations of the engine appear in log
// records and messages.
#include <string>
#include <string_view>

#include "pdf_kolim/fonts/predefined_cidfont.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// "Pagination(Header)", ..., "Layout", "Page", "Background".
std::string_view artifact_type_debug(ArtifactType type);

// "AdobeJapan1", "AdobeGB1", "AdobeCNS1", "AdobeKorea1".
std::string_view cjk_collection_name(CjkCollection collection);

// "Page(3)", "Form(ObjectRef { id: 12, gen: 0 })", "Pattern(...)".
std::string mcid_scope_debug(const McidScope& scope);

// The order of marked-content entries in structure-order text: by number,
// then by the printed scope compared bytewise. Negative, 0 or positive.
int compare_marked_content_keys(std::uint32_t a_mcid, const McidScope& a_scope, std::uint32_t b_mcid,
                                const McidScope& b_scope);

}  // namespace pdf_kolim
