// CCITT fax decoding: Group 3 (K >= 0) and Group 4 (K < 0) into packed
// one-bit rows. Damage after the first row keeps the rows decoded so far.
#include <array>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "filters/ccitt_tables.h"
#include "filters/decode_core.h"
#include "pdf_kolim/ccitt.h"

namespace pdf_kolim {
namespace {

using filters::ByteView;
using filters::Bytes;
using filters::ccitt::RunCode;

constexpr unsigned kLookupBits = 13;  // the longest run code

// Lookup by the next 13 bits: (code length << 16) | run, 0 when no code.
struct RunLookup {
  std::array<std::uint32_t, 1u << kLookupBits> entry{};

  template <std::size_t N>
  explicit RunLookup(const RunCode (&codes)[N]) {
    for (const RunCode& c : codes) {
      unsigned len = static_cast<unsigned>(std::strlen(c.bits));
      unsigned value = 0;
      for (unsigned i = 0; i < len; ++i) value = (value << 1) | (c.bits[i] == '1' ? 1u : 0u);
      unsigned spare = kLookupBits - len;
      for (unsigned s = 0; s < (1u << spare); ++s) entry[(value << spare) | s] = (len << 16) | c.run;
    }
  }
};

const RunLookup& white_lookup() {
  static const RunLookup table(filters::ccitt::kWhiteCodes);
  return table;
}
const RunLookup& black_lookup() {
  static const RunLookup table(filters::ccitt::kBlackCodes);
  return table;
}

class BitReader {
 public:
  explicit BitReader(ByteView data) : data_(data), total_(static_cast<std::uint64_t>(data.size()) * 8) {}

  // The next n bits (n <= 24), zeros past the end.
  std::uint32_t peek(unsigned n) const {
    std::uint64_t byte = pos_ >> 3;
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
      w = (w << 8) | (byte + i < data_.size() ? data_[byte + i] : 0u);
    }
    w <<= (pos_ & 7);
    return w >> (32 - n);
  }
  unsigned bit_at(std::uint64_t p) const { return (data_[p >> 3] >> (7 - (p & 7))) & 1u; }
  void skip(std::uint64_t n) { pos_ += n; }
  std::uint64_t left() const { return pos_ < total_ ? total_ - pos_ : 0; }
  bool at_end() const { return pos_ >= total_; }
  std::uint64_t pos() const { return pos_; }
  void seek(std::uint64_t p) { pos_ = p; }
  std::uint64_t total() const { return total_; }

 private:
  ByteView data_;
  std::uint64_t total_;
  std::uint64_t pos_ = 0;
};

enum class RunStatus { Ok, NoMatch, Overflow };

// One run: make-up codes of the colour, then one terminating code.
RunStatus read_run(BitReader& in, unsigned colour, std::uint32_t& run) {
  const RunLookup& table = colour == 0 ? white_lookup() : black_lookup();
  run = 0;
  for (;;) {
    std::uint32_t e = table.entry[in.peek(kLookupBits)];
    unsigned len = e >> 16;
    if (len == 0 || len > in.left()) return RunStatus::NoMatch;
    in.skip(len);
    std::uint32_t part = e & 0xFFFF;
    run += part;
    if (run > 0xFFFF) return RunStatus::Overflow;
    if (part < 64) return RunStatus::Ok;
  }
}

enum class Mode { Pass, Horizontal, Vertical, Eol, Undecodable };

Mode read_mode(BitReader& in, int& delta) {
  const std::uint32_t v = in.peek(12);
  unsigned len = 0;
  Mode mode = Mode::Undecodable;
  delta = 0;
  if ((v >> 11) == 1) {
    mode = Mode::Vertical, len = 1;
  } else if ((v >> 9) == 1) {
    mode = Mode::Horizontal, len = 3;
  } else if ((v >> 9) == 2 || (v >> 9) == 3) {
    mode = Mode::Vertical, len = 3, delta = (v >> 9) == 2 ? -1 : 1;
  } else if ((v >> 8) == 1) {
    mode = Mode::Pass, len = 4;
  } else if ((v >> 6) == 2 || (v >> 6) == 3) {
    mode = Mode::Vertical, len = 6, delta = (v >> 6) == 2 ? -2 : 2;
  } else if ((v >> 5) == 2 || (v >> 5) == 3) {
    mode = Mode::Vertical, len = 7, delta = (v >> 5) == 2 ? -3 : 3;
  } else if (v == 1) {
    mode = Mode::Eol, len = 12;
  } else {
    return Mode::Undecodable;  // the extension code or nothing
  }
  if (len > in.left()) return Mode::Undecodable;
  in.skip(len);
  return mode;
}

enum class RowResult { Complete, EndOfData, Undecodable, NoRoom };

// A change list with room for `width` entries; it never grows past that.
struct Changes {
  std::vector<std::uint16_t> items;
  std::size_t room = 0;
  bool push(std::int64_t position) {
    if (items.size() >= room) return false;
    items.push_back(static_cast<std::uint16_t>(position));
    return true;
  }
};

RowResult decode_2d_row(BitReader& in, const std::vector<std::uint16_t>& ref, std::int64_t width, Changes& cur) {
  cur.items.clear();
  std::int64_t a0 = 0;
  bool start = true;  // a0 still stands before the first pixel
  unsigned colour = 0;
  std::size_t bi = 0;
  const std::size_t n = ref.size();
  for (;;) {
    // b1: first reference change right of a0 whose colour (black at even
    // indices) is the opposite of a0's.
    const std::int64_t threshold = start ? -1 : a0;
    while (bi > 0 && ref[bi - 1] > threshold) --bi;
    while (bi < n && (ref[bi] <= threshold || (bi & 1u) != colour)) ++bi;
    const bool has_b1 = bi < n;
    const bool has_b2 = bi + 1 < n;
    int delta = 0;
    switch (read_mode(in, delta)) {
      case Mode::Eol:
        return RowResult::EndOfData;
      case Mode::Undecodable:
        return RowResult::Undecodable;
      case Mode::Pass:
        if (!has_b1) {
          if (!(start && colour == 0)) return RowResult::Undecodable;
        } else if (has_b2) {
          a0 = ref[bi + 1];
          start = false;
        }
        break;
      case Mode::Horizontal: {
        std::uint32_t r1 = 0, r2 = 0;
        if (read_run(in, colour, r1) != RunStatus::Ok) return RowResult::Undecodable;
        if (read_run(in, colour ^ 1u, r2) != RunStatus::Ok) return RowResult::Undecodable;
        const std::int64_t a1 = a0 + r1;
        const std::int64_t a2 = a1 + r2;
        if (a2 > 0xFFFF) return RowResult::Undecodable;
        if (a1 < width && !cur.push(a1)) return RowResult::NoRoom;
        if (a2 < width && !cur.push(a2)) return RowResult::NoRoom;
        a0 = a2;
        start = false;
        break;
      }
      case Mode::Vertical: {
        const std::int64_t b1 = has_b1 ? ref[bi] : width;
        const std::int64_t a1 = b1 + delta;
        if (a1 < 0 || a1 > width) return RowResult::Complete;
        if (a1 < width && !cur.push(a1)) return RowResult::NoRoom;
        a0 = a1;
        colour ^= 1u;
        start = false;
        break;
      }
    }
    if (a0 >= width) return RowResult::Complete;
  }
}

void set_black(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
  while (from < to && (from & 7) != 0) {
    row[from >> 3] |= static_cast<std::uint8_t>(0x80u >> (from & 7));
    ++from;
  }
  if (to - from >= 8) {
    std::uint32_t whole = (to - from) / 8;
    std::memset(row + (from >> 3), 0xFF, whole);
    from += whole * 8;
  }
  while (from < to) {
    row[from >> 3] |= static_cast<std::uint8_t>(0x80u >> (from & 7));
    ++from;
  }
}

// Packs into `row` (ceil(width / 8) zero bytes).
void pack_row(std::span<const std::uint16_t> changes, std::uint32_t width, std::uint8_t* row) {
  for (std::size_t i = 0; i < changes.size(); i += 2) {
    std::uint32_t from = changes[i];
    if (from >= width) continue;
    std::uint32_t to = i + 1 < changes.size() ? std::min<std::uint32_t>(changes[i + 1], width) : width;
    if (to > from) set_black(row, from, to);
  }
}

PdfError decode_error(std::string text) { return PdfError::decode(std::move(text)); }

class Decoder {
 public:
  Decoder(ByteView data, const CcittParams& params, std::uint32_t width, std::uint64_t cap)
      : in_(data), params_(params), width_(width), row_bytes_((width + 7) / 8), cap_(cap),
        align_(params.encoded_byte_align) {}

  PdfResult<CcittDecodeResult> run() {
    try {
      ref_.reserve(width_);
      cur_.items.reserve(width_);
    } catch (const std::bad_alloc&) {
      return std::unexpected(decode_error(fmt::format("Unable to allocate {} CCITT row transitions", width_)));
    }
    cur_.room = width_;
    if (params_.rows) {
      const std::uint64_t total = static_cast<std::uint64_t>(row_bytes_) * *params_.rows;
      if (total >= cap_) return std::unexpected(limit_error());
      try {
        out_.reserve(static_cast<std::size_t>(total));
      } catch (const std::bad_alloc&) {
        return std::unexpected(
            decode_error(fmt::format("Unable to allocate {} bytes for CCITT packed output", total)));
      }
    }
    const bool group4 = params_.k < 0;
    auto stopped = group4 ? decode_group4() : decode_group3();
    if (!stopped) return std::unexpected(std::move(stopped.error()));
    return finish(group4);
  }

 private:
  PdfError limit_error() const { return decode_error(filters::output_limit_message("CCITTFaxDecode", cap_)); }

  bool more_rows(std::uint64_t r) const { return !params_.rows || r < *params_.rows; }

  void byte_align() {
    if (!align_) return;
    const std::uint64_t pos = in_.pos();
    const std::uint64_t n = (8 - (pos & 7)) & 7;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (pos + i >= in_.total()) break;
      if (in_.bit_at(pos + i) != 0) {
        in_.seek(pos + i);
        align_ = false;
        return;
      }
    }
    in_.seek(std::min(pos + n, in_.total()));
  }

  PdfResult<void> append_row() {
    if (!filters::CappedOutput(out_, cap_).fits(row_bytes_)) return std::unexpected(limit_error());
    const std::size_t start = out_.size();
    try {
      out_.resize(start + row_bytes_);
    } catch (const std::bad_alloc&) {
      return std::unexpected(decode_error(fmt::format("Unable to grow CCITT output by {} bytes", row_bytes_)));
    }
    pack_row(cur_.items, width_, out_.data() + start);
    ++rows_;
    std::swap(ref_, cur_.items);
    cur_.items.clear();
    return {};
  }

  // Stopped by running out of data.
  void stop_at_end() { partial_ = params_.rows.has_value(); }

  PdfResult<void> decode_group4() {
    for (std::uint64_t r = 0; more_rows(r); ++r) {
      if (r > 0) byte_align();
      if (in_.at_end()) {
        stop_at_end();
        return {};
      }
      switch (decode_2d_row(in_, ref_, width_, cur_)) {
        case RowResult::Complete:
          if (auto ok = append_row(); !ok) return ok;
          break;
        case RowResult::EndOfData:
          partial_ = false;
          return {};
        case RowResult::Undecodable:
          if (r == 0) return std::unexpected(decode_error("CCITT: stream undecodable from first row"));
          partial_ = true;
          return {};
        case RowResult::NoRoom:
          return std::unexpected(decode_error("Unable to grow CCITT row transition buffer"));
      }
    }
    return {};
  }

  enum class EolSkip { Row, StopAtEnd, ReturnToControl };

  EolSkip skip_eols() {
    int eols = 0;
    for (;;) {
      const std::uint64_t pos = in_.pos();
      std::uint64_t zeros = 0;
      while (pos + zeros < in_.total() && in_.bit_at(pos + zeros) == 0) ++zeros;
      if (zeros < 11) break;
      if (pos + zeros >= in_.total()) return EolSkip::StopAtEnd;
      in_.seek(pos + zeros + 1);
      if (++eols >= 6) return EolSkip::ReturnToControl;
    }
    return in_.at_end() ? EolSkip::StopAtEnd : EolSkip::Row;
  }

  enum class Row1D { Complete, Kept, Broken };

  PdfResult<Row1D> decode_1d_row() {
    cur_.items.clear();
    std::int64_t position = 0;
    unsigned colour = 0;
    for (;;) {
      std::uint32_t run = 0;
      if (read_run(in_, colour, run) != RunStatus::Ok) return cur_.items.empty() ? Row1D::Broken : Row1D::Kept;
      position += run;
      if (position > 0xFFFF) return Row1D::Broken;
      if (position >= width_) return Row1D::Complete;
      if (!cur_.push(position)) return std::unexpected(decode_error("Unable to grow CCITT row transition buffer"));
      colour ^= 1u;
    }
  }

  PdfResult<void> decode_group3() {
    for (std::uint64_t r = 0; more_rows(r); ++r) {
      if (r > 0) byte_align();
      if (in_.at_end()) {
        stop_at_end();
        return {};
      }
      switch (skip_eols()) {
        case EolSkip::StopAtEnd:
          stop_at_end();
          return {};
        case EolSkip::ReturnToControl:
          partial_ = false;
          return {};
        case EolSkip::Row:
          break;
      }
      bool one_dimensional = true;
      if (params_.k > 0) {
        one_dimensional = in_.bit_at(in_.pos()) == 1;
        in_.skip(1);
      }
      if (one_dimensional) {
        auto row = decode_1d_row();
        if (!row) return std::unexpected(std::move(row.error()));
        if (*row == Row1D::Broken) {
          if (r == 0) return std::unexpected(decode_error("CCITT G3: stream undecodable from first row"));
          partial_ = true;
          return {};
        }
        if (auto ok = append_row(); !ok) return ok;
        continue;
      }
      switch (decode_2d_row(in_, ref_, width_, cur_)) {
        case RowResult::Complete:
          if (auto ok = append_row(); !ok) return ok;
          break;
        case RowResult::EndOfData:
          partial_ = false;
          return {};
        case RowResult::Undecodable:
          if (r == 0) return std::unexpected(decode_error("CCITT G3: stream undecodable from first row"));
          partial_ = true;
          return {};
        case RowResult::NoRoom:
          return std::unexpected(decode_error("Unable to grow CCITT row transition buffer"));
      }
    }
    return {};
  }

  PdfResult<CcittDecodeResult> finish(bool group4) {
    if (params_.rows && rows_ < *params_.rows) {
      const std::uint64_t padding = (*params_.rows - rows_) * row_bytes_;
      if (!filters::CappedOutput(out_, cap_).fits(padding)) return std::unexpected(limit_error());
      try {
        out_.resize(out_.size() + static_cast<std::size_t>(padding), 0);
      } catch (const std::bad_alloc&) {
        return std::unexpected(decode_error(fmt::format("Unable to grow CCITT output by {} padding bytes", padding)));
      }
    }
    if (out_.empty()) {
      return std::unexpected(decode_error(group4 ? "CCITT: no output produced" : "CCITT G3: no output produced"));
    }
    CcittDecodeResult result;
    result.data = std::move(out_);
    result.rows = rows_;
    result.partial = partial_;
    return result;
  }

  BitReader in_;
  const CcittParams& params_;
  std::uint32_t width_;
  std::uint32_t row_bytes_;
  std::uint64_t cap_;
  bool align_;
  std::vector<std::uint16_t> ref_;
  Changes cur_;
  Bytes out_;
  std::uint64_t rows_ = 0;
  bool partial_ = false;
};

CcittParams params_from(const Dictionary& d, std::optional<std::uint32_t> width) {
  CcittParams p;
  // Without /Columns or an image width the width is unknown; guessing one
  // would decode garbage as success.
  p.columns = width.value_or(0);
  auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
    const Object* v = d.get(key);
    return v ? v->as_integer() : std::nullopt;
  };
  auto flag = [&](std::string_view key, bool& field) {
    if (const Object* v = d.get(key)) {
      if (auto b = v->as_bool()) field = *b;
    }
  };
  if (auto v = integer("Rows")) p.rows = static_cast<std::uint32_t>(*v);
  if (auto v = integer("K")) p.k = *v;
  if (auto v = integer("Columns")) p.columns = static_cast<std::uint32_t>(*v);
  flag("BlackIs1", p.black_is_1);
  flag("EndOfLine", p.end_of_line);
  flag("EncodedByteAlign", p.encoded_byte_align);
  flag("EndOfBlock", p.end_of_block);
  return p;
}

}  // namespace

std::optional<CcittParams> read_ccitt_params(const Object* value, std::optional<std::uint32_t> width) {
  if (value == nullptr) return std::nullopt;
  if (const Dictionary* d = value->as_dictionary()) return params_from(*d, width);
  if (const Array* a = value->as_array()) {
    for (const Object& item : *a) {
      if (item.is_dictionary() || item.is_stream()) return params_from(*item.dict(), width);
    }
  }
  return std::nullopt;
}

PdfResult<DecodedBytes> ccitt_bilevel_pack_rows(std::span<const std::uint16_t> changes, std::uint32_t width) {
  const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
  DecodedBytes row;
  try {
    row.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(decode_error(fmt::format("Unable to allocate {} bytes for a CCITT row", bytes)));
  }
  pack_row(changes, width, row.data());
  return row;
}

PdfResult<CcittDecodeResult> decode_ccitt(ByteSpan data, const CcittParams& params, std::uint64_t cap) {
  // Wider images would wrap to a different width and decode as garbage.
  if (params.columns > 0xFFFF) {
    return std::unexpected(
        decode_error(fmt::format("CCITT decode supports at most 65535 /Columns, got {}", params.columns)));
  }
  const std::uint32_t width = params.columns & 0xFFFF;
  if (width == 0) return std::unexpected(decode_error("CCITT decode requires /Columns"));
  return Decoder(data, params, width, cap).run();
}

}  // namespace pdf_kolim
