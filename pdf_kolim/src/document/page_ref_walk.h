#pragma once
// The enumeration of pages by /Type that answers PdfDocument::page_ref,
// made once per document (again after a successful authentication).
#include <optional>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"
#include "platform/poison_mutex.h"

namespace pdf_kolim::document_detail {

struct PageRefWalk {
  struct Result {
    // Set when the root node itself fails; pages are then empty.
    std::optional<PdfError> root_error;
    std::vector<ObjectRef> pages;
  };
  platform::PoisonMutex<std::optional<Result>> result;
};

}  // namespace pdf_kolim::document_detail
