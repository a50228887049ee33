#pragma once
// The Adobe CJK character collection of a well-known CJK font name, with
// its subset tag and a predefined CMap suffix ignored.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pdf_kolim {

// Values are the font record's `cjk_collection` codes (255 stands for none).
enum class CjkCollection : std::uint8_t { Japan1 = 0, GB1 = 1, CNS1 = 2, Korea1 = 3 };
inline constexpr std::uint8_t kNoCjkCollection = 255;

// The predefined CMap names stripped from the end of a font name.
std::span<const std::string_view> predefined_cmap_names();

std::optional<CjkCollection> cjk_collection_from_name(std::string_view base_font);

}  // namespace pdf_kolim
