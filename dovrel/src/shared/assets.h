#pragma once
// The pictures and embedded objects one conversion keeps for its caller:
// one index per distinct name, and a cap on the bytes retained.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "package/archive.h"
#include "package/relationships.h"

namespace dovrel {

class AssetStore {
 public:
  // The index of the asset named `name`: a name seen before keeps its first
  // asset; a new one is stored (a copy of the bytes) unless the retained
  // total would pass max_asset_total_bytes. Refused bytes stay counted, so
  // once the cap is passed every later new asset is refused too.
  DocResult<std::uint64_t> add(std::string mime_type, std::string name, std::string_view bytes);

  const std::vector<Asset>& assets() const { return assets_; }
  std::vector<Asset> take_assets() { return std::move(assets_); }
  std::uint64_t retained_total() const { return retained_total_; }

 private:
  std::vector<Asset> assets_;
  std::unordered_map<std::string, std::uint64_t> by_name_;
  std::uint64_t retained_total_ = 0;
};

// The MIME type the name's last extension implies (ASCII case ignored);
// "application/octet-stream" for anything unknown. The bytes are never sniffed.
std::string_view asset_mime_type(std::string_view name);

// Follows the picture relationship `id` of `source_part`: an external
// target gives its address; an internal one stores the part under its
// resolved path (so two references to one part share an asset). None when
// the relationship or its part is missing; the cap error fails.
DocResult<std::optional<ImageSource>> load_image_asset(Package& package, const Relationships& relationships,
                                                       std::string_view source_part, std::string_view id,
                                                       AssetStore& store);

}  // namespace dovrel
