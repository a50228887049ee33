#pragma once
// The table directory of an sfnt font program (TrueType, OpenType, and the
// first face of a collection), read lazily record by record so that each
// reader applies its own rules to short or damaged directories.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fonts/byte_cursor.h"

namespace pdf_kolim::fonts {

inline constexpr std::uint32_t kSfntTrueType = 0x00010000;
inline constexpr std::uint32_t kSfntOpenType = tag("OTTO");
inline constexpr std::uint32_t kSfntAppleTrueType = tag("true");
inline constexpr std::uint32_t kSfntCollection = tag("ttcf");

struct SfntTableRecord {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The header or record field that a short read hit.
enum class SfntField : std::uint8_t {
  Version,
  TableCount,
  SearchRange,
  EntrySelector,
  RangeShift,
  Tag,
  CheckSum,
  Offset,
  Length
};
// "sfnt version", "table count", ... as the cmap reader's messages name them.
std::string_view sfnt_field_name(SfntField field);

struct SfntError {
  SfntField field = SfntField::Version;
  // Set when the version was read and refused.
  std::optional<std::uint32_t> rejected_version;
};

class SfntDirectory {
 public:
  using VersionFilter = bool (*)(std::uint32_t version);
  // Reads the header at `offset`; the version is judged before the fields
  // after it are read.
  static std::expected<SfntDirectory, SfntError> read(std::string_view data, VersionFilter accept,
                                                      std::size_t offset = 0);

  std::uint32_t version() const { return version_; }
  std::uint16_t num_tables() const { return static_cast<std::uint16_t>(num_tables_); }
  std::size_t records_offset() const { return offset_ + 12; }
  std::string_view data() const { return data_; }

  // Record `index` (below num_tables()), read whole or not at all.
  std::expected<SfntTableRecord, SfntField> record(std::uint16_t index) const;
  // The first record tagged `tag` among the records before the first one
  // that cannot be read.
  std::optional<SfntTableRecord> find(std::uint32_t tag) const;
  // A record's bytes when they lie wholly inside the data.
  std::optional<std::string_view> bytes(const SfntTableRecord& record) const;

 private:
  // Directory and face are returned in std::expected. They are laid out
  // without tail padding: one standard library keeps the expected's
  // "has value" flag in that padding and overwrites it when it copies the
  // value in, so a padded value would read back as a random success or error.
  std::string_view data_;
  std::size_t offset_ = 0;
  std::uint32_t version_ = 0;
  std::uint32_t num_tables_ = 0;
};

// The three versions of a single font (no collection).
bool is_single_font_version(std::uint32_t version);

// A face opened as the font readers need one: the first face of a
// collection, with the tables every face must have (a head table of at
// least 54 bytes with units per em from 16 to 16384, hhea and maxp).
class SfntFace {
 public:
  static std::expected<SfntFace, std::string> open(std::string_view data);

  // The bytes of the first table tagged `tag`, when they lie inside the data.
  std::optional<std::string_view> table(std::uint32_t tag) const;
  std::uint16_t units_per_em() const { return static_cast<std::uint16_t>(units_per_em_); }
  // maxp numGlyphs.
  std::uint16_t num_glyphs() const { return static_cast<std::uint16_t>(num_glyphs_); }
  const SfntDirectory& directory() const { return directory_; }

 private:
  explicit SfntFace(SfntDirectory directory) : directory_(directory) {}
  SfntDirectory directory_;
  std::uint32_t units_per_em_ = 0;  // 32 bits: no tail padding (see SfntDirectory)
  std::uint32_t num_glyphs_ = 0;
};

}  // namespace pdf_kolim::fonts
