#pragma once
// A FreeType face over bytes in memory, with its own library instance so
// that faces on different threads share nothing.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace pdf_kolim::fonts {

class FreeTypeFace {
 public:
  // Face `index` of `bytes`, which must outlive the face.
  static std::expected<FreeTypeFace, std::string> open(std::string_view bytes, long index = 0);
  FreeTypeFace(FreeTypeFace&& other) noexcept;
  FreeTypeFace& operator=(FreeTypeFace&&) = delete;
  ~FreeTypeFace();

  FT_Face face() const { return face_; }
  // The raw bytes of an sfnt table; none when the face has no such table.
  std::optional<std::string> table(std::uint32_t tag) const;

 private:
  FreeTypeFace(FT_Library library, FT_Face face) : library_(library), face_(face) {}
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// FreeType's description of an error code.
std::string_view freetype_error_text(FT_Error error);

}  // namespace pdf_kolim::fonts
