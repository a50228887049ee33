#pragma once
// The Markdown writer: a document model in, one GitHub-Flavored Markdown
// text out. Pure and reentrant; it never fails and never reads the assets.
#include <string>

#include "dovrel/model.h"

namespace dovrel {

// The whole document: its blocks, then the footnote definitions, joined by
// blank lines and ended by one line feed; the empty string when nothing
// renders.
std::string render_markdown(const DocumentModel& model);

}  // namespace dovrel
