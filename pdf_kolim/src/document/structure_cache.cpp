// The document's structure tree, its content map and its article threads,
// each decided once per document and shared read-only. No lock is held while the catalog is read,
// the tree parsed or the map built; when two threads race, the later store
// wins and both get equivalent values.
#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/structure.h"

namespace pdf_kolim {

namespace {

struct StructureTreeCache {
  // Empty: not decided yet; a null pointer: the document has no tree.
  platform::PoisonMutex<std::optional<std::shared_ptr<const StructTree>>> decided;
};

struct ActualTextIndexCache {
  // Empty: not decided yet; a null pointer: no /ActualText over content.
  platform::PoisonMutex<std::optional<std::shared_ptr<const ActualTextIndex>>> decided;
};

struct ArticleThreadCache {
  platform::PoisonMutex<std::shared_ptr<const std::vector<ArticleThread>>> threads;
};

struct StructureContentCache {
  platform::PoisonMutex<std::shared_ptr<const StructureContentMap>> map;
};

bool has_struct_tree_root(PdfDocument& doc) {
  auto catalog = doc.catalog();
  const Dictionary* d = catalog ? catalog->dict() : nullptr;
  return d && d->contains("StructTreeRoot");
}

}  // namespace

std::shared_ptr<const StructTree> PdfDocument::structure_tree() {
  auto marks = mark_info();
  if (marks && marks->suspects) return nullptr;
  return structure_tree_shared();
}

std::shared_ptr<const StructTree> PdfDocument::structure_tree_shared() {
  auto& cache = state<StructureTreeCache>();
  {
    auto decided = lock_or_recover(cache.decided);
    if (decided->has_value()) return **decided;
  }
  auto marks = mark_info();
  std::shared_ptr<const StructTree> tree;
  if ((marks && marks->marked) || has_struct_tree_root(*this)) {
    // The element budget keeps a hostile tree from taking unbounded memory.
    auto parsed = parse_structure_tree(*this, StructParseBudget{limits::kStructTreeElementBudget, std::nullopt});
    if (parsed && *parsed) tree = std::make_shared<const StructTree>(std::move(**parsed));
  }
  *lock_or_recover(cache.decided) = tree;
  return tree;
}

std::shared_ptr<const ActualTextIndex> PdfDocument::structure_tree_index() {
  auto& cache = state<ActualTextIndexCache>();
  {
    auto decided = lock_or_recover(cache.decided);
    if (decided->has_value()) return **decided;
  }
  std::shared_ptr<const ActualTextIndex> index;
  if (auto tree = structure_tree_shared()) {
    ActualTextIndex built = build_actual_text_index(*tree);
    if (!built.covered_keys.empty()) index = std::make_shared<const ActualTextIndex>(std::move(built));
  }
  *lock_or_recover(cache.decided) = index;
  return index;
}

std::shared_ptr<const std::vector<ArticleThread>> PdfDocument::article_threads_shared() {
  auto& cache = state<ArticleThreadCache>();
  if (auto held = *lock_or_recover(cache.threads)) return held;
  auto threads = std::make_shared<const std::vector<ArticleThread>>(read_article_threads(*this));
  *lock_or_recover(cache.threads) = threads;
  return threads;
}

std::shared_ptr<const StructureContentMap> PdfDocument::structure_content_map(const StructTree& tree) {
  auto& cache = state<StructureContentCache>();
  std::shared_ptr<const StructureContentMap> map = *lock_or_recover(cache.map);
  if (!map) {
    map = std::make_shared<const StructureContentMap>(build_structure_content_map(tree));
    *lock_or_recover(cache.map) = map;
  }
  return map;
}

std::vector<McidKey> PdfDocument::page_structure_order(const StructTree& tree, std::uint32_t page) {
  return structure_order_keys(*structure_content_map(tree), page);
}

}  // namespace pdf_kolim
