// Cross-reference streams: a stream object whose decoded data is a packed
// table of fixed-width big-endian records. Strict: every structural fault
// fails the whole stream and the caller decides what to do.
#include <array>

#include <fmt/format.h>

#include "pdf_kolim/filters.h"
#include "pdf_kolim/lexer.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"
#include "xref/sections.h"

namespace pdf_kolim {

namespace {

// 256 KiB for the first read, and 16 MiB at most when no /Length tells how far the object goes.
constexpr std::uint64_t kFirstRead = 262'144;
constexpr std::uint64_t kUnhintedRead = 16'777'216;

std::unexpected<PdfError> invalid(std::string text) { return std::unexpected(PdfError::invalid_pdf(std::move(text))); }

// Keeps a huge /Length huge: a wrapped sum would look small and make the first read seem
// sufficient. The result is then capped by the bytes left in the file.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The bytes to hand to the object parser: a first read that covers nearly
// every stream, widened when its /Length asks for more.
std::string_view read_window(const ByteSource& source, std::uint64_t offset) {
  // An offset at or past the end gives an empty window, which leaves the parser to report the
  // failure.
  const std::uint64_t remaining = offset < source.size() ? source.size() - offset : 0;
  std::string_view first = source.read_at(offset, std::min(remaining, kFirstRead));
  if (auto length = find_raw_length(first)) {
    std::size_t p = first.find("stream");
    std::uint64_t keyword = p == std::string_view::npos ? 0 : p;
    // /Length counts only the data, so the position of the "stream" keyword is added, plus 50
    // bytes for the keyword itself and what closes the object. With /Length 300000 and the keyword
    // at 120, 300170 bytes are needed and a second, wider read follows.
    std::uint64_t needed = saturating_add(saturating_add(*length, keyword), 50);
    if (first.size() >= needed) return first;
    return source.read_at(offset, std::min(remaining, needed));
  }
  // Without a length, an "endobj" in the first read is taken as the sign that the object is
  // complete.
  if (first.find("endobj") != std::string_view::npos) return first;
  return source.read_at(offset, std::min(remaining, kUnhintedRead));
}

// A run of consecutive object numbers: /Index [0 3 10 2] becomes {0, 3} and {10, 2}, covering
// objects 0 to 2, 10 and 11.
struct Range {
  std::uint32_t start;
  std::uint32_t count;
};

}  // namespace

namespace xref_detail {

// Reads the object at `offset`, checks its dictionary, decodes the data and turns each record into
// a table entry. No partial table is returned: parse_section reacts to an error by trying the
// classic reader, and load_xref_chain by skipping an /XRefStm.
PdfResult<XrefTable> parse_xref_stream(const ByteSource& source, std::uint64_t offset, SectionCost& cost) {
  std::string_view window = read_window(source, offset);
  // Set before the first possible failure, so that the caller can charge a failed attempt as well.
  // It counts bytes read from the file, not decoded ones.
  cost.bytes = window.size();

  // Object header: number, generation, "obj".
  auto number = read_token(window);
  if (!number) return invalid(fmt::format("failed to parse xref object number: {}", number.error().display()));
  auto generation = read_token(number->rest);
  if (!generation) return invalid(fmt::format("failed to parse xref generation: {}", generation.error().display()));
  auto keyword = read_token(generation->rest);
  if (!keyword) return invalid(fmt::format("failed to parse 'obj' keyword: {}", keyword.error().display()));
  if (keyword->token.kind != TokenKind::ObjStart) return invalid("expected 'obj' keyword in xref stream");

  auto parsed = parse_pdf_object(keyword->rest);
  if (!parsed) return invalid(fmt::format("failed to parse xref stream object: {}", parsed.error().display()));
  const Stream* stream = parsed->object.as_stream();
  if (!stream) return invalid("xref stream is not a stream object");
  const Dictionary& dict = stream->dict;

  if (const Object* type = dict.get("Type")) {
    // Only a name other than XRef is refused; a missing /Type, or one that is not a name, passes.
    if (const std::string* name = type->as_name(); name && *name != "XRef")
      return invalid(fmt::format("expected /Type /XRef, got /Type /{}", *name));
  }

  const Object* w_value = dict.get("W");
  const Array* w_array = w_value ? w_value->as_array() : nullptr;
  if (!w_array) return invalid("missing /W array in xref stream");
  if (w_array->size() != 3) return invalid("invalid /W array length");
  std::array<std::uint64_t, 3> widths{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto v = (*w_array)[i].as_integer();
    // A negative width would wrap into a huge one.
    if (!v || *v < 0) return invalid(fmt::format("invalid /W[{}]", i));
    widths[i] = static_cast<std::uint64_t>(*v);
  }
  // An entry size past 64 bits is refused at the width that overflows it.
  if (widths[0] > UINT64_MAX - widths[1]) return invalid("invalid /W[1]");
  // The check above guarantees that this first sum does not wrap.
  if (widths[0] + widths[1] > UINT64_MAX - widths[2]) return invalid("invalid /W[2]");
  const std::uint64_t entry_size = widths[0] + widths[1] + widths[2];
  // A zero size would divide by zero when the reservation is worked out, and records would use up
  // no data.
  if (entry_size == 0) return invalid("xref stream entry size is 0");

  const Object* size_value = dict.get("Size");
  auto size = size_value ? size_value->as_integer() : std::nullopt;
  // Required even when /Index supplies the ranges; its value is used only without /Index.
  if (!size) return invalid("missing /Size in xref stream");

  std::vector<Range> ranges;
  if (const Object* index = dict.get("Index")) {
    const Array* index_array = index->as_array();
    if (!index_array) return invalid("invalid /Index");
    if (index_array->size() % 2 != 0) return invalid("xref stream /Index array has odd length");
    ranges.reserve(index_array->size() / 2);
    for (std::size_t i = 0; i < index_array->size(); i += 2) {
      auto start = (*index_array)[i].as_integer();
      if (!start) return invalid("invalid index start");
      auto count = (*index_array)[i + 1].as_integer();
      if (!count) return invalid("invalid index count");
      ranges.push_back({static_cast<std::uint32_t>(*start), static_cast<std::uint32_t>(*count)});
    }
  } else {
    ranges.push_back({0, static_cast<std::uint32_t>(*size)});
  }
  std::uint64_t declared = 0;
  // Summed in 64 bits, since several 32-bit counts together could wrap. The limit must hold before
  // the record loop, which runs once per declared entry.
  for (const Range& r : ranges) declared += r.count;
  if (declared > limits::kMaxXrefStreamEntries)
    return invalid(fmt::format("xref stream declares {} entries, more than the limit of {} objects", declared,
                               limits::kMaxXrefStreamEntries));

  // Decoding: only the first filter of an array is applied.
  std::optional<DecodeParams> params;
  if (const Object* dp = dict.get("DecodeParms")) params = read_xref_decode_params(*dp);
  auto raw = stream->data.span();
  // Declared outside the filter branch because `data` views it until the last record is read.
  // Without a /Filter, `data` stays on the raw bytes.
  DecodedBytes decoded_storage;
  ByteSpan data = raw;
  if (const Object* filter = dict.get("Filter")) {
    std::string name;
    if (const std::string* n = filter->as_name()) {
      name = *n;
    } else if (const Array* a = filter->as_array()) {
      const std::string* first = a->empty() ? nullptr : (*a)[0].as_name();
      if (!first) return invalid("invalid filter array");
      name = *first;
    } else {
      return invalid("invalid /Filter in xref stream");
    }
    auto decoded = apply_filter_chain(raw, {name}, params);
    if (!decoded) return std::unexpected(decoded.error());
    decoded_storage = std::move(*decoded);
    data = decoded_storage;
  }

  XrefTable table;
  {
    // One allocation for the entries the data can hold.
    const std::uint64_t held = std::min<std::uint64_t>(declared, data.size() / entry_size);
    std::uint64_t highest = 0;
    // Widened to 64 bits so that start plus count cannot wrap.
    for (const Range& r : ranges) highest = std::max<std::uint64_t>(highest, std::uint64_t{r.start} + r.count);
    table.reserve(std::min(highest, held), held);
  }
  std::uint64_t pos = 0;
  // Big-endian field of `width` bytes (only the last eight count).
  const auto field = [](const std::uint8_t* at, std::uint64_t width) {
    std::uint64_t value = 0;
    // The bytes 01 2C give 1 * 256 + 44 = 300.
    for (std::uint64_t k = 0; k < width; ++k) value = (value << 8) | at[k];
    return value;
  };
  const std::uint64_t w0 = widths[0], w1 = widths[1], w2 = widths[2];
  for (const Range& r : ranges) {
    for (std::uint32_t k = 0; k < r.count; ++k) {
      // `pos` never passes the end of the data, so the subtraction cannot wrap. Data left over
      // after the last range is ignored.
      if (data.size() - pos < entry_size) return invalid("truncated xref stream data");
      const std::uint8_t* record = data.data() + pos;
      pos += entry_size;
      // A width of 0 means the field is absent: the type then defaults to 1, an uncompressed
      // object, and the other two fields to 0.
      std::uint64_t type = w0 ? field(record, w0) : 1;
      std::uint64_t second = w1 ? field(record + w0, w1) : 0;
      std::uint64_t third = w2 ? field(record + w0 + w1, w2) : 0;
      if (type > 2) return invalid(fmt::format("invalid xref entry type: {}", type));
      const auto gen = static_cast<std::uint16_t>(third);
      // With /W [1 2 1] the record 01 01 2C 00 is an object at offset 300, generation 0, and 02 00
      // 05 03 is the object at index 3 within object stream 5. For type 0 the second field is the
      // next free object.
      XrefEntry entry = type == 0   ? xref_detail::free_entry(second, gen)
                        : type == 1 ? xref_detail::uncompressed_entry(second, gen)
                                    : xref_detail::compressed_entry(second, gen);
      table.insert(r.start + k, entry);
    }
  }
  // The stream's dictionary doubles as the trailer, so load_xref_chain finds /Prev in it just as
  // in a classic one.
  table.trailer = dict;
  return table;
}

}  // namespace xref_detail

// For callers that read a single section and have no budget to keep.
PdfResult<XrefTable> parse_xref_stream(const ByteSource& source, std::uint64_t offset) {
  xref_detail::SectionCost cost;
  return xref_detail::parse_xref_stream(source, offset, cost);
}

}  // namespace pdf_kolim
