/*
 * Reads the table directory of an sfnt font and opens a face on top of it. SfntDirectory::read
 * takes only the header; records are read from the data on demand, and find walks them in order.
 * SfntFace::open locates the first face, reads its directory and checks the required tables, after
 * which table() serves lookups. Results are views into the caller's bytes, which must outlive the
 * directory and the face.
 */
#include "fonts/sfnt_directory.h"

namespace pdf_kolim::fonts {

std::string_view sfnt_field_name(SfntField field) {
  switch (field) {
    case SfntField::Version: return "sfnt version";
    case SfntField::TableCount: return "table count";
    case SfntField::SearchRange: return "search range";
    case SfntField::EntrySelector: return "entry selector";
    case SfntField::RangeShift: return "range shift";
    case SfntField::Tag: return "table tag";
    case SfntField::CheckSum: return "table checksum";
    case SfntField::Offset: return "table offset";
    case SfntField::Length: return "table length";
  }
  return "field";
}

// An error without rejected_version means the data ended at the named field; one with it means the
// filter refused a version that was read. SfntFace::open picks its message by this difference. The
// header takes 12 bytes, which is where records_offset() gets its distance.
std::expected<SfntDirectory, SfntError> SfntDirectory::read(std::string_view data, VersionFilter accept,
                                                           std::size_t offset) {
  ByteCursor cur(data, offset);
  SfntDirectory dir;
  dir.data_ = data;
  dir.offset_ = offset;
  auto version = cur.u32();
  if (!version) return std::unexpected(SfntError{SfntField::Version, std::nullopt});
  if (!accept(*version)) return std::unexpected(SfntError{SfntField::Version, *version});
  dir.version_ = *version;
  auto count = cur.u16();
  if (!count) return std::unexpected(SfntError{SfntField::TableCount, std::nullopt});
  dir.num_tables_ = *count;
  // searchRange, entrySelector and rangeShift are read for their errors only.
  for (SfntField f : {SfntField::SearchRange, SfntField::EntrySelector, SfntField::RangeShift}) {
    if (!cur.u16()) return std::unexpected(SfntError{f, std::nullopt});
  }
  return dir;
}

// Reads the four fields in file order, so the error names the first one that is cut: with 10 bytes
// left, tag and checksum read and the result is Offset.
std::expected<SfntTableRecord, SfntField> SfntDirectory::record(std::uint16_t index) const {
  ByteCursor cur(data_, records_offset() + std::size_t{index} * 16);
  SfntTableRecord r;
  auto t = cur.u32();
  if (!t) return std::unexpected(SfntField::Tag);
  auto c = cur.u32();
  if (!c) return std::unexpected(SfntField::CheckSum);
  auto o = cur.u32();
  if (!o) return std::unexpected(SfntField::Offset);
  auto l = cur.u32();
  if (!l) return std::unexpected(SfntField::Length);
  r.tag = *t;
  r.checksum = *c;
  r.offset = *o;
  r.length = *l;
  return r;
}

std::optional<SfntTableRecord> SfntDirectory::find(std::uint32_t wanted) const {
  for (std::uint16_t i = 0; i < num_tables_; ++i) {
    // A record reads whole exactly when its 16 bytes are there, so the
    // records passed over need only their tags.
    const std::size_t at = records_offset() + std::size_t{i} * 16;
    // Has to come before read_u32 is dereferenced. Later records lie further on, so once one does
    // not fit the search can end.
    if (!fits(data_, at, 16)) return std::nullopt;
    if (*read_u32(data_, at) != wanted) continue;
    auto r = record(i);
    if (!r) return std::nullopt;
    return *r;
  }
  return std::nullopt;
}

// Offsets count from the start of the data, not from offset_, so tables of a face inside a
// collection resolve the same way.
std::optional<std::string_view> SfntDirectory::bytes(const SfntTableRecord& record) const {
  if (!fits(data_, record.offset, record.length)) return std::nullopt;
  return data_.substr(record.offset, record.length);
}

bool is_single_font_version(std::uint32_t version) {
  return version == kSfntTrueType || version == kSfntOpenType || version == kSfntAppleTrueType;
}

std::expected<SfntFace, std::string> SfntFace::open(std::string_view data) {
  std::size_t offset = 0;
  // Data shorter than four bytes compares unequal here and is reported by the directory read
  // below. In a collection header the font count is at byte 8 and the first face's offset at byte
  // 12.
  if (read_u32(data, 0) == kSfntCollection) {
    auto fonts = read_u32(data, 8);
    auto first = read_u32(data, 12);
    if (!fonts || *fonts == 0 || !first) return std::unexpected("malformed font collection header");
    offset = *first;
  }
  // The filter does not accept the collection tag, so a collection whose first face is again a
  // collection ends as "unknown font format".
  auto dir = SfntDirectory::read(data, is_single_font_version, offset);
  if (!dir) {
    if (dir.error().rejected_version) return std::unexpected("unknown font format");
    return std::unexpected("font data too short");
  }
  // Stricter than find, which tolerates a cut directory: 10 tables need all 160 record bytes, or
  // the face is refused.
  if (!fits(data, dir->records_offset(), std::uint64_t{dir->num_tables()} * 16))
    return std::unexpected("truncated table directory");
  SfntFace face(*dir);
  auto head = face.table(tag("head"));
  if (!head) return std::unexpected("no head table");
  // This length check is what makes the dereferenced read at byte 18 below valid.
  if (head->size() < 54) return std::unexpected("malformed head table");
  face.units_per_em_ = *read_u16(*head, 18);
  if (face.units_per_em_ < 16 || face.units_per_em_ > 16384) return std::unexpected("invalid units per em");
  auto hhea = face.table(tag("hhea"));
  if (!hhea) return std::unexpected("no hhea table");
  if (hhea->size() < 36) return std::unexpected("malformed hhea table");
  auto maxp = face.table(tag("maxp"));
  if (!maxp) return std::unexpected("no maxp table");
  // Six bytes of maxp are enough, and a glyph count of zero is accepted.
  auto glyphs = read_u16(*maxp, 4);
  if (!glyphs) return std::unexpected("malformed maxp table");
  face.num_glyphs_ = *glyphs;
  return face;
}

std::optional<std::string_view> SfntFace::table(std::uint32_t wanted) const {
  auto r = directory_.find(wanted);
  if (!r) return std::nullopt;
  return directory_.bytes(*r);
}

}  // namespace pdf_kolim::fonts
