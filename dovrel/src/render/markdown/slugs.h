#pragma once
// Heading slugs as a Markdown viewer derives them, and the ids of the
// bookmarks that links target.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dovrel/model.h"
#include "render/markdown/context.h"

namespace dovrel::markdown {

// Lower-cased; space and "-" become "-", letters, digits, combining marks
// and connector punctuation stay, everything else goes.
std::string slugify(std::string_view text);

// Keeps the slugs of one document unique.
struct SlugRegistry {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::uint64_t> counters;  // next suffix to try
};
// The slug, or the slug with the first free "-N"; none when the counter
// would overflow.
std::optional<std::string> unique_slug(SlugRegistry& registry, const std::string& slug);

// Every heading of the body gets a slug; heading ids and anchors inside
// headings map to it; bookmarks that a fragment link names get their own.
// `body_note_refs`, when given, also receives the ids of the body's note
// references in document order, from the same walk.
AnchorMap assign_heading_slugs(const DocumentModel& model, std::vector<std::string_view>* body_note_refs = nullptr);

// Fragment link names in the block and, when given, its note references
// and bookmark ids in document order.
void collect_block_names_and_refs(const Block& block, std::unordered_set<std::string>& names,
                                  std::vector<std::string_view>* refs,
                                  std::vector<std::string_view>* anchor_ids = nullptr);
// The same over the cells of one table row.
void collect_row_names_and_refs(const std::vector<TableSlot>& row, std::unordered_set<std::string>& names,
                                std::vector<std::string_view>* refs, std::vector<std::string_view>* anchor_ids);
void insert_heading_anchor(AnchorMap& anchors, const std::string& slug, const std::string& name);
void map_heading_anchors(const std::vector<Inline>& inlines, const std::string& slug, AnchorMap& anchors);
void assign_bookmark_anchors(const std::vector<Inline>& inlines, const std::unordered_set<std::string>& referenced,
                             AnchorMap& anchors, SlugRegistry& registry);

}  // namespace dovrel::markdown
