// CCITT fax decoding: Group 3 (K >= 0) and Group 4 (K < 0) into packed
// one-bit rows. Damage after the first row keeps the rows decoded so far.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <optional>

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
constexpr unsigned kFastBits = 9;     // covers every code but the longest ones

// Run code entries: (code length << 12) | run, 0 when no code.
constexpr std::uint16_t run_entry(unsigned len, unsigned run) { return static_cast<std::uint16_t>((len << 12) | run); }

// Lookup by the next 9 bits, falling back to the next 13 bits for longer codes
// (and for bits that start no code at all).
struct RunLookup {
  std::array<std::uint16_t, 1u << kFastBits> fast{};
  std::array<std::uint16_t, 1u << kLookupBits> full{};

  template <std::size_t N>
  constexpr explicit RunLookup(const RunCode (&codes)[N]) {
    for (const RunCode& c : codes) {
      unsigned len = 0;
      while (c.bits[len] != '\0') ++len;
      unsigned value = 0;
      for (unsigned i = 0; i < len; ++i) value = (value << 1) | (c.bits[i] == '1' ? 1u : 0u);
      unsigned spare = kLookupBits - len;
      for (unsigned s = 0; s < (1u << spare); ++s) full[(value << spare) | s] = run_entry(len, c.run);
      if (len <= kFastBits) {
        spare = kFastBits - len;
        for (unsigned s = 0; s < (1u << spare); ++s) fast[(value << spare) | s] = run_entry(len, c.run);
      }
    }
  }
};

constexpr RunLookup kWhiteLookup(filters::ccitt::kWhiteCodes);
constexpr RunLookup kBlackLookup(filters::ccitt::kBlackCodes);

// Most significant bit first. Up to 64 bits are kept left-aligned in a word
// and refilled 8 bytes at a time; past the end the stream reads as zeros.
class BitReader {
 public:
  explicit BitReader(ByteView data)
      : data_(data.data()), size_(data.size()), total_(static_cast<std::uint64_t>(data.size()) * 8) {}

  // The next n bits (1 <= n <= 32), zeros past the end.
  std::uint32_t peek(unsigned n) {
    if (fill_ < 32) refill();
    return static_cast<std::uint32_t>(word_ >> (64 - n));
  }
  // Only after a peek that covered these bits.
  void skip(unsigned n) {
    word_ <<= n;
    fill_ -= n;
  }
  unsigned bit_at(std::uint64_t p) const { return (data_[p >> 3] >> (7 - (p & 7))) & 1u; }
  std::uint64_t pos() const { return next_ * 8 - fill_; }
  bool at_end() const { return pos() >= total_; }
  // True when `n` more bits lie before the end.
  bool has(unsigned n) const { return pos() + n <= total_; }
  void seek(std::uint64_t p) {
    if (p == pos()) return;
    word_ = 0;
    fill_ = 0;
    next_ = p >> 3;
    refill();
    skip(static_cast<unsigned>(p & 7));
  }
  std::uint64_t total() const { return total_; }

 private:
  // Called with fewer than 32 bits held; leaves at least 56.
  void refill() {
    if (next_ + 8 <= size_) {
      std::uint64_t w;
      std::memcpy(&w, data_ + next_, 8);
      if constexpr (std::endian::native == std::endian::little) w = std::byteswap(w);
      // Bits of a partly taken byte are already in place; or-ing them again
      // changes nothing.
      word_ |= w >> fill_;
      next_ += (63 - fill_) >> 3;
      fill_ |= 56;
      return;
    }
    while (fill_ <= 56) {
      const std::uint64_t b = next_ < size_ ? data_[next_] : 0u;
      word_ |= b << (56 - fill_);
      fill_ += 8;
      ++next_;
    }
  }

  const std::uint8_t* data_;
  std::uint64_t size_;
  std::uint64_t total_;
  std::uint64_t word_ = 0;
  unsigned fill_ = 0;       // valid bits at the top of word_
  std::uint64_t next_ = 0;  // next byte to load
};

enum class RunStatus { Ok, NoMatch, Overflow };

// One run: make-up codes of the colour, then one terminating code.
inline RunStatus read_run(BitReader& in, const RunLookup& table, std::uint32_t& run) {
  run = 0;
  for (;;) {
    const std::uint32_t bits = in.peek(kLookupBits);
    std::uint32_t e = table.fast[bits >> (kLookupBits - kFastBits)];
    if (e == 0) e = table.full[bits];
    const unsigned len = e >> 12;
    if (len == 0 || !in.has(len)) return RunStatus::NoMatch;
    in.skip(len);
    const std::uint32_t part = e & 0xFFF;
    run += part;
    if (run > 0xFFFF) return RunStatus::Overflow;
    if (part < 64) return RunStatus::Ok;
  }
}

enum class Mode : std::uint8_t { Pass, Horizontal, Vertical, Eol, Undecodable };

struct ModeCode {
  Mode mode;
  std::uint8_t len;
  std::int8_t delta;
};

constexpr unsigned kModeBits = 7;  // the longest mode code but EOL

// Mode codes by the next 7 bits. The patterns 0000000 (EOL or nothing) and
// 0000001 (extension) are left Undecodable and sorted out by the caller.
constexpr std::array<ModeCode, 1u << kModeBits> kModeCodes = [] {
  std::array<ModeCode, 1u << kModeBits> t{};
  for (unsigned v = 0; v < t.size(); ++v) {
    ModeCode m{Mode::Undecodable, 0, 0};
    if ((v >> 6) == 1) {
      m = {Mode::Vertical, 1, 0};
    } else if ((v >> 4) == 1) {
      m = {Mode::Horizontal, 3, 0};
    } else if ((v >> 4) == 2 || (v >> 4) == 3) {
      m = {Mode::Vertical, 3, static_cast<std::int8_t>((v >> 4) == 2 ? -1 : 1)};
    } else if ((v >> 3) == 1) {
      m = {Mode::Pass, 4, 0};
    } else if ((v >> 1) == 2 || (v >> 1) == 3) {
      m = {Mode::Vertical, 6, static_cast<std::int8_t>((v >> 1) == 2 ? -2 : 2)};
    } else if (v == 2 || v == 3) {
      m = {Mode::Vertical, 7, static_cast<std::int8_t>(v == 2 ? -3 : 3)};
    }
    t[v] = m;
  }
  return t;
}();

inline Mode read_mode(BitReader& in, int& delta) {
  const std::uint32_t v = in.peek(12);
  ModeCode m = kModeCodes[v >> (12 - kModeBits)];
  if (m.mode == Mode::Undecodable) {
    if (v != 1) return Mode::Undecodable;  // the extension code or nothing
    m = {Mode::Eol, 12, 0};
  }
  if (!in.has(m.len)) return Mode::Undecodable;
  in.skip(m.len);
  delta = m.delta;
  return m.mode;
}

enum class RowResult { Complete, EndOfData, Undecodable, NoRoom };

constexpr std::size_t kSentinels = 4;

// A row's changes with room for `width` entries (it never grows past that)
// plus the end markers a reference line carries.
struct Changes {
  std::vector<std::uint16_t> items;
  std::size_t count = 0;
  bool ascending = true;  // never decreasing, as intact data gives

  std::span<const std::uint16_t> view() const { return {items.data(), count}; }
  // Marks the end with entries equal to the width, which no change reaches.
  void terminate(std::uint32_t width) {
    for (std::size_t i = 0; i < kSentinels; ++i) items[count + i] = static_cast<std::uint16_t>(width);
    ascending = std::is_sorted(items.data(), items.data() + count);
  }
};

// `ref` holds n changes followed by kSentinels entries equal to the width.
template <bool Ascending>
RowResult decode_2d_row(BitReader& reader, const std::uint16_t* ref, std::size_t n, std::int32_t width,
                        Changes& cur) {
  BitReader in = reader;  // a local copy stays in registers
  std::uint16_t* const out = cur.items.data();
  const std::size_t room = static_cast<std::size_t>(width);
  std::size_t count = 0;
  std::int32_t a0 = 0;
  bool start = true;  // a0 still stands before the first pixel
  std::size_t colour = 0;
  std::size_t bi = 0;    // b1's index
  std::size_t next = 0;  // ascending lines: the first change right of a0
  // Records a change left of the row's end; false when the row has no room.
  auto record = [&](std::int32_t a) {
    if (a >= width) return true;
    if (count >= room) return false;
    out[count++] = static_cast<std::uint16_t>(a);
    return true;
  };
  RowResult result;
  for (;;) {
    // b1: first reference change right of a0 whose colour (black at even
    // indices) is the opposite of a0's. The end markers stop the forward
    // steps by n + 1.
    const std::int32_t threshold = start ? -1 : a0;
    if constexpr (Ascending) {
      // Each mode leaves `next` at or before the first change right of a0
      // (and past every change left of it); b1 is `next` or the change after
      // it, whichever has the colour.
      while (ref[next] <= threshold) ++next;
      bi = next + ((next ^ colour) & 1u);
    } else {
      // Damaged lines need not ascend: step back first.
      while (bi > 0 && ref[bi - 1] > threshold) --bi;
      while (ref[bi] <= threshold || (bi & 1u) != colour) ++bi;
    }
    int delta = 0;
    switch (read_mode(in, delta)) {
      case Mode::Eol:
        result = RowResult::EndOfData;
        goto done;
      case Mode::Undecodable:
        result = RowResult::Undecodable;
        goto done;
      case Mode::Pass:
        if (bi >= n) {
          if (!(start && colour == 0)) {
            result = RowResult::Undecodable;
            goto done;
          }
        } else if (bi + 1 < n) {
          a0 = ref[bi + 1];
          start = false;
          if constexpr (Ascending) next = bi + 2;
        }
        break;
      case Mode::Horizontal: {
        std::uint32_t r1 = 0, r2 = 0;
        const RunLookup& first = colour == 0 ? kWhiteLookup : kBlackLookup;
        const RunLookup& second = colour == 0 ? kBlackLookup : kWhiteLookup;
        if (read_run(in, first, r1) != RunStatus::Ok || read_run(in, second, r2) != RunStatus::Ok) {
          result = RowResult::Undecodable;
          goto done;
        }
        const std::int32_t a1 = a0 + static_cast<std::int32_t>(r1);
        const std::int32_t a2 = a1 + static_cast<std::int32_t>(r2);
        if (a2 > 0xFFFF) {
          result = RowResult::Undecodable;
          goto done;
        }
        if (!record(a1)) {
          result = RowResult::NoRoom;
          goto done;
        }
        if (!record(a2)) {
          result = RowResult::NoRoom;
          goto done;
        }
        a0 = a2;
        start = false;
        break;
      }
      case Mode::Vertical: {
        // Past the end, ref[bi] is a marker: b1 is the width.
        const std::int32_t a1 = static_cast<std::int32_t>(ref[bi]) + delta;
        if (a1 < 0 || a1 > width) {
          result = RowResult::Complete;
          goto done;
        }
        if (!record(a1)) {
          result = RowResult::NoRoom;
          goto done;
        }
        if constexpr (Ascending) {
          // b1 itself is right of a1 only when moving left; rarely is the
          // change before it too.
          next = bi + (delta >= 0 ? 1 : 0);
          while (next > 0 && ref[next - 1] > a1) --next;
        }
        a0 = a1;
        colour ^= 1u;
        start = false;
        break;
      }
    }
    if (a0 >= width) {
      result = RowResult::Complete;
      goto done;
    }
  }
done:
  reader = in;
  cur.count = count;
  return result;
}

// Sets pixels [from, to) of a row held as 64-pixel words, most significant
// bit first; from < to.
inline void set_black(std::uint64_t* words, std::uint32_t from, std::uint32_t to) {
  const std::uint32_t first = from >> 6;
  const std::uint32_t last = (to - 1) >> 6;
  const std::uint64_t head = ~std::uint64_t{0} >> (from & 63);
  const std::uint64_t tail = ~std::uint64_t{0} << (63 - ((to - 1) & 63));
  if (first == last) {
    words[first] |= head & tail;
    return;
  }
  words[first] |= head;
  for (std::uint32_t w = first + 1; w < last; ++w) words[w] = ~std::uint64_t{0};
  words[last] |= tail;
}

// Packs a row into `row` (ceil(width / 8) bytes, all written), using
// `words` (at least ceil(width / 64) entries) as scratch.
void pack_row(std::span<const std::uint16_t> changes, std::uint32_t width, std::uint8_t* row, std::uint64_t* words) {
  const std::size_t word_count = (static_cast<std::size_t>(width) + 63) / 64;
  std::fill_n(words, word_count, 0);
  const std::size_t n = changes.size();
  const std::uint16_t* c = changes.data();
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const std::uint32_t from = c[i];
    const std::uint32_t to = std::min<std::uint32_t>(c[i + 1], width);
    if (to > from) set_black(words, from, to);
  }
  if (i < n && c[i] < width) set_black(words, c[i], width);
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::size_t w = 0;
  for (; (w + 1) * 8 <= row_bytes; ++w) {
    std::uint64_t v = words[w];
    if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
    std::memcpy(row + w * 8, &v, 8);
  }
  for (std::size_t b = w * 8; b < row_bytes; ++b) {
    row[b] = static_cast<std::uint8_t>(words[w] >> (56 - 8 * (b - w * 8)));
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
      ref_.items.resize(width_ + kSentinels);
      cur_.items.resize(width_ + kSentinels);
      words_.resize((width_ + 63) / 64);
    } catch (const std::bad_alloc&) {
      return std::unexpected(decode_error(fmt::format("Unable to allocate {} CCITT row transitions", width_)));
    }
    ref_.terminate(width_);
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
      // Grows geometrically without reserving up to or past the cap.
      filters::CappedOutput(out_, cap_).reserve_more(row_bytes_);
      out_.resize(start + row_bytes_);
    } catch (const std::bad_alloc&) {
      return std::unexpected(decode_error(fmt::format("Unable to grow CCITT output by {} bytes", row_bytes_)));
    }
    pack_row(cur_.view(), width_, out_.data() + start, words_.data());
    ++rows_;
    std::swap(ref_, cur_);
    ref_.terminate(width_);
    cur_.count = 0;
    return {};
  }

  RowResult decode_row_2d() {
    const auto width = static_cast<std::int32_t>(width_);
    return ref_.ascending ? decode_2d_row<true>(in_, ref_.items.data(), ref_.count, width, cur_)
                          : decode_2d_row<false>(in_, ref_.items.data(), ref_.count, width, cur_);
  }

  // Stopped by running out of data.
  void stop_at_end() { partial_ = params_.rows.has_value(); }

  // Decodes one 2-D row and appends it; a value means the decode ends there.
  std::optional<PdfResult<void>> take_2d_row(std::uint64_t r, const char* undecodable_first_row) {
    switch (decode_row_2d()) {
      case RowResult::Complete:
        if (auto ok = append_row(); !ok) return ok;
        return std::nullopt;
      case RowResult::EndOfData:
        partial_ = false;
        return PdfResult<void>{};
      case RowResult::Undecodable:
        if (r == 0) return PdfResult<void>(std::unexpected(decode_error(undecodable_first_row)));
        partial_ = true;
        return PdfResult<void>{};
      case RowResult::NoRoom:
        return PdfResult<void>(std::unexpected(decode_error("Unable to grow CCITT row transition buffer")));
    }
    return std::nullopt;
  }

  PdfResult<void> decode_group4() {
    for (std::uint64_t r = 0; more_rows(r); ++r) {
      if (r > 0) byte_align();
      if (in_.at_end()) {
        stop_at_end();
        return {};
      }
      if (auto end = take_2d_row(r, "CCITT: stream undecodable from first row")) return std::move(*end);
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
    cur_.count = 0;
    std::int64_t position = 0;
    unsigned colour = 0;
    for (;;) {
      std::uint32_t run = 0;
      if (read_run(in_, colour == 0 ? kWhiteLookup : kBlackLookup, run) != RunStatus::Ok) {
        return cur_.count == 0 ? Row1D::Broken : Row1D::Kept;
      }
      position += run;
      if (position > 0xFFFF) return Row1D::Broken;
      if (position >= width_) return Row1D::Complete;
      if (cur_.count >= width_) return std::unexpected(decode_error("Unable to grow CCITT row transition buffer"));
      cur_.items[cur_.count++] = static_cast<std::uint16_t>(position);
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
        one_dimensional = in_.peek(1) == 1;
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
      if (auto end = take_2d_row(r, "CCITT G3: stream undecodable from first row")) return std::move(*end);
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
  Changes ref_;  // the reference line, ended by markers
  Changes cur_;
  std::vector<std::uint64_t> words_;  // the row being packed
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
  std::vector<std::uint64_t> words;
  try {
    words.resize((static_cast<std::size_t>(width) + 63) / 64);
  } catch (const std::bad_alloc&) {
    return std::unexpected(decode_error(fmt::format("Unable to allocate {} bytes for a CCITT row", bytes)));
  }
  pack_row(changes, width, row.data(), words.data());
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
