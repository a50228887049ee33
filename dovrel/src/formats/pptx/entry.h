#pragma once
// The PPTX reader: a PresentationML package to the document model, slide by
// slide, with speaker notes as a quote after each slide.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

DocResult<DocumentModel> read_pptx(std::string_view data);

}  // namespace dovrel
