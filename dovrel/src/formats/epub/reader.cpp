/*
 * Reads an EPUB into one document model, following the container file to the package document, and
 * its spine to the chapters. The container and package document must parse, or the whole read
 * fails; a chapter that is unusable or has no body is logged and skipped. Chapters are converted
 * in spine order into one block list, sharing an asset store and a stylesheet cache. The spine is
 * read in full first, so links can be checked against chapters that come later.
 */
#include "formats/epub/reader.h"

#include <unordered_map>
#include <vector>

#include "formats/epub/chapter_context.h"
#include "formats/epub/stylesheets.h"
#include "package/archive.h"
#include "package/paths.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "shared/html/blocks.h"
#include "shared/white_space.h"

namespace dovrel {
namespace epub {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::epub";
constexpr std::string_view kContainer = "META-INF/container.xml";

// EPUB names match on the local name alone, whatever the namespace.
template <typename F>
void for_each_element(const XmlElement& root, F&& f) {
  // The callback returns false to end the walk early.
  XmlDescendants walk(root);
  while (const XmlNode* node = walk.next())
    if (const XmlElement* element = node->element()) {
      if (!f(*element)) return;
    }
}

const XmlElement* first_named(const XmlElement& root, std::string_view name) {
  const XmlElement* found = nullptr;
  for_each_element(root, [&](const XmlElement& e) {
    if (e.local_name != name) return true;
    found = &e;
    return false;
  });
  return found;
}

// Looks at direct children only, unlike first_named, which searches all descendants.
const XmlElement* child_named(const XmlElement& parent, std::string_view name) {
  for (const XmlNode& node : parent.children)
    if (const XmlElement* e = node.element(); e && e->local_name == name) return e;
  return nullptr;
}

// Steps by code point, so white space of several bytes is dropped whole. For "  Ab c " begin stops
// at 2 and end at 6, which keeps the inner space.
std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0, end = text.size(), pos = 0;
  bool seen = false;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (!is_white_space(platform::utf8::next_code_point(text, pos))) {
      if (!seen) begin = at;
      seen = true;
      end = pos;
    }
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

struct Spine {
  std::vector<std::string> chapters;
  ChapterSet chapter_set;
  // Counts itemrefs that name a manifest item, including repeats and those whose href does not
  // resolve.
  std::size_t referenced = 0;
};

Spine read_spine(const XmlElement& opf, std::string_view opf_path) {
  // The manifest is gathered in a walk of its own, so an itemref finds its item wherever the two
  // stand. A repeated id keeps the last href.
  std::unordered_map<std::string, std::string> manifest;
  for_each_element(opf, [&](const XmlElement& e) {
    if (e.local_name == "item") {
      auto id = e.attr_local("id");
      auto href = e.attr_local("href");
      if (id && href) manifest.insert_or_assign(std::string(*id), std::string(*href));
    }
    return true;
  });
  Spine spine;
  for_each_element(opf, [&](const XmlElement& e) {
    if (e.local_name != "itemref") return true;
    auto idref = e.attr_local("idref");
    if (!idref) return true;
    auto item = manifest.find(std::string(*idref));
    if (item == manifest.end()) return true;
    ++spine.referenced;
    auto resolved = resolve_part_path(opf_path, item->second);
    if (!resolved) {
      LOG_WARN(kTarget, "skipping chapter with unresolvable href {}: {}", item->second, resolved.error().display());
      return true;
    }
    // A chapter listed twice keeps its first place: itemrefs a, b, a give chapters a, b and a
    // referenced count of 3. The insert copies the path, so it can still be moved into the list.
    if (spine.chapter_set.insert(resolved->path).second) spine.chapters.push_back(std::move(resolved->path));
    return true;
  });
  return spine;
}

}  // namespace
}  // namespace epub

DocResult<DocumentModel> read_epub(std::string_view data) {
  using namespace epub;
  auto opened = Package::open(data);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Package& package = *opened;

  std::string opf_path;
  {
    auto container = package.read_xml_part_strict(kContainer);
    if (!container) return std::unexpected(std::move(container.error()));
    const XmlElement* rootfile = first_named(*container, "rootfile");
    const auto full_path = rootfile ? rootfile->attr_local("full-path") : std::nullopt;
    if (!full_path) return std::unexpected(DocError::malformed_in(std::string(kContainer), "no rootfile entry"));
    // Copied out because the parsed container is gone at the end of this block.
    opf_path = std::string(*full_path);
  }

  DocumentModel model;
  Spine spine;
  {
    auto opf = package.read_xml_part_strict(opf_path);
    if (!opf) return std::unexpected(std::move(opf.error()));
    if (const XmlElement* title = first_named(*opf, "title")) {
      // A title of nothing but white space adds no heading.
      std::string text = trim_white_space(title->text_content());
      if (!text.empty()) model.blocks.emplace_back(Heading{{Inline{Text{std::move(text)}}}, std::nullopt, 1});
    }
    spine = read_spine(*opf, opf_path);
  }

  AssetStore assets;
  StylesheetCache stylesheets;
  std::size_t converted = 0;
  for (const std::string& path : spine.chapters) {
    // An error here ends the whole read, whereas an empty result only drops this chapter.
    auto part = package.read_xml_part(path);
    if (!part) return std::unexpected(std::move(part.error()));
    if (!*part) {
      LOG_WARN(kTarget, "skipping unusable chapter {}", path);
      continue;
    }
    const XmlElement* html_root = child_named(**part, "html");
    const XmlElement* body = html_root ? child_named(*html_root, "body") : nullptr;
    if (!body) {
      LOG_WARN(kTarget, "skipping chapter {}: no body element", path);
      continue;
    }
    // Rules start afresh for each chapter, so one chapter's styles do not reach the next; only the
    // cache is shared.
    html::RuleSet rules;
    if (auto collected = collect_chapter_rules(**part, path, package, stylesheets, rules); !collected)
      return std::unexpected(std::move(collected.error()));
    if (rules.dropped() > 0) LOG_WARN(kTarget, "ignoring stylesheet rules beyond {}", html::RuleSet::kMaxRules);
    // Goes in ahead of the chapter's own blocks, so a link to the chapter as a whole lands at its
    // start.
    model.blocks.emplace_back(Paragraph{{Inline{Anchor{path}}}});
    EpubChapterContext context(path, package, assets, spine.chapter_set);
    auto blocks = html::html_to_blocks(*body, rules, context);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    model.blocks.insert(model.blocks.end(), std::make_move_iterator(blocks->begin()),
                        std::make_move_iterator(blocks->end()));
    ++converted;
  }
  // A spine with no usable itemref still gives a model, perhaps holding just the title. It is an
  // error only when chapters were referenced and not one could be converted.
  if (spine.referenced > 0 && converted == 0)
    return std::unexpected(DocError::malformed("no chapter in the book could be read"));
  // Taken after the last chapter, since each conversion may still add images.
  model.assets = assets.take_assets();
  return model;
}

}  // namespace dovrel
