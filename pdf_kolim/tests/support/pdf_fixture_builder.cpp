/*
 * Builds a PDF file front to back in one string, noting for each object where it starts. object
 * and object_stream add rows to pending_, which the pending_rows calls hand out sorted by number.
 * classic_xref and xref_stream write the rows they are given and then empty pending_, so rows must
 * be fetched before a section is written, and the next section covers only later objects. The
 * offset they return goes to startxref.
 */
#include "pdf_fixture_builder.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>
#include <zlib.h>

namespace pdf_kolim::testing {

PdfFixtureBuilder::PdfFixtureBuilder(std::string_view header) : out_(header) {}

// The offset is the size of the output before anything is appended, so it counts the header: after
// the default header of 15 bytes the first object lies at 15. Writing the same number again
// replaces its pending row, so the newest copy is the one listed.
std::uint64_t PdfFixtureBuilder::object(std::uint32_t id, std::string_view body, std::uint16_t gen) {
  std::uint64_t at = out_.size();
  out_ += fmt::format("{} {} obj\n", id, gen);
  out_ += body;
  out_ += "\nendobj\n";
  record(id, XrefRow::in_use(id, at, gen));
  return at;
}

std::uint64_t PdfFixtureBuilder::stream_object(std::uint32_t id, std::string_view dict_entries, std::string_view data,
                                               std::uint16_t gen) {
  // /Length counts data alone, without the line break before endstream. dict_entries should
  // therefore carry no /Length of its own.
  std::string body = fmt::format("<< {} /Length {} >>\nstream\n", dict_entries, data.size());
  body += data;
  body += "\nendstream";
  return object(id, body, gen);
}

std::uint64_t PdfFixtureBuilder::object_stream(std::uint32_t id,
                                               const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                                               bool flate) {
  std::string header;
  std::string bodies;
  for (const auto& [num, body] : objects) {
    // Each offset counts from the first body, not from the start of the stream. Bodies of 5 bytes
    // for objects 3 and 4 give "3 0 4 6 ", as a line break follows each body, and /First is 8.
    header += fmt::format("{} {} ", num, bodies.size());
    bodies += body;
    bodies += "\n";
  }
  std::string data = header + bodies;
  std::string entries = fmt::format("/Type /ObjStm /N {} /First {}", objects.size(), header.size());
  // /First and the offsets describe the data before compression, so they are settled first.
  if (flate) {
    data = flate_compress(data);
    entries += " /Filter /FlateDecode";
  }
  std::uint64_t at = stream_object(id, entries, data);
  // The contained objects get rows naming this stream and their index in it; the stream's own
  // in-use row comes from stream_object. Such rows can go only into a cross-reference stream, as
  // classic_xref throws on them.
  for (std::size_t i = 0; i < objects.size(); ++i)
    record(objects[i].first, XrefRow::compressed(objects[i].first, id, static_cast<std::uint32_t>(i)));
  return at;
}

std::vector<XrefRow> PdfFixtureBuilder::pending_rows() const {
  std::vector<XrefRow> rows;
  for (const auto& [id, row] : pending_) rows.push_back(row);
  return rows;
}

std::vector<XrefRow> PdfFixtureBuilder::pending_rows_with_free_head() const {
  std::vector<XrefRow> rows{XrefRow::free(0)};
  for (const auto& [id, row] : pending_) rows.push_back(row);
  return rows;
}

// Gives nothing for an object inside an object stream, nor for one listed before the last section
// was written, since pending_ is emptied there.
std::optional<std::uint64_t> PdfFixtureBuilder::offset_of(std::uint32_t id) const {
  auto it = pending_.find(id);
  if (it == pending_.end() || it->second.kind != XrefRow::Kind::InUse) return std::nullopt;
  return it->second.field2;
}

std::uint64_t PdfFixtureBuilder::classic_xref(const std::vector<XrefRow>& rows, std::string_view trailer_entries,
                                              TrailerPlacement placement) {
  std::uint64_t at = out_.size();
  out_ += "xref\n";
  std::size_t i = 0;
  while (i < rows.size()) {
    // A subsection is a run of consecutive numbers in the order given: rows 0, 3, 4 become "0 1"
    // and "3 2". Rows are not sorted here.
    std::size_t j = i + 1;
    while (j < rows.size() && rows[j].id == rows[j - 1].id + 1) ++j;
    out_ += fmt::format("{} {}\n", rows[i].id, j - i);
    for (std::size_t k = i; k < j; ++k) {
      const XrefRow& r = rows[k];
      if (r.kind == XrefRow::Kind::Compressed) throw std::logic_error("classic tables cannot list compressed objects");
      // Each entry is exactly 20 bytes, with the two-byte line end, as readers find entries by
      // multiplication.
      out_ += fmt::format("{:010} {:05} {}\r\n", r.field2, r.field3, r.kind == XrefRow::Kind::InUse ? 'n' : 'f');
    }
    i = j;
  }
  out_ += placement == TrailerPlacement::SameLine ? "trailer " : "trailer\n";
  out_ += fmt::format("<< {} >>\n", trailer_entries);
  pending_.clear();
  return at;
}

std::uint64_t PdfFixtureBuilder::xref_stream(std::uint32_t id, std::vector<XrefRow> rows,
                                             std::string_view dict_entries, const XrefStreamOptions& options) {
  // The stream's own row needs this offset, so nothing may be appended to the output until the
  // object itself is written.
  std::uint64_t at = out_.size();
  if (options.include_self) {
    rows.push_back(XrefRow::in_use(id, at));
    // The own row was added at the end; sorting lets it join the run of its neighbours in /Index.
    std::sort(rows.begin(), rows.end(), [](const XrefRow& a, const XrefRow& b) { return a.id < b.id; });
  }
  std::string data;
  std::string index;
  std::size_t i = 0;
  while (i < rows.size()) {
    std::size_t j = i + 1;
    while (j < rows.size() && rows[j].id == rows[j - 1].id + 1) ++j;
    index += fmt::format("{}{} {}", index.empty() ? "" : " ", rows[i].id, j - i);
    i = j;
  }
  for (const XrefRow& r : rows) {
    std::uint64_t type = r.kind == XrefRow::Kind::Free ? 0 : r.kind == XrefRow::Kind::InUse ? 1 : 2;
    data += xref_record(options.widths, type, r.field2, r.field3);
  }
  // The override replaces the records only; /Index still follows from the rows unless it is set as
  // well.
  if (options.data_override) data = *options.data_override;
  std::string entries = fmt::format("/Type /XRef /W [{} {} {}] /Index [{}] {}", options.widths[0],
                                    options.widths[1], options.widths[2], options.index.value_or(index),
                                    dict_entries);
  if (options.flate) {
    if (options.png_up) {
      // One predictor row holds one record, 7 bytes for widths 1, 4, 2. The prediction must come
      // before compression, because a reader undoes the two in reverse.
      std::size_t columns = static_cast<std::size_t>(options.widths[0] + options.widths[1] + options.widths[2]);
      data = png_up_encode(data, columns);
      entries += fmt::format(" /DecodeParms << /Columns {} /Predictor 12 >>", columns);
    }
    data = flate_compress(data);
    entries += " /Filter /FlateDecode";
  }
  // The offset recorded in the rows is the object's own; write it there.
  std::string body = fmt::format("<< {} /Length {} >>\nstream\n", entries, data.size());
  body += data;
  body += "\nendstream";
  out_ += fmt::format("{} 0 obj\n", id);
  out_ += body;
  out_ += "\nendobj\n";
  pending_.clear();
  return at;
}

void PdfFixtureBuilder::startxref(std::uint64_t offset) { out_ += fmt::format("startxref\n{}\n%%EOF\n", offset); }

namespace {
void write_page_objects(PdfFixtureBuilder& b, bool content_in_stream) {
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // Objects 3 to 5 are then left for the caller to put into an object stream.
  if (content_in_stream) return;
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.stream_object(4, "", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  b.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
}
}  // namespace

std::string PdfFixtureBuilder::simple_classic() {
  PdfFixtureBuilder b;
  write_page_objects(b, false);
  // /Size is the highest object number plus one.
  auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 6 /Root 1 0 R");
  b.startxref(xref);
  return b.take();
}

std::string PdfFixtureBuilder::simple_xref_stream(const XrefStreamOptions& options) {
  PdfFixtureBuilder b;
  write_page_objects(b, true);
  b.object_stream(6, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>"},
                      {4, "<< /Producer (fixture) >>"},
                      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  auto rows = b.pending_rows_with_free_head();
  auto at = b.xref_stream(7, rows, "/Size 8 /Root 1 0 R", options);
  b.startxref(at);
  return b.take();
}

std::string flate_compress(std::string_view data) {
  // compressBound gives the worst case; compress then sets size to the bytes really used, and the
  // string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK)
    throw std::runtime_error("compress failed");
  out.resize(size);
  return out;
}

// Each row becomes the tag and the differences from the row above, modulo 256; the first row is
// taken against zeros. With 2 columns, 01 02 03 05 becomes 02 01 02 02 02 03. A short last row is
// filled with zeros. columns must be above zero, as the loop advances by it.
std::string png_up_encode(std::string_view data, std::size_t columns) {
  std::string out;
  std::string previous(columns, '\0');
  for (std::size_t row = 0; row < data.size(); row += columns) {
    out += '\x02';
    for (std::size_t k = 0; k < columns; ++k) {
      unsigned char cur = row + k < data.size() ? static_cast<unsigned char>(data[row + k]) : 0;
      out += static_cast<char>(static_cast<unsigned char>(cur - static_cast<unsigned char>(previous[k])));
      previous[k] = static_cast<char>(cur);
    }
  }
  return out;
}

// Widths 1, 4, 2 with values 1, 300, 0 give 01 00 00 01 2C 00 00. A width of 0 writes nothing, and
// a value too large for its field loses its high bytes.
std::string xref_record(const std::array<int, 3>& widths, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::string out;
  const std::uint64_t values[3] = {a, b, c};
  for (int f = 0; f < 3; ++f) {
    for (int k = widths[f] - 1; k >= 0; --k)
      out += static_cast<char>(k >= 8 ? 0 : (values[f] >> (8 * k)) & 0xFF);
  }
  return out;
}

}  // namespace pdf_kolim::testing
