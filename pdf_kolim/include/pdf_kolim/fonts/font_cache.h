#pragma once
// Loaded font records shared by fingerprint: per document (by object
// reference and by fingerprint) and across the process (first in, first
// out, bounded in records and in embedded program bytes).
#include <cstdint>
#include <deque>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

// Whether a font object may live in the process-wide cache: not an empty
// dictionary, not Type 3, with a /BaseFont name that is not subset-tagged.
bool font_is_process_cacheable(const Object& font);

// The process-wide cache, keyed by the SHA-256 of the resolved font graph
// (font_graph_digest): a 64-bit fingerprint that hashes references without
// following them could hand one document's font to another. Lookups do not
// refresh an entry; inserting a present key replaces its record in place.
class ProcessFontCache {
 public:
  ProcessFontCache(std::size_t max_entries, std::uint64_t max_program_bytes)
      : max_entries_(max_entries), max_program_bytes_(max_program_bytes) {}
  SharedFontInfo find(const std::string& key) const;
  void insert(const std::string& key, SharedFontInfo font);
  std::size_t size() const;
  void clear();
  std::uint64_t program_bytes() const;

 private:
  struct Entry {
    SharedFontInfo font;
    std::uint64_t program_bytes = 0;
  };
  std::size_t max_entries_;
  std::uint64_t max_program_bytes_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;  // first inserted first
  std::uint64_t program_bytes_ = 0;
};

ProcessFontCache& process_font_cache();

// Whether the document already holds the built font of reference `ref`.
bool document_font_cached(PdfDocument& doc, ObjectRef ref);

// The record of one /Font entry: a direct dictionary is built afresh; a
// reference goes through the document's maps, the process-wide cache and
// only then the loader. A reference that fails to load is an error; a
// font that fails to build is logged and gives none.
PdfResult<std::optional<SharedFontInfo>> load_font_entry(PdfDocument& doc, std::string_view resource_name,
                                                          const Object& value);

// The fonts of a /Resources value (a dictionary or a reference to one), by
// resource name in ascending byte order.
PdfResult<std::vector<std::pair<std::string, SharedFontInfo>>> load_resource_fonts(PdfDocument& doc,
                                                                                   const Object& resources);

}  // namespace pdf_kolim
