#pragma once
// A ZIP package (DOCX, XLSX, XLSB, PPTX, ODF, EPUB) read under the limits
// that bound what a hostile archive can make us inflate, with a cache so
// each entry is inflated at most once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/xml.h"
#include "platform/shared_bytes.h"
#include "platform/zip/zip_reader.h"

namespace dovrel {

class Package {
 public:
  // Reads `bytes` in place; they must outlive the package. Fails with
  // Malformed for what libzip refuses and with max_entry_count.
  static DocResult<Package> open(std::string_view bytes);

  // The entry's inflated bytes under max_entry_bytes and max_total_bytes;
  // none when the archive has no such entry. Leading "/" are ignored.
  DocResult<std::optional<platform::SharedBytes>> read_entry_capped(std::string_view name);
  // As read_entry_capped, but damage (anything but a limit) is logged and
  // read as absence: for parts a reader can do without.
  DocResult<std::optional<platform::SharedBytes>> read_entry(std::string_view name);
  // read_entry, then the XML parse; a part that does not parse (short of a
  // limit) is logged and read as absent.
  DocResult<std::optional<XmlElement>> read_xml_part(std::string_view name);
  // read_xml_part for a reader that looks up only some names: the tree may
  // lack what `pruning` leaves out (see parse_xml_pruned).
  DocResult<std::optional<XmlElement>> read_xml_part(std::string_view name, const XmlPruning& pruning);
  // For the main parts: an absent entry is MissingPart with the name as
  // given; read and parse errors pass through.
  DocResult<XmlElement> read_xml_part_strict(std::string_view name);
  // Whether the directory lists exactly that name; nothing is inflated.
  bool has_entry(std::string_view name);

  std::uint64_t entry_count() const { return archive_.entry_count(); }
  // The entry names in directory order (repeated names repeated).
  std::vector<std::string> entry_names();
  std::uint64_t inflated_total() const { return inflated_total_; }

 private:
  explicit Package(platform::zip::ZipReader archive) : archive_(std::move(archive)) {}
  platform::zip::ZipReader archive_;
  // By entry index, sized on the first read: a look-up builds no key.
  std::vector<std::optional<platform::SharedBytes>> cache_;
  std::uint64_t inflated_total_ = 0;
};

}  // namespace dovrel
