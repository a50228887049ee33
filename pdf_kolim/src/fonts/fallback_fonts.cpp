/*
 * Looks for an installed font file among fixed absolute paths and keeps its bytes for the rest of
 * the process, one list serving CJK text and the other general Unicode text. Both accessors hand
 * their list to read_first_font_file, which takes the first path that can be read in full and has
 * content. Each accessor stores the outcome in a function-local static, so the disk is searched on
 * its first call only. A search that found nothing is remembered too: a font installed later is
 * not seen by a running process.
 */
#include "pdf_kolim/fonts/fallback_fonts.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace pdf_kolim {
namespace {

constexpr std::array<std::string_view, 5> kCjkFontPaths = {
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/android/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/chromeos/ko-nanum/NanumGothic.ttf",
    "/usr/share/fonts/opentype/unifont/unifont.otf",
};

constexpr std::array<std::string_view, 10> kUnicodeFontPaths = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/Library/Fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/gnu-free/FreeSans.ttf",
    "/usr/share/fonts/chromeos/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/chromeos/croscore/Arimo-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code ec;
  // A device or pipe at a font path would block or never end.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The size was taken before the read, so a file that shrank in between gives a short count and
  // is refused instead of being returned with trailing zero bytes.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<platform::SharedBytes> read_first_font_file(std::span<const std::string_view> paths) {
  for (std::string_view path : paths) {
    auto bytes = read_whole_file(std::filesystem::path(path));
    // An empty file counts as a miss and the search moves on to the next path.
    if (bytes && !bytes->empty()) return platform::SharedBytes(std::move(*bytes));
  }
  return std::nullopt;
}

std::optional<platform::SharedBytes> cjk_fallback_font_bytes() {
  static const std::optional<platform::SharedBytes> bytes = read_first_font_file(kCjkFontPaths);
  return bytes;
}

std::optional<platform::SharedBytes> unicode_fallback_font_bytes() {
  static const std::optional<platform::SharedBytes> bytes = read_first_font_file(kUnicodeFontPaths);
  return bytes;
}

}  // namespace pdf_kolim
