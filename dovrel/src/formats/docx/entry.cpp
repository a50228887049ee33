/*
 * Reads a whole DOCX package into a document model: relationships first, then styles, numbering,
 * the body and finally the notes. Each stage feeds later ones, so the order matters: numbering
 * needs the style table, and both the body and the notes need the two tables. The body and the
 * notes also share one set of list counters and one asset store. Supporting parts are located by
 * relationship type with a default name as fallback, and an error from any stage ends the read.
 */
#include "formats/docx/entry.h"

#include <memory>

#include "formats/docx/context.h"
#include "formats/docx/names.h"
#include "package/archive.h"
#include "package/ole.h"
#include "package/paths.h"
#include "platform/log.h"

namespace dovrel {
namespace docx {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::docx";
constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rel_type(std::string_view role) { return std::string(kRelBase) + std::string(role); }

// The first top-level element of a parsed part with that name.
const XmlElement* top_level(const std::optional<XmlElement>& part, std::string_view local) {
  if (!part) return nullptr;
  return part->child(kWordNs, local);
}

// What differs between footnotes and endnotes, so that one loop reads both. `prefix` has to agree
// with the one read_run puts into a NoteRef, or references would no longer find their notes.
struct NotePart {
  std::string_view role;
  std::string_view default_name;
  std::string_view root;
  std::string_view element;
  std::string_view prefix;
  NoteKind kind;
};

}  // namespace

std::string related_part_path(const Relationships& main_relationships, std::string_view main_path,
                              std::string_view type, std::string_view default_name) {
  // The default name is resolved like a relationship target, against the main part: with
  // "word/document.xml" and "styles.xml" it leads to "word/styles.xml".
  const std::string_view reference = internal_target_by_type(main_relationships, type).value_or(default_name);
  auto resolved = resolve_part_path(main_path, reference);
  if (resolved) return std::move(resolved->path);
  LOG_WARN(kTarget, "skipping unresolvable related-part target {}: {}", reference, resolved.error().display());
  // A target that cannot be resolved is not fatal: the default name is tried next, and as a last
  // resort returned as it stands.
  auto fallback = resolve_part_path(main_path, default_name);
  if (fallback) return std::move(fallback->path);
  return std::string(default_name);
}

}  // namespace docx

DocResult<DocumentModel> read_docx(std::string_view data) {
  using namespace docx;
  auto opened = open_ooxml_package(data);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Package& package = *opened;

  auto package_rels = read_relationships(package, "_rels/.rels");
  if (!package_rels) return std::unexpected(std::move(package_rels.error()));
  const std::string main_path = office_document_path(*package_rels).value_or("word/document.xml");

  auto main_rels = read_relationships(package, rels_path_for(main_path));
  if (!main_rels) return std::unexpected(std::move(main_rels.error()));

  // The style table points into this tree; both live until the end.
  auto styles_part = package.read_xml_part(related_part_path(*main_rels, main_path, rel_type("styles"), "styles.xml"));
  if (!styles_part) return std::unexpected(std::move(styles_part.error()));
  // Must come before the numbering, because read_numbering follows style links through this table.
  StyleTable styles = read_styles(top_level(*styles_part, "styles"));

  NumberingTable numbering;
  {
    // This tree may go at the end of the block: the numbering table keeps its own strings and
    // numbers and no pointers into the XML.
    auto part = package.read_xml_part(related_part_path(*main_rels, main_path, rel_type("numbering"), "numbering.xml"));
    if (!part) return std::unexpected(std::move(part.error()));
    auto table = read_numbering(top_level(*part, "numbering"), styles);
    if (!table) return std::unexpected(std::move(table.error()));
    numbering = std::move(*table);
  }

  auto main_part = package.read_xml_part_strict(main_path);
  if (!main_part) return std::unexpected(std::move(main_part.error()));
  const XmlElement* document = main_part->child(kWordNs, "document");
  const XmlElement* body = document ? document->child(kWordNs, "body") : nullptr;
  // Unlike a notes part without its root, which is skipped, a main part without a body fails the
  // read.
  if (!body) return std::unexpected(DocError::malformed_in(main_path, "no document body"));

  // Used by the body and then by both kinds of notes: a list instance that appears in the body and
  // again in a note goes on counting, and asset indexes stay unique over the document.
  ListCounterMap counters;
  AssetStore assets;
  DocxContext main_context{main_path, package, *main_rels, styles, numbering, counters, assets};

  static constexpr NotePart kNoteParts[] = {
      {"footnotes", "footnotes.xml", "footnotes", "footnote", "fn", NoteKind::Footnote},
      {"endnotes", "endnotes.xml", "endnotes", "endnote", "en", NoteKind::Endnote},
  };
  std::string note_paths[2];
  for (std::size_t i = 0; i < 2; ++i)
    note_paths[i] = related_part_path(*main_rels, main_path, rel_type(kNoteParts[i].role), kNoteParts[i].default_name);

  DocumentModel model;
  auto blocks = read_docx_body(*body, main_context);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  model.blocks = std::move(*blocks);

  for (std::size_t i = 0; i < 2; ++i) {
    const NotePart& spec = kNoteParts[i];
    auto part = package.read_xml_part(note_paths[i]);
    if (!part) return std::unexpected(std::move(part.error()));
    const XmlElement* root = top_level(*part, spec.root);
    if (!root) continue;
    // The notes' relationships are read with the first note that is read:
    // most parts hold only the separators (and writers still give them a
    // copy of every link of the body).
    std::optional<Relationships> note_rels;
    // Built on *note_rels, so it is declared after it and destroyed before it, and may only be
    // filled once the relationships are in place.
    std::optional<DocxContext> note_context;
    for (const XmlNode& n : root->children) {
      const XmlElement* note = n.element();
      if (!note || !note->matches(kWordNs, spec.element)) continue;
      // These types are the rules and notices drawn around notes, not notes that the text refers
      // to.
      if (const auto type = w_attr(*note, "type"))
        if (*type == "separator" || *type == "continuationSeparator" || *type == "continuationNotice") continue;
      const auto id = w_attr(*note, "id");
      // Without an id no reference could lead to the note.
      if (!id) continue;
      if (!note_context) {
        auto rels = read_relationships(package, rels_path_for(note_paths[i]));
        if (!rels) return std::unexpected(std::move(rels.error()));
        note_rels = std::move(*rels);
        note_context.emplace(note_paths[i], package, *note_rels, styles, numbering, counters, assets);
      }
      auto note_blocks = read_docx_body(*note, *note_context);
      if (!note_blocks) return std::unexpected(std::move(note_blocks.error()));
      // Footnote 2 is stored as "fn2" and endnote 2 as "en2", so equal ids in the two parts do not
      // collide.
      model.notes.push_back(Note{std::string(spec.prefix) + std::string(*id), std::move(*note_blocks), spec.kind});
    }
  }
  // Taken last, since notes may add assets too.
  model.assets = assets.take_assets();
  return model;
}

}  // namespace dovrel
