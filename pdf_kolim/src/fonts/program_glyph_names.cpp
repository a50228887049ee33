#include "fonts/program_glyph_names.h"

#include <algorithm>
#include <memory>

#include "fonts/cff_reader.h"
#include "fonts/sfnt_directory.h"
#include "pdf_kolim/fonts/font_tables.h"
#include "platform/utf8.h"

namespace pdf_kolim::fonts {
namespace {

// The names a post table gives by glyph id; empty for formats without names.
class PostNames {
 public:
  explicit PostNames(std::optional<std::string_view> post) {
    if (!post) return;
    const auto version = read_u32(*post, 0);
    if (version == 0x00010000u) {
      standard_order_ = true;
      return;
    }
    if (version != 0x00020000u) return;
    auto count = read_u16(*post, 32);
    if (!count || !fits(*post, 34, std::size_t{*count} * 2)) return;
    table_ = *post;
    count_ = *count;
    // Pascal strings after the index array, in order; a cut one ends them.
    for (std::size_t pos = 34 + std::size_t{count_} * 2; pos < post->size();) {
      const std::size_t len = static_cast<unsigned char>((*post)[pos]);
      if (!fits(*post, pos + 1, len)) break;
      strings_.push_back(post->substr(pos + 1, len));
      pos += 1 + len;
    }
  }

  // Glyph ids from here on have no name in this table.
  std::size_t named_end() const { return standard_order_ ? std::size_t{kMacGlyphNameCount} : count_; }

  std::optional<std::string_view> name(std::uint32_t gid) const {
    if (standard_order_) return gid < kMacGlyphNameCount ? mac_glyph_name(static_cast<std::uint16_t>(gid)) : std::nullopt;
    if (gid >= count_) return std::nullopt;
    const std::uint16_t index = *read_u16(table_, 34 + 2 * std::size_t{gid});
    if (index < kMacGlyphNameCount) return mac_glyph_name(index);
    if (std::size_t{index} - kMacGlyphNameCount >= strings_.size()) return std::nullopt;
    const std::string_view s = strings_[index - kMacGlyphNameCount];
    if (!platform::utf8::is_valid(s)) return std::nullopt;
    return s;
  }

 private:
  bool standard_order_ = false;
  std::string_view table_;
  std::uint32_t count_ = 0;
  std::vector<std::string_view> strings_;
};

// The charset names of a name-keyed CFF program.
class CharsetNames {
 public:
  CharsetNames() = default;
  CharsetNames(std::string_view cff, std::size_t glyphs) {
    auto top = cff::read_top_level(cff, true);
    if (!top) return;
    // A CID-keyed charset holds CIDs, not names.
    if (cff::walk_dict(top->top_dict, [](int op, const cff::Operands&) { return op == cff::kRosOp; }) ==
        cff::DictWalk::Stopped)
      return;
    strings_ = top->strings;
    const std::int32_t offset = cff::read_top_dict_offsets(top->top_dict).charset;
    if (offset == 0) {
      iso_adobe_ = true;  // SID = GID up to the last ISOAdobe string
    } else if (offset >= 3) {
      charset_ = cff::read_charset(cff, offset, glyphs);
    }
  }

  std::size_t named_end() const { return iso_adobe_ ? 229 : charset_ ? charset_->size() : 0; }

  std::optional<std::string_view> name(std::uint32_t gid) const {
    if (iso_adobe_) return gid <= 228 ? cff::sid_name(static_cast<std::uint16_t>(gid), strings_) : std::nullopt;
    if (!charset_ || gid >= charset_->size()) return std::nullopt;
    return cff::sid_name((*charset_)[gid], strings_);
  }

 private:
  std::optional<cff::Index> strings_;
  bool iso_adobe_ = false;
  std::optional<cff::Charset> charset_;
};

}  // namespace

// What a name lookup needs of the program, read once.
class ProgramGlyphNames {
 public:
  ProgramGlyphNames(std::size_t glyphs, CharsetNames charset, PostNames post)
      : glyphs_(glyphs), charset_(std::move(charset)), post_(std::move(post)) {
    // Only ids either table can name have names: a CID-keyed or stripped
    // program names none of its glyphs.
    walked_ = std::min(glyphs_, std::max(post_.named_end(), charset_.named_end()));
  }

  std::size_t glyphs() const { return glyphs_; }
  std::size_t walked() const { return walked_; }
  std::optional<std::string_view> name(std::size_t gid) const {
    if (gid >= walked_) return std::nullopt;
    auto name = post_.name(static_cast<std::uint32_t>(gid));
    if (!name) name = charset_.name(static_cast<std::uint32_t>(gid));
    if (!name || name->empty() || *name == ".notdef") return std::nullopt;
    return name;
  }

 private:
  std::size_t glyphs_;
  std::size_t walked_ = 0;
  CharsetNames charset_;
  PostNames post_;
};

std::expected<std::shared_ptr<const ProgramGlyphNames>, std::string> open_program_glyph_names(
    std::string_view program) {
  auto face = SfntFace::open(program);
  if (!face) return std::unexpected(face.error());
  std::size_t glyphs = face->num_glyphs();
  CharsetNames charset;
  if (auto cff = face->table(tag("CFF ")); cff && cff::is_cff_header(*cff)) {
    // The glyph count of a CFF face is its CharStrings count: a wrapper's
    // maxp may claim more glyphs than the program has.
    if (auto top = cff::read_top_level(*cff, false)) {
      if (auto n = cff::charstrings_count(*cff, cff::read_top_dict_offsets(top->top_dict).charstrings)) glyphs = *n;
    }
    charset = CharsetNames(*cff, glyphs);
  }
  return std::make_shared<const ProgramGlyphNames>(glyphs, std::move(charset), PostNames(face->table(tag("post"))));
}

std::optional<std::string_view> program_glyph_name(const ProgramGlyphNames& names, std::size_t gid) {
  return names.name(gid);
}

std::vector<std::optional<std::string_view>> program_glyph_name_table(const ProgramGlyphNames& names) {
  // Made at the first name: a program without names (post format 3, no
  // charset) costs no table of its glyph count.
  std::vector<std::optional<std::string_view>> table;
  for (std::size_t gid = 0; gid < names.walked(); ++gid) {
    auto name = names.name(gid);
    if (!name) continue;
    if (table.empty()) table.resize(names.glyphs());
    table[gid] = *name;
  }
  return table;
}

}  // namespace pdf_kolim::fonts
