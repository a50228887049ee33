#pragma once
// RTF documents into the document model.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

// Fails with Malformed "not an RTF file" without the "{\rtf" signature, or
// with the resource limits of group nesting, tables and assets.
DocResult<DocumentModel> read_rtf(std::string_view data);

}  // namespace dovrel
