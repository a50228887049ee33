#pragma once
// Page object number to 0-based page index, from one walk of the page tree.
#include <cstdint>
#include <unordered_map>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

using PageIndexMap = std::unordered_map<std::uint32_t, std::uint32_t>;

// Pages are numbered in page-tree order below `root`. A node already
// entered, one nested deeper than limits::kMaxPageTreeDepth, or one that
// fails to load is passed over silently.
PageIndexMap build_page_index_map(PdfDocument& doc, ObjectRef root);

}  // namespace pdf_kolim
