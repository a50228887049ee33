// Fuzz target: a tagged document's structure tree, its content map and
// ActualText index, the document's cached per-page order, the article
// threads, and the catalog resolved a few levels deep.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_kolim/document.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = pdf_kolim::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (doc) {
    pdf_kolim::PdfDocument& d = **doc;
    auto parsed = pdf_kolim::parse_structure_tree(d, {});
    if (parsed && *parsed) {
      const pdf_kolim::StructTree& tree = **parsed;
      auto map = pdf_kolim::build_structure_content_map(tree);
      for (const auto& [page, entries] : map) (void)pdf_kolim::structure_order_keys(map, page);
      auto index = pdf_kolim::build_actual_text_index(tree);
      (void)index;
    }
    if (auto tree = d.structure_tree()) (void)d.page_structure_order(*tree, 0);
    (void)pdf_kolim::read_article_threads(d);
    (void)d.article_threads_shared();
    (void)d.structure_tree_index();
    if (auto catalog = d.catalog()) (void)d.resolve_deep(*catalog, 3);
  }
  (void)pdf_kolim::take_thread_warnings();
  return 0;
}
