/*
 * Reads a relationship part into a map by Id and follows its entries to entry names and bytes.
 * Reading tries the flat scanner first and builds a tree only when that declines. Targets stay as
 * written in the map; resolve_part_path turns them into entry names later, against the part that
 * holds the relationships.
 */
#include "package/relationships.h"

#include "package/paths.h"
#include "package/relationships_scan.h"
#include "platform/ascii.h"
#include "platform/log.h"

namespace dovrel {
namespace {

constexpr std::string_view kTarget = "dovrel::package::relationships";

}  // namespace

std::string rels_path_for(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  // With no slash the cut is 0, so "a.xml" becomes "_rels/a.xml.rels".
  const std::size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
  constexpr std::string_view kFolder = "_rels/", kSuffix = ".rels";
  // Built in one allocation.
  std::string out;
  out.reserve(part.size() + kFolder.size() + kSuffix.size());
  out.append(part.substr(0, cut)).append(kFolder).append(part.substr(cut)).append(kSuffix);
  return out;
}

std::optional<std::string> office_document_path(const Relationships& package_relationships) {
  const auto target = internal_target_by_type(package_relationships, kOfficeDocumentRelType);
  if (!target) return std::nullopt;
  // With an empty source, "word/document.xml" and "/word/document.xml" resolve to the same entry.
  auto resolved = resolve_part_path("", *target);
  if (!resolved) return std::nullopt;
  return std::move(resolved->path);
}

DocResult<Relationships> read_relationships(Package& package, std::string_view rels_path) {
  auto bytes = package.read_entry(rels_path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return Relationships{};
  // An empty map from the scanner still counts as a result; only none leads on to the tree.
  if (auto plain = scan_plain_relationships((*bytes)->view())) return std::move(*plain);
  // Read again from the package's cache, so the tree path warns as before.
  auto part = package.read_xml_part(rels_path);
  if (!part) return std::unexpected(std::move(part.error()));
  Relationships out;
  if (!*part) return out;
  for (const XmlElement& e : (*part)->descendants_named(kRelationshipsNs, "Relationship")) {
    const auto id = e.attr_unqualified("Id");
    const auto target = e.attr_unqualified("Target");
    if (!id || !target) continue;
    const auto mode = e.attr_unqualified("TargetMode");
    Relationship r;
    r.target = std::string(*target);
    r.type = strict_to_transitional(e.attr_unqualified("Type").value_or(""));
    // A missing TargetMode, or one that is not "External" in some letter case, means internal.
    r.external = mode && platform::ascii::iequal(*mode, "External");
    out.insert_or_assign(std::string(*id), std::move(r));
  }
  return out;
}

std::optional<std::string_view> internal_target_by_type(const Relationships& relationships, std::string_view type) {
  // The map is walked in Id order, so the first match has the lowest Id. The view returned points
  // into the map's entry and must not outlive it.
  for (const auto& [id, r] : relationships)
    if (!r.external && r.type == type) return r.target;
  return std::nullopt;
}

DocResult<std::optional<RelatedPart>> related_part(Package& package, const Relationships& relationships,
                                                   std::string_view source_part, std::string_view id) {
  const auto found = relationships.find(id);
  if (found == relationships.end() || found->second.external) return std::nullopt;
  const std::string& target = found->second.target;
  auto resolved = resolve_part_path(source_part, target);
  if (!resolved) {
    LOG_WARN(kTarget, "skipping unresolvable relationship target {}: {}", target, resolved.error().display());
    return std::nullopt;
  }
  auto bytes = package.read_entry(resolved->path);
  // Two outcomes are kept apart: a failed read is passed on as an error, while a read that finds
  // no entry becomes a warning and none.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) {
    LOG_WARN(kTarget, "relationship target {} is missing", resolved->path);
    return std::nullopt;
  }
  return RelatedPart{std::move(resolved->path), std::move(**bytes)};
}

}  // namespace dovrel
