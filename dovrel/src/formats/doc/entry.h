#pragma once
// The Word 97-2003 binary reader (.doc): the compound file's WordDocument,
// table and Data streams into a DocumentModel.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

DocResult<DocumentModel> read_doc(std::string_view data);

}  // namespace dovrel
