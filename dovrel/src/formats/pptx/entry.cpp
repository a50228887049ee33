/*
 * Turns the bytes of a PresentationML package into a DocumentModel. read_pptx finds the
 * presentation part, lists its slides and reads the relationships of all of them before it
 * converts the first. A Reader then takes the slides in order, appending to one block list and
 * sharing the assets, the text body counter and the layout and master caches between them. Errors
 * end the whole conversion, while a slide with no usable part or shape tree is logged and skipped.
 */
#include "formats/pptx/entry.h"

#include <unordered_set>

#include <fmt/format.h>

#include "formats/pptx/context.h"
#include "package/ole.h"
#include "package/paths.h"
#include "platform/log.h"

namespace dovrel {
namespace pptx {
namespace {

constexpr std::string_view kSlideRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr std::string_view kSlideLayoutRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr std::string_view kSlideMasterRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
constexpr std::string_view kNotesSlideRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";

// The internal relationship of that type, resolved against `source`.
std::optional<std::string> related_path(const Relationships& relationships, std::string_view source,
                                        std::string_view type) {
  // A missing relationship and a target that cannot be resolved both give nullopt, so callers
  // treat them alike: no layout, no master or no notes.
  const auto target = internal_target_by_type(relationships, type);
  if (!target) return std::nullopt;
  auto resolved = resolve_part_path(source, *target);
  if (!resolved) return std::nullopt;
  return std::move(resolved->path);
}

}  // namespace

std::vector<std::string> slide_part_paths(const XmlElement& slide_list, const Relationships& relationships,
                                          std::string_view presentation_path) {
  std::vector<std::string> out;
  for (const XmlNode& node : slide_list.children) {
    const XmlElement* entry = node.element();
    if (!entry || !entry->matches(kPresentationNs, "sldId")) continue;
    // The relationship id is the namespaced attribute; a sldId also has a plain id, which is a
    // number and no key into the relationships.
    const auto id = entry->attr_ns(kRelNs, "id");
    if (!id) continue;
    const auto hit = relationships.find(*id);
    if (hit == relationships.end() || hit->second.external) continue;
    if (auto resolved = resolve_part_path(presentation_path, hit->second.target)) out.push_back(std::move(resolved->path));
  }
  return out;
}

// Names follow the position in the list, counted from 1. When a part is listed twice the later
// position overwrites the earlier one: for a, b, a the result is slide-3 for a and slide-2 for b.
// slide() and the contexts read this same map, so a part has one name throughout.
std::unordered_map<std::string, std::string> slide_anchor_names(const std::vector<std::string>& slides) {
  std::unordered_map<std::string, std::string> out;
  for (std::size_t n = 0; n < slides.size(); ++n) out[slides[n]] = fmt::format("slide-{}", n + 1);
  return out;
}

// Collects the slides that some slide points to, so that slide() writes anchors just for those.
// Each target is resolved against the slide that holds the relationship, as targets may be
// relative.
std::unordered_set<std::string> linked_slide_parts(const std::unordered_map<std::string, Relationships>& slide_rels) {
  std::unordered_set<std::string> out;
  for (const auto& [path, relationships] : slide_rels)
    for (const auto& [id, relationship] : relationships) {
      if (relationship.external || relationship.type != kSlideRel) continue;
      if (auto resolved = resolve_part_path(path, relationship.target)) out.insert(std::move(resolved->path));
    }
  return out;
}

namespace {

// State for one conversion. Contexts hold references and pointers into these members, and the load
// callback captures this, so a Reader must stay in place while a slide converts. slide_rels,
// anchors and linked must be filled before slide() is called; it looks up slide_rels with at(),
// which throws for an unknown path.
struct Reader {
  explicit Reader(Package& source) : package(source) {}

  Package& package;
  AssetStore assets;
  ListStyle default_text_style{};
  std::uint64_t text_body_counter = 0;
  std::unordered_map<std::string, std::string> anchors;
  std::unordered_set<std::string> linked;
  std::unordered_map<std::string, Relationships> slide_rels;
  std::unordered_map<std::string, LayoutEntry> layouts;
  std::unordered_map<std::string, MasterStyles> masters;
  std::vector<Block> blocks;

  // Returns the cached entry, reading the layout and its master on first use. The pointer stays
  // valid as more layouts are added, because unordered_map does not move its elements on a rehash.
  // A layout without a readable part is cached with no placeholders, and its master can still
  // apply.
  DocResult<const LayoutEntry*> layout(const std::string& path) {
    if (const auto hit = layouts.find(path); hit != layouts.end()) return &hit->second;
    LayoutEntry entry;
    auto part = package.read_xml_part(path, inherited_styles_pruning());
    if (!part) return std::unexpected(std::move(part.error()));
    if (*part)
      if (const XmlElement* tree = (*part)->find_descendant(kPresentationNs, "spTree"))
        entry.placeholders = collect_placeholders(*tree);
    auto relationships = read_relationships(package, rels_path_for(path));
    if (!relationships) return std::unexpected(std::move(relationships.error()));
    entry.master_path = related_path(*relationships, path, kSlideMasterRel);
    // Layouts may share a master, so it is loaded once per path. It is stored before the layout
    // is, so that a cached layout's master_path has its entry in masters.
    if (entry.master_path && !masters.contains(*entry.master_path)) {
      auto master = load_slide_master(package, *entry.master_path);
      if (!master) return std::unexpected(std::move(master.error()));
      masters.emplace(*entry.master_path, std::move(*master));
    }
    return &layouts.emplace(path, std::move(entry)).first->second;
  }

  DocResult<void> notes(const PptxContext& slide, const Relationships& relationships) {
    const auto path = related_path(relationships, slide.part_path, kNotesSlideRel);
    if (!path) return {};
    auto part = package.read_xml_part(*path);
    if (!part) return std::unexpected(std::move(part.error()));
    if (!*part) return {};
    auto notes_rels = read_relationships(package, rels_path_for(*path));
    if (!notes_rels) return std::unexpected(std::move(notes_rels.error()));
    // This context has no layout, no master and no load callback, so list levels in notes resolve
    // from the presentation's default style and the body's own style alone.
    PptxContext context{package,      *notes_rels,       *path,   assets, default_text_style, text_body_counter,
                        anchors,      nullptr,           nullptr};
    std::vector<Block> notes_blocks;
    for (const XmlElement& shape : (*part)->descendants_named(kPresentationNs, "sp")) {
      // These types are the date, header, footer, slide picture and slide number, not what the
      // speaker wrote.
      const auto placeholder = placeholder_of(shape);
      if (placeholder && (placeholder->type == "dt" || placeholder->type == "hdr" || placeholder->type == "ftr" ||
                          placeholder->type == "sldImg" || placeholder->type == "sldNum"))
        continue;
      if (const XmlElement* body = shape.child(kPresentationNs, "txBody"))
        pptx_text_body_to_blocks(*body, context, nullptr, notes_blocks);
    }
    if (!notes_blocks.empty()) blocks.emplace_back(Quote{std::move(notes_blocks)});
    return {};
  }

  // False when the slide was skipped.
  DocResult<bool> slide(const std::string& path) {
    auto part = package.read_xml_part(path);
    if (!part) return std::unexpected(std::move(part.error()));
    if (!*part) {
      LOG_WARN(kLogTarget, "skipping unusable slide {}", path);
      return false;
    }
    const XmlElement* root = (*part)->child(kPresentationNs, "sld");
    const XmlElement* common = root ? root->child(kPresentationNs, "cSld") : nullptr;
    const XmlElement* tree = common ? common->child(kPresentationNs, "spTree") : nullptr;
    if (!tree) {
      LOG_WARN(kLogTarget, "skipping slide {}: no shape tree", path);
      return false;
    }
    const Relationships& relationships = slide_rels.at(path);
    PptxContext context{package, relationships, path, assets, default_text_style, text_body_counter, anchors};
    if (auto layout_path = related_path(relationships, path, kSlideLayoutRel))
      context.load_inherited = [this, layout_path = std::move(*layout_path)](PptxContext& c) -> DocResult<void> {
        auto entry = layout(layout_path);
        if (!entry) return std::unexpected(std::move(entry.error()));
        c.layout_placeholders = &(*entry)->placeholders;
        if ((*entry)->master_path)
          if (const auto hit = masters.find(*(*entry)->master_path); hit != masters.end()) c.master = &hit->second;
        return {};
      };
    // The anchor goes in ahead of the shapes so that a link lands at the start of the slide.
    if (linked.contains(path))
      if (const auto hit = anchors.find(path); hit != anchors.end())
        blocks.emplace_back(Paragraph{{Inline(Anchor{hit->second})}});
    if (auto r = pptx_shapes_to_blocks(tree->children, context, blocks); !r) return std::unexpected(std::move(r.error()));
    // load_inherited_styles returns nothing, so a failed load surfaces here, before the notes are
    // read.
    if (context.inherited_error) return std::unexpected(std::move(*context.inherited_error));
    if (auto r = notes(context, relationships); !r) return std::unexpected(std::move(r.error()));
    return true;
  }
};

}  // namespace
}  // namespace pptx

DocResult<DocumentModel> read_pptx(std::string_view data) {
  using namespace pptx;
  auto opened = open_ooxml_package(data);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Package& package = *opened;

  auto package_rels = read_relationships(package, "_rels/.rels");
  if (!package_rels) return std::unexpected(std::move(package_rels.error()));
  const std::string main_path = office_document_path(*package_rels).value_or("ppt/presentation.xml");

  auto main_part = package.read_xml_part_strict(main_path);
  if (!main_part) return std::unexpected(std::move(main_part.error()));
  auto main_rels = read_relationships(package, rels_path_for(main_path));
  if (!main_rels) return std::unexpected(std::move(main_rels.error()));

  Reader reader{package};
  reader.default_text_style = parse_list_style(main_part->find_descendant(kPresentationNs, "defaultTextStyle"));

  std::vector<std::string> slides;
  if (const XmlElement* list = main_part->find_descendant(kPresentationNs, "sldIdLst"))
    slides = slide_part_paths(*list, *main_rels, main_path);
  // This also covers a list in which no entry led to a resolvable internal part.
  if (slides.empty()) return std::unexpected(DocError::malformed_in(main_path, "presentation has no slide list"));

  // All relationships are needed before the first slide converts: a late slide may link to an
  // early one, whose anchor has to be written when its own turn comes.
  for (const std::string& path : slides) {
    if (reader.slide_rels.contains(path)) continue;
    auto relationships = read_relationships(package, rels_path_for(path));
    if (!relationships) return std::unexpected(std::move(relationships.error()));
    reader.slide_rels.emplace(path, std::move(*relationships));
  }
  reader.anchors = slide_anchor_names(slides);
  reader.linked = linked_slide_parts(reader.slide_rels);

  // A part listed again adds nothing: a small package could otherwise make
  // one large slide convert without end.
  std::unordered_set<std::string_view> seen, warned;
  // Counts slides that have a shape tree, even if they add no blocks, so a deck of empty slides
  // gives an empty model and not the error below.
  std::size_t converted = 0;
  // seen and warned hold views of the strings in slides, so that vector must not change during
  // this loop.
  for (const std::string& path : slides) {
    if (!seen.insert(path).second) {
      if (warned.insert(path).second) LOG_WARN(kLogTarget, "skipping repeated slide {}", path);
      continue;
    }
    auto done = reader.slide(path);
    if (!done) return std::unexpected(std::move(done.error()));
    if (*done) ++converted;
  }
  if (converted == 0) return std::unexpected(DocError::malformed("no slide in the presentation could be read"));

  DocumentModel model;
  model.blocks = std::move(reader.blocks);
  model.assets = reader.assets.take_assets();
  return model;
}

}  // namespace dovrel
