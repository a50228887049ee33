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

// Hands a text's buffer back once the caller is done with it: the thread's
// next render_markdown writes into it, so a large output does not map fresh
// pages and grow through copies on every document. Only buffers up to a few
// MiB are kept, one per thread.
void recycle_markdown_buffer(std::string&& text);

}  // namespace dovrel
