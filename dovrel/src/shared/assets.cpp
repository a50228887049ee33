/*
 * Resolves picture relationships and stores the parts they lead to. The id is looked up first: an
 * external target is answered without touching the package, while an internal one is resolved to a
 * part whose path supplies both the asset's name and its MIME type. Because the store is keyed by
 * that name, only names not seen before add to the retained total.
 */
#include "shared/assets.h"

#include "platform/ascii.h"

namespace dovrel {

DocResult<std::uint64_t> AssetStore::add(std::string mime_type, std::string name, std::string_view bytes) {
  // Checked before any counting, so a repeated name costs nothing towards the cap; its new bytes
  // and MIME type are ignored.
  if (auto known = by_name_.find(name); known != by_name_.end()) return known->second;
  retained_total_ += bytes.size();
  if (retained_total_ > limits::kMaxAssetTotalBytes.value)
    return std::unexpected(
        DocError::resource_limit(limits::kMaxAssetTotalBytes, "embedded assets exceed the retained-bytes cap"));
  const std::uint64_t index = assets_.size();
  // The map gets its own copy of the name before the next line moves it away. The index is the
  // size before the push, so it equals the asset's position in assets_.
  by_name_.emplace(name, index);
  assets_.push_back(Asset{std::move(name), std::move(mime_type), std::string(bytes), index});
  return index;
}

std::string_view asset_mime_type(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // For "media/photo.JPG" this is "jpg", which gives image/jpeg.
  const std::string extension = platform::ascii::lowered(name.substr(dot + 1));
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"svg", "image/svg+xml"},
      {"emf", "image/emf"}, {"wmf", "image/wmf"},  {"webp", "image/webp"},
  };
  for (const auto& [ext, type] : kTypes)
    if (extension == ext) return type;
  return "application/octet-stream";
}

DocResult<std::optional<ImageSource>> load_image_asset(Package& package, const Relationships& relationships,
                                                       std::string_view source_part, std::string_view id,
                                                       AssetStore& store) {
  const auto found = relationships.find(id);
  if (found == relationships.end()) return std::nullopt;
  if (found->second.external) {
    if (found->second.target.empty()) return std::nullopt;
    return ImageSource{ImageSource::External{found->second.target}};
  }
  auto part = related_part(package, relationships, source_part, id);
  if (!part) return std::unexpected(std::move(part.error()));
  if (!*part) return std::nullopt;
  // Taken while the path is still intact, since the call below moves it. The view refers to a
  // string literal, so it outlives the path.
  const std::string_view mime = asset_mime_type((*part)->path);
  auto index = store.add(std::string(mime), std::move((*part)->path), (*part)->bytes.view());
  if (!index) return std::unexpected(std::move(index.error()));
  return ImageSource{ImageSource::Asset{*index}};
}

}  // namespace dovrel
