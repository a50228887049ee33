/*
 * Answers the XHTML converter's questions about one chapter, resolving hrefs and image paths
 * against that chapter's path. It holds references to the package, asset store and chapter set, so
 * these must outlive it.
 */
#include "formats/epub/chapter_context.h"

#include "package/paths.h"
#include "shared/uri.h"

namespace dovrel::epub {

std::optional<LinkTarget> EpubChapterContext::resolve_link(std::string_view href) {
  return epub_link_target(chapter_path_, chapters_, href);
}

DocResult<std::optional<ImageSource>> EpubChapterContext::resolve_image(std::string_view src) {
  using Result = std::optional<ImageSource>;
  // An empty, unresolvable or absent image gives none, while a failed package read or a refused
  // asset is an error that ends the conversion.
  if (src.empty()) return Result();
  // Data URIs and remote pictures stay addresses.
  if (has_uri_scheme(src)) return Result(ImageSource{ImageSource::External{std::string(src)}});
  auto resolved = resolve_part_path(chapter_path_, src);
  if (!resolved) return Result();
  auto bytes = package_.read_entry(resolved->path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return Result();
  auto index = assets_.add(std::string(asset_mime_type(resolved->path)), resolved->path, (*bytes)->view());
  if (!index) return std::unexpected(std::move(index.error()));
  return Result(ImageSource{ImageSource::Asset{*index}});
}

std::string EpubChapterContext::anchor_id(std::string_view id) {
  // The bare path equals the anchor read_epub places before each chapter.
  if (id.empty()) return chapter_path_;
  return chapter_path_ + "#" + std::string(id);
}

}  // namespace dovrel::epub
