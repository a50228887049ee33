#pragma once
// Writes small PDF files for tests: objects, streams, object streams, classic
// cross-reference tables, cross-reference streams (optionally Flate with the
// PNG Up predictor), incremental updates and hybrid files. Offsets are
// recorded as objects are written, so tables come out right by default and
// can be bent on purpose to make damaged files.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf_kolim::testing {

// One row of a cross-reference section.
struct XrefRow {
  enum class Kind : std::uint8_t { Free, InUse, Compressed };
  std::uint32_t id = 0;
  Kind kind = Kind::InUse;
  // InUse: byte offset. Compressed: object stream number. Free: next free.
  std::uint64_t field2 = 0;
  // InUse and Free: generation. Compressed: index in the object stream.
  std::uint32_t field3 = 0;

  static XrefRow free(std::uint32_t id, std::uint64_t next = 0, std::uint32_t gen = 65535) {
    return {id, Kind::Free, next, gen};
  }
  static XrefRow in_use(std::uint32_t id, std::uint64_t offset, std::uint32_t gen = 0) {
    return {id, Kind::InUse, offset, gen};
  }
  static XrefRow compressed(std::uint32_t id, std::uint32_t stream, std::uint32_t index) {
    return {id, Kind::Compressed, stream, index};
  }
};

enum class TrailerPlacement : std::uint8_t {
  NextLine,  // "trailer\n<< ... >>"
  SameLine,  // "trailer << ... >>"
};

struct XrefStreamOptions {
  std::array<int, 3> widths{1, 4, 2};
  // Compress with Flate; with `png_up` also apply the PNG Up predictor
  // (/DecodeParms << /Columns sum(W) /Predictor 12 >>).
  bool flate = false;
  bool png_up = false;
  // Written as /Index when set; otherwise derived from the rows.
  std::optional<std::string> index;
  // List the cross-reference stream object itself in its own rows.
  bool include_self = true;
  // Raw record bytes to write instead of the encoded rows.
  std::optional<std::string> data_override;
};

class PdfFixtureBuilder {
 public:
  explicit PdfFixtureBuilder(std::string_view header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");

  const std::string& bytes() const { return out_; }
  std::string take() { return std::move(out_); }
  std::uint64_t size() const { return out_.size(); }

  // Appends text as it stands (junk, comments, a damaged section).
  void raw(std::string_view text) { out_ += text; }

  // "id gen obj\n<body>\nendobj\n"; returns its offset.
  std::uint64_t object(std::uint32_t id, std::string_view body, std::uint16_t gen = 0);
  // A stream object; /Length is written. `dict_entries` go inside << >>.
  std::uint64_t stream_object(std::uint32_t id, std::string_view dict_entries, std::string_view data,
                              std::uint16_t gen = 0);
  // An object stream holding (id, body) pairs at indexes 0, 1, ...
  std::uint64_t object_stream(std::uint32_t id, const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                              bool flate = false);

  // Rows of everything written since the last section, by object number.
  std::vector<XrefRow> pending_rows() const;
  // The same with the free head of the free list (object 0) in front.
  std::vector<XrefRow> pending_rows_with_free_head() const;
  std::optional<std::uint64_t> offset_of(std::uint32_t id) const;

  // A classic section: "xref", subsections of consecutive numbers, the
  // trailer holding `trailer_entries`. Returns the offset of "xref".
  std::uint64_t classic_xref(const std::vector<XrefRow>& rows, std::string_view trailer_entries,
                             TrailerPlacement placement = TrailerPlacement::NextLine);
  // A cross-reference stream object `id` over the rows; `dict_entries` are
  // added to its dictionary (/Size, /Root, /Prev ...). Returns its offset.
  std::uint64_t xref_stream(std::uint32_t id, std::vector<XrefRow> rows, std::string_view dict_entries,
                            const XrefStreamOptions& options = {});
  // "startxref\n<offset>\n%%EOF\n".
  void startxref(std::uint64_t offset);

  // A classic file, version 1.7, objects 1-5 (catalog, pages, page, content,
  // font) and six table entries with the free head; /Root 1 0 R.
  static std::string simple_classic();
  // Version 1.7; objects 1 and 2 plain, 3-5 compressed in object stream 6,
  // cross-reference stream 7 with /W [1 4 2]; /Root 1 0 R.
  static std::string simple_xref_stream(const XrefStreamOptions& options = {});

 private:
  void record(std::uint32_t id, XrefRow row) { pending_[id] = row; }
  std::string out_;
  std::map<std::uint32_t, XrefRow> pending_;
};

// Helpers for building stream data.
std::string flate_compress(std::string_view data);
// PNG Up predictor rows (tag 2) of `columns` bytes each.
std::string png_up_encode(std::string_view data, std::size_t columns);
// Big-endian record of three fields with the given widths.
std::string xref_record(const std::array<int, 3>& widths, std::uint64_t a, std::uint64_t b, std::uint64_t c);

}  // namespace pdf_kolim::testing
