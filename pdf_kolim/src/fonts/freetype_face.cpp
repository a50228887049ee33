/*
 * Opens a font held in memory with FreeType and reads raw sfnt tables from it. Each FreeTypeFace
 * owns a library and the one face created from it. A move clears the source's handles, so the
 * destructor releases the pair once, the face before the library it belongs to.
 */
#include "fonts/freetype_face.h"

#include FT_TRUETYPE_TABLES_H

namespace pdf_kolim::fonts {

std::string_view freetype_error_text(FT_Error error_code) {
#undef FTERRORS_H_
// With these macros defined, FT_ERRORS_H expands to a switch with one returning case per error
// code. Its include guard is undefined first, or a second inclusion would expand to nothing.
#define FT_ERROR_START_LIST switch (error_code) {
#define FT_ERRORDEF(e, v, s) \
  case v:                    \
    return s;
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
  return "unknown error";
}

std::expected<FreeTypeFace, std::string> FreeTypeFace::open(std::string_view bytes, long index) {
  FT_Library library = nullptr;
  if (FT_Error e = FT_Init_FreeType(&library)) return std::unexpected(std::string(freetype_error_text(e)));
  FT_Face face = nullptr;
  const FT_Error e = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                        static_cast<FT_Long>(bytes.size()), index, &face);
  if (e) {
    // No FreeTypeFace exists yet to own the library, so the failure path has to release it here.
    FT_Done_FreeType(library);
    return std::unexpected(std::string(freetype_error_text(e)));
  }
  return FreeTypeFace(library, face);
}

FreeTypeFace::FreeTypeFace(FreeTypeFace&& other) noexcept : library_(other.library_), face_(other.face_) {
  other.library_ = nullptr;
  other.face_ = nullptr;
}

FreeTypeFace::~FreeTypeFace() {
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

std::optional<std::string> FreeTypeFace::table(std::uint32_t tag) const {
  FT_ULong length = 0;
  // A null buffer with length 0 asks only for the table's size; the second call copies the data.
  // An empty table gives an empty string, not nullopt.
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length)) return std::nullopt;
  // FreeType trims table lengths to its stream; never trust more.
  if (length > face_->stream->size) return std::nullopt;
  std::string out(length, '\0');
  if (length > 0 && FT_Load_Sfnt_Table(face_, tag, 0, reinterpret_cast<FT_Byte*>(out.data()), &length))
    return std::nullopt;
  return out;
}

}  // namespace pdf_kolim::fonts
