#pragma once
// The document outline as the outline reader delivers it, and its
// flattening into split points for a split at bookmarks.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pdf_kolim {

// Where an outline item leads: a page (0-based, in page order) or a named
// destination kept by name because it leads to no page of the document.
struct OutlineDest {
  struct Page { std::uint64_t index = 0; friend bool operator==(const Page&, const Page&) = default; };
  struct Named { std::string name; friend bool operator==(const Named&, const Named&) = default; };
  std::variant<Page, Named> value;

  // The page index of a Page destination.
  std::optional<std::uint64_t> page_index() const {
    if (const auto* page = std::get_if<Page>(&value)) return page->index;
    return std::nullopt;
  }
  friend bool operator==(const OutlineDest&, const OutlineDest&) = default;
};

// One node of the outline. Destroying a deep tree does not recurse.
struct OutlineItem {
  std::string title;
  std::optional<OutlineDest> dest;
  std::vector<OutlineItem> children;

  OutlineItem() = default;
  OutlineItem(std::string title_, std::optional<OutlineDest> dest_, std::vector<OutlineItem> children_ = {})
      : title(std::move(title_)), dest(std::move(dest_)), children(std::move(children_)) {}
  OutlineItem(const OutlineItem&) = default;
  OutlineItem(OutlineItem&&) noexcept = default;
  OutlineItem& operator=(const OutlineItem&) = default;
  OutlineItem& operator=(OutlineItem&&) noexcept = default;
  ~OutlineItem();
};

// A split point: an outline item's title and, when it leads to a page, that
// page.
struct BookmarkEntry {
  std::string title;
  std::optional<std::uint64_t> page_index;
  friend bool operator==(const BookmarkEntry&, const BookmarkEntry&) = default;
};

// Appends the items admitted by `mode` in pre-order (an item, its
// descendants, its next sibling): mode 0 the items at depth 1 only, mode 1
// those at depth 1 to `max_depth` (0 counting as 1), any other mode all.
// `depth` is the depth of `entries`, 1 for the top level. Walks with an
// explicit stack.
void collect_bookmark_entries(const std::vector<OutlineItem>& entries, std::uint32_t depth, std::uint32_t mode,
                              std::uint32_t max_depth, std::vector<BookmarkEntry>& out);

}  // namespace pdf_kolim
