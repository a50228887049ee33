// Fuzz target: a whole document's outline as the outline query and the
// split at bookmarks read it: items, titles, destinations by page, by name
// and through actions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf_kolim/document.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/outline.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    (void)d.authenticate("");
    if (auto outline = d.outline(); outline && *outline) {
      std::vector<pdf_kolim::BookmarkEntry> entries;
      pdf_kolim::collect_bookmark_entries(**outline, 1, 2, 0, entries);
    }
    (void)d.named_destination_page("a");
    (void)d.resolve_outline_dest(pdf_kolim::Object::string("a"));
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
