#pragma once
// The EPUB reader: container, package document (title, manifest, spine),
// then every chapter in spine order through the XHTML conversion.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

DocResult<DocumentModel> read_epub(std::string_view data);

}  // namespace dovrel
