#pragma once
// The DOCX / DOCM reader: a WordprocessingML package to the document model.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "package/relationships.h"

namespace dovrel {

DocResult<DocumentModel> read_docx(std::string_view data);

namespace docx {
// The part to read for a role of the main part (styles, numbering, notes):
// its relationship's target, else `default_name` beside the main part.
std::string related_part_path(const Relationships& main_relationships, std::string_view main_path,
                              std::string_view type, std::string_view default_name);
}  // namespace docx

}  // namespace dovrel
