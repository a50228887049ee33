#pragma once
// OfficeArt picture records of the Office 97 binary formats (Word's Data
// stream, PowerPoint's Pictures stream): JPEG, PNG, EMF and WMF blips.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovrel::officeart {

inline constexpr std::uint16_t kFbse = 0xF007;
inline constexpr std::uint16_t kEmfBlip = 0xF01A;
inline constexpr std::uint16_t kWmfBlip = 0xF01B;
inline constexpr std::uint16_t kJpegBlip = 0xF01D;
inline constexpr std::uint16_t kPngBlip = 0xF01E;

struct DecodedBlip {
  std::string_view bytes;  // the picture: a view of the input, or of `owned`
  std::string owned;       // the inflated picture of a compressed metafile
  std::string_view mime_type;
  std::string_view extension;

  DecodedBlip() = default;
  DecodedBlip(const DecodedBlip&) = delete;
  DecodedBlip& operator=(const DecodedBlip&) = delete;
  DecodedBlip(DecodedBlip&& other) noexcept { *this = std::move(other); }
  DecodedBlip& operator=(DecodedBlip&& other) noexcept;
};

// One blip record's body (after its 8-byte header); none for a kind we do
// not decode or a body that is cut short. Inflation stops at `cap` bytes.
std::optional<DecodedBlip> decode_blip(std::uint16_t ver_inst, std::uint16_t record_type, std::string_view body,
                                       std::uint64_t cap);

// The first picture decode_blip accepts in a run of records, searched depth
// first through containers and blip store entries (16 frames, 10,000
// records at most).
std::optional<DecodedBlip> find_officeart_picture(std::string_view records, std::uint64_t cap);

}  // namespace dovrel::officeart
