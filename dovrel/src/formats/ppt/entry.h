#pragma once
// The PowerPoint 97 reader: slide text in presentation order through the
// persist directory, or in raw stream order when that is broken; speaker
// notes as quotes; the Pictures stream as assets.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

DocResult<DocumentModel> read_ppt(std::string_view data);

}  // namespace dovrel
