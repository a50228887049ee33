#pragma once
// OOXML relationship parts: where a part's relationships live, how they are
// read (Strict types arrive in their transitional form) and how one is
// followed to its target's bytes.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dovrel/error.h"
#include "package/archive.h"
#include "platform/shared_bytes.h"

namespace dovrel {

inline constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kOfficeDocumentRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

struct Relationship {
  std::string target;  // as written
  std::string type;    // transitional vocabulary
  bool external = false;
  friend bool operator==(const Relationship&, const Relationship&) = default;
};

// By Id; ordered as byte strings, which is the order the "lowest Id" rule needs.
using Relationships = std::map<std::string, Relationship, std::less<>>;

struct RelatedPart {
  std::string path;  // resolved
  platform::SharedBytes bytes;
};

// "word/document.xml" -> "word/_rels/document.xml.rels"; "" -> "_rels/.rels".
std::string rels_path_for(std::string_view part);
// An absent relationship part is an empty map; a later Id replaces an earlier one.
DocResult<Relationships> read_relationships(Package& package, std::string_view rels_path);
// The target of the internal relationship of exactly `type` with the
// lowest Id (as bytes: "rId10" before "rId2"); external ones never count.
std::optional<std::string_view> internal_target_by_type(const Relationships& relationships, std::string_view type);
// Where the package relationships' office-document target points, resolved
// from the package root; none when it is missing or does not resolve.
std::optional<std::string> office_document_path(const Relationships& package_relationships);
// The part an internal relationship points to, read leniently. None (with
// a warning where something was wrong) for an unknown Id, an external
// target, a target that does not resolve or a missing part; only a limit
// error fails.
DocResult<std::optional<RelatedPart>> related_part(Package& package, const Relationships& relationships,
                                                   std::string_view source_part, std::string_view id);

}  // namespace dovrel
