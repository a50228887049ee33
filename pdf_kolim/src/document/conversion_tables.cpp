// The tables a page converter renders: tagged Table elements first, the
// spatial detector otherwise.
#include <memory>
#include <utility>
#include <vector>

#include "document/tables/conversion_table_steps.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "platform/poison_mutex.h"
#include "structure/structure_tables.h"

namespace pdf_kolim {
namespace {

// Page index to the tree's Table elements, built once per document.
struct TableElementsCache {
  platform::PoisonMutex<std::shared_ptr<const StructureTableMap>> map;
};

std::shared_ptr<const StructureTableMap> table_elements_by_page(PdfDocument& doc, const StructTree& tree) {
  auto& cache = doc.state<TableElementsCache>().map;
  {
    auto guard = lock_or_recover(cache);
    if (*guard) return *guard;
  }
  // Built outside the lock; a map stored meanwhile is replaced (both equal).
  auto built = std::make_shared<StructureTableMap>();
  for (const StructElem& root : tree.root_elements) collect_table_elements_by_page(root, *built);
  std::shared_ptr<const StructureTableMap> shared = std::move(built);
  auto guard = lock_or_recover(cache);
  *guard = shared;
  return shared;
}

}  // namespace

std::vector<ExtractedTable> PdfDocument::conversion_tables(std::uint64_t index, std::span<const TextSpan> spans,
                                                           const ConversionOptions& options,
                                                           bool allow_text_fallback) {
  const auto page = static_cast<std::uint32_t>(index);
  std::shared_ptr<const StructTree> tree = structure_tree_shared();
  if (tree) {
    std::shared_ptr<const StructureTableMap> map = table_elements_by_page(*this, *tree);
    std::vector<ExtractedTable> tables = extract_page_structure_tables(*map, page, spans);
    for (ExtractedTable& t : tables) fill_structure_table_box(t, spans);
    if (!tables.empty()) {
      LOG_DEBUG("pdf_kolim::document", "Found {} table(s) via structure tree for page {}", tables.size(), index);
      return tables;
    }
  }

  SpatialTableInput input;
  input.page_index = index;
  input.spans = spans;
  input.config = conversion_table_config(options, allow_text_fallback);
  input.has_structure_tree = tree != nullptr;
  std::vector<ExtractedPath> primitives;
  if (auto paths = extract_paths(index)) primitives = table_primitives(std::move(*paths));
  input.primitives = primitives;
  // The word spans are read only when the sweep can run.
  std::vector<TextSpan> words;
  std::size_t rtl_words = 0;
  const bool sweep = primitives.size() <= kMaxTablePrimitives &&
                     (!primitives.empty() || allow_text_fallback ||
                      (input.config.horizontal_strategy == TableStrategy::Text &&
                       input.config.vertical_strategy == TableStrategy::Text));
  if (sweep) {
    if (auto w = table_word_spans(index, &rtl_words)) {
      words = std::move(*w);
      input.rtl_word_spans = rtl_words;
    }
  }
  input.word_spans = words;
  return spatial_conversion_tables(input);
}

}  // namespace pdf_kolim
