#include "formats/doc/pieces.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/log.h"
#include "platform/once_cell.h"
#include "platform/utf8.h"
#include "shared/le_bytes.h"

namespace dovrel::doc {

namespace {

using platform::encoding::Encoding;

// Eight ASCII bytes as eight characters at file positions fc, fc + 1, ...
void widen_ascii8(const unsigned char* in, std::uint32_t fc, DocChar* out) {
#if defined(__SSE2__)
  static_assert(sizeof(DocChar) == 8 && offsetof(DocChar, file_position) == 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i units = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), zero);
  const __m128i low = _mm_unpacklo_epi16(units, zero), high = _mm_unpackhi_epi16(units, zero);
  const __m128i at = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(fc)), _mm_setr_epi32(0, 1, 2, 3));
  const __m128i at4 = _mm_add_epi32(at, _mm_set1_epi32(4));
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi32(low, at));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(low, at));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(high, at4));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(high, at4));
#else
  for (std::uint32_t k = 0; k < 8; ++k) out[k] = {in[k], fc + k};
#endif
}

// Eight UTF-16LE units as eight characters at file positions fc, fc + 2,
// ...; false (nothing written) when one of them is a surrogate.
bool widen_utf16x8(const unsigned char* in, std::uint32_t fc, DocChar* out) {
#if defined(__SSE2__)
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high_bits = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
  const __m128i surrogate = _mm_cmpeq_epi16(high_bits, _mm_set1_epi16(static_cast<short>(0xD800)));
  if (_mm_movemask_epi8(surrogate) != 0) return false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_unpacklo_epi16(units, zero), high = _mm_unpackhi_epi16(units, zero);
  const __m128i at = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(fc)), _mm_setr_epi32(0, 2, 4, 6));
  const __m128i at4 = _mm_add_epi32(at, _mm_set1_epi32(8));
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi32(low, at));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(low, at));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(high, at4));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(high, at4));
  return true;
#else
  (void)in, (void)fc, (void)out;
  return false;
#endif
}

constexpr std::string_view kTarget = "dovrel::formats::doc";

std::uint16_t mapped_prm0(std::uint8_t isprm) {
  switch (isprm) {
    case 0x0C: return 0x260A;
    case 0x18: return 0x2416;
    case 0x19: return 0x2417;
    case 0x55: return 0x0835;
    case 0x56: return 0x0836;
    case 0x57: return 0x0837;
    case 0x78: return 0x2640;
    default: return 0;
  }
}

// Up to two code points one byte sequence decodes to; 0xFFFFFFFF marks an
// unused slot.
using Decoded = std::array<char32_t, 2>;
constexpr char32_t kNone = 0xFFFFFFFF;

Decoded decode_sequence(Encoding e, std::string_view bytes) {
  const std::string utf8 = platform::encoding::decode_to_utf8(e, bytes);
  Decoded out{kNone, kNone};
  std::size_t pos = 0;
  for (std::size_t k = 0; k < 2 && pos < utf8.size(); ++k) out[k] = platform::utf8::next_code_point(utf8, pos);
  return out;
}

// Decodes each distinct byte or byte pair once per document.
class ByteDecoder {
 public:
  explicit ByteDecoder(Encoding e) : encoding_(e) {
    if (!double_byte() && single_byte_table()) return;
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      single_[b] = decode_sequence(e, std::string_view(&c, 1));
    }
    if (double_byte()) pairs_ = std::make_unique<std::array<Decoded, 65536>>();
    if (pairs_) pairs_->fill(Decoded{0, 0});
  }
  bool starts_pair(std::uint8_t b) const {
    switch (encoding_) {
      case Encoding::ShiftJis: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      case Encoding::Gbk:
      case Encoding::Big5:
      case Encoding::EucKr: return b >= 0x81 && b <= 0xFE;
      default: return false;
    }
  }
  const Decoded& single(std::uint8_t b) const { return single_[b]; }
  // The first code point of every byte, for filling in a tight loop.
  const std::array<std::uint32_t, 256>& first_code_points() {
    if (!firsts_) {
      firsts_.emplace();
      for (unsigned b = 0; b < 256; ++b) (*firsts_)[b] = static_cast<std::uint32_t>(single_[b][0]);
    }
    return *firsts_;
  }
  bool double_byte() const { return starts_pair(0x81); }
  const Decoded& pair(std::uint8_t lead, std::uint8_t trail) {
    Decoded& slot = (*pairs_)[(lead << 8) | trail];
    if (slot[0] == 0 && slot[1] == 0) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      slot = decode_sequence(encoding_, std::string_view(bytes, 2));
    }
    return slot;
  }

 private:
  // A single-byte code page decodes every byte on its own: all 256 in one
  // call, kept only when each gave exactly one code point.
  static std::optional<std::array<Decoded, 256>> decode_all_bytes(Encoding e) {
    char all[256];
    for (unsigned b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    const std::string utf8 = platform::encoding::decode_to_utf8(e, std::string_view(all, 256));
    std::array<Decoded, 256> table;
    std::size_t pos = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (pos >= utf8.size()) return std::nullopt;
      table[b] = {platform::utf8::next_code_point(utf8, pos), kNone};
    }
    if (pos != utf8.size()) return std::nullopt;
    return table;
  }

  // decode_all_bytes into single_; the Windows code pages the language
  // table names are decoded once per process.
  bool single_byte_table() {
    using Table = std::optional<std::array<Decoded, 256>>;
    constexpr auto first = static_cast<unsigned>(Encoding::Windows874);
    constexpr auto last = static_cast<unsigned>(Encoding::Windows1258);
    static platform::OnceCell<Table> shared[last - first + 1];
    const auto index = static_cast<unsigned>(encoding_);
    Table own;
    const Table* table = &own;
    if (index >= first && index <= last)
      table = &shared[index - first].get_or_init([this] { return decode_all_bytes(encoding_); });
    else
      own = decode_all_bytes(encoding_);
    if (!*table) return false;
    single_ = **table;
    return true;
  }

  Encoding encoding_;
  std::array<Decoded, 256> single_{};
  std::optional<std::array<std::uint32_t, 256>> firsts_;
  std::unique_ptr<std::array<Decoded, 65536>> pairs_;
};

}  // namespace

DocResult<std::vector<DocPiece>> parse_piece_table(std::string_view plc, std::vector<std::string>& grpprls) {
  if (plc.size() < 16) return std::unexpected(DocError::malformed("empty piece table"));
  const std::uint64_t n = (static_cast<std::uint32_t>(plc.size()) - 4u) / 12u;
  std::vector<DocPiece> pieces;
  pieces.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t pcd = 4 * (n + 1) + 8 * i;
    DocPiece piece;
    piece.cp_start = *le_u32(plc, 4 * i);
    piece.cp_end = *le_u32(plc, 4 * (i + 1));
    const std::uint32_t fc = *le_u32(plc, pcd + 2);
    const std::uint16_t prm = *le_u16(plc, pcd + 6);
    piece.compressed = (fc & 0x40000000u) != 0;
    piece.fc = fc & 0x3FFFFFFFu;
    if (piece.compressed) piece.fc >>= 1;
    if (prm & 1u) {
      const std::uint32_t index = prm >> 1;
      if (index < grpprls.size()) piece.modifier = index;
    } else if (prm != 0) {
      const std::uint16_t sprm = mapped_prm0(static_cast<std::uint8_t>((prm >> 1) & 0x7F));
      if (sprm != 0) {
        grpprls.push_back(std::string{static_cast<char>(sprm & 0xFF), static_cast<char>(sprm >> 8),
                                      static_cast<char>(prm >> 8)});
        piece.modifier = static_cast<std::uint32_t>(grpprls.size() - 1);
      } else {
        LOG_DEBUG(kTarget, "Prm0 sprm outside the converted model: 0x{:04X}", prm);
      }
    }
    pieces.push_back(piece);
  }
  return pieces;
}

DocResult<std::vector<DocPiece>> parse_clx(std::string_view clx, std::vector<std::string>& grpprls) {
  std::uint64_t at = 0;
  while (true) {
    if (at >= clx.size()) return std::unexpected(DocError::malformed("malformed Clx"));
    const auto type = static_cast<std::uint8_t>(clx[at]);
    const std::uint64_t left = clx.size() - at;
    if (type == 0x01) {
      if (left < 3) return std::unexpected(DocError::malformed("bad Prc"));
      const std::uint64_t cb = *le_u16(clx, at + 1);
      if (cb <= left - 3) grpprls.emplace_back(clx.substr(at + 3, cb));
      at += 3 + cb;
      if (at > clx.size()) return std::unexpected(DocError::malformed("malformed Clx"));
    } else if (type == 0x02) {
      if (left < 5) return std::unexpected(DocError::malformed("bad Pcdt"));
      const std::uint64_t lcb = *le_u32(clx, at + 1);
      if (lcb > left - 5) return std::unexpected(DocError::malformed("PlcPcd out of bounds"));
      return parse_piece_table(clx.substr(at + 5, lcb), grpprls);
    } else {
      return std::unexpected(DocError::malformed("malformed Clx"));
    }
  }
}

Encoding code_page_of_language(std::uint16_t language) {
  switch (language & 0x03FF) {
    case 0x01: case 0x20: case 0x29: return Encoding::Windows1256;
    case 0x02: case 0x19: case 0x22: case 0x23: return Encoding::Windows1251;
    case 0x04:
      return (language == 0x0404 || language == 0x0C04 || language == 0x1404 || language == 0x7C04) ? Encoding::Big5
                                                                                                     : Encoding::Gbk;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x24: return Encoding::Windows1250;
    case 0x08: return Encoding::Windows1253;
    case 0x0D: return Encoding::Windows1255;
    case 0x11: return Encoding::ShiftJis;
    case 0x12: return Encoding::EucKr;
    case 0x1E: return Encoding::Windows874;
    case 0x1F: case 0x2C: return Encoding::Windows1254;
    case 0x25: case 0x26: case 0x27: return Encoding::Windows1257;
    case 0x2A: return Encoding::Windows1258;
    default: return Encoding::Windows1252;
  }
}

void assemble_text(std::string_view stream, const std::vector<DocPiece>& pieces, std::uint64_t total, Encoding code_page,
                   WordTextContext& ctx) {
  // Pieces that do not overlap never produce more characters than the
  // stream has bytes; overlapping ones could demand far more.
  const std::uint64_t budget = stream.size();
  std::optional<ByteDecoder> decoder;
  std::uint64_t cp = 0;
  auto& chars = ctx.chars;
  {
    // One allocation of the final size: growing by doubling would copy and
    // fault in the largest buffer of the reader several times over.
    std::uint64_t expected = 0, at = 0;
    for (const DocPiece& p : pieces) {
      if (at >= total || expected >= budget) break;
      const std::uint64_t length = std::min<std::uint64_t>(p.cp_end > p.cp_start ? p.cp_end - p.cp_start : 0, total - at);
      if (!fits(stream.size(), p.fc, p.compressed ? length : 2 * length)) continue;
      expected += length;
      at += length;
    }
    chars.reserve(chars.size() + std::min(expected, budget));
  }
  bool truncated = false;
  for (std::uint32_t k = 0; k < pieces.size() && !truncated; ++k) {
    if (cp >= total) break;
    const DocPiece& p = pieces[k];
    std::uint64_t length = p.cp_end > p.cp_start ? p.cp_end - p.cp_start : 0;
    length = std::min(length, total - cp);
    const std::uint64_t bytes = p.compressed ? length : 2 * length;
    if (!fits(stream.size(), p.fc, bytes)) continue;
    const std::string_view text = stream.substr(p.fc, bytes);
    ctx.piece_starts.push_back({chars.size(), cp, p.fc, k, p.compressed});
    if (!p.compressed) {
      std::uint64_t i = 0;
      const std::uint64_t units = length;
      // `text` holds exactly `units` code units.
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      const auto unit = [bytes](std::uint64_t k) -> char32_t { return bytes[2 * k] | (char32_t{bytes[2 * k + 1]} << 8); };
      // Every character takes at least one unit: size for one per unit,
      // then cut to what was produced.
      const std::size_t old = chars.size();
      const std::uint64_t room = std::min<std::uint64_t>(units, budget - old);
      chars.resize(old + room);
      DocChar* out = chars.data() + old;
      std::uint64_t made = 0;
      while (i < units && made < room) {
        // Units outside the surrogate range map one to one.
        const std::uint64_t stretch = std::min<std::uint64_t>(units - i, room - made);
        std::uint64_t k = 0;
        while (k + 8 <= stretch && widen_utf16x8(bytes + 2 * (i + k), p.fc + static_cast<std::uint32_t>(2 * (i + k)),
                                                 out + made + k))
          k += 8;
        for (char32_t v; k < stretch && ((v = unit(i + k)) - 0xD800u) >= 0x800u; ++k) {
          out[made + k] = {static_cast<std::uint32_t>(v), p.fc + static_cast<std::uint32_t>(2 * (i + k))};
        }
        i += k;
        made += k;
        if (i >= units || made >= room) break;
        const std::uint32_t at = p.fc + static_cast<std::uint32_t>(2 * i);
        char32_t u = unit(i);
        std::uint64_t used = 1;
        if (u >= 0xD800 && u <= 0xDFFF) {
          if (u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            used = 2;
          } else {
            u = 0xFFFD;
          }
        }
        out[made++] = {static_cast<std::uint32_t>(u), at};
        i += used;
      }
      chars.resize(old + made);
      cp += i;
      truncated = i < units;
    } else {
      if (!decoder) decoder.emplace(code_page);
      std::uint64_t i = 0;
      if (!decoder->double_byte()) {
        // One code point per byte: fill in place from a local table.
        const std::array<std::uint32_t, 256>& map = decoder->first_code_points();
        const std::uint64_t n = std::min<std::uint64_t>(length, budget - chars.size());
        const std::size_t old = chars.size();
        chars.resize(old + n);
        DocChar* out = chars.data() + old;
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        std::uint64_t j = 0;
        // Where the table keeps ASCII as it is, eight ASCII bytes at a time
        // need no look-ups.
        bool ascii_kept = true;
        for (std::uint32_t b = 0; b < 0x80 && ascii_kept; ++b) ascii_kept = map[b] == b;
        if (ascii_kept) {
          for (; j + 8 <= n; j += 8) {
            std::uint64_t word;
            std::memcpy(&word, in + j, 8);
            if (word & 0x8080808080808080ULL) {
              for (std::uint64_t k = j; k < j + 8; ++k) out[k] = {map[in[k]], p.fc + static_cast<std::uint32_t>(k)};
            } else {
              widen_ascii8(in + j, p.fc + static_cast<std::uint32_t>(j), out + j);
            }
          }
        }
        for (; j < n; ++j) out[j] = {map[in[j]], p.fc + static_cast<std::uint32_t>(j)};
        i = n;
      }
      while (i < length && chars.size() < budget) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        const std::uint32_t at = p.fc + static_cast<std::uint32_t>(i);
        const Decoded* d;
        std::uint64_t used = 1;
        if (i + 1 < length && decoder->starts_pair(b)) {
          d = &decoder->pair(b, static_cast<std::uint8_t>(text[i + 1]));
          used = 2;
        } else {
          d = &decoder->single(b);
        }
        for (char32_t c : *d) {
          if (c != kNone && chars.size() < budget) chars.push_back({static_cast<std::uint32_t>(c), at});
        }
        i += used;
      }
      cp += i;
      truncated = i < length;
    }
    if (ctx.piece_starts.back().first_char == chars.size()) ctx.piece_starts.pop_back();
    if (chars.size() >= budget && !truncated) {
      // Only a later piece with text would pass the budget.
      for (std::uint32_t rest = k + 1; rest < pieces.size() && cp < total; ++rest) {
        if (pieces[rest].cp_end > pieces[rest].cp_start) {
          truncated = true;
          break;
        }
      }
      break;
    }
  }
  if (truncated) {
    LOG_WARN(kTarget, "piece table addresses more text than the WordDocument stream holds; text truncated");
  }
}

}  // namespace dovrel::doc
