#include "documents/pdf_audit.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

namespace krel::documents {
namespace {

constexpr std::array<std::string_view, 9> kRefusedFilters = {
    "ASCIIHexDecode", "ASCII85Decode", "LZWDecode", "RunLengthDecode", "CCITTFaxDecode",
    "DCTDecode",      "JBIG2Decode",   "JPXDecode", "BrotliDecode",
};
struct Abbreviation {
  std::string_view name;
  std::string_view full;
};
constexpr std::array<Abbreviation, 6> kRefusedAbbreviations = {{
    {"AHx", "ASCIIHexDecode"},
    {"A85", "ASCII85Decode"},
    {"LZW", "LZWDecode"},
    {"RL", "RunLengthDecode"},
    {"CCF", "CCITTFaxDecode"},
    {"DCT", "DCTDecode"},
}};

bool is_white(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_name_delimiter(unsigned char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\f': case '\r': case ' ':
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool contains_ignore_case(std::string_view hay, std::string_view needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
    return ascii_lower(static_cast<unsigned char>(a)) == ascii_lower(static_cast<unsigned char>(b));
  });
  return it != hay.end();
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The names of the dictionary that are written with #xx escapes, decoded.
// A name such as /Obj#53tm is /ObjStm to the engine, so the tests below must
// see it that way too.
std::vector<std::string> escaped_names(std::string_view dict) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < dict.size(); ++i) {
    if (dict[i] != '/') continue;
    std::size_t end = i + 1;
    while (end < dict.size() && !is_name_delimiter(static_cast<unsigned char>(dict[end]))) ++end;
    std::string_view raw = dict.substr(i + 1, end - i - 1);
    if (raw.find('#') != std::string_view::npos) {
      std::string name;
      bool escaped = false;
      for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == '#' && k + 2 < raw.size()) {
          int hi = hex_value(static_cast<unsigned char>(raw[k + 1]));
          int lo = hex_value(static_cast<unsigned char>(raw[k + 2]));
          if (hi >= 0 && lo >= 0) {
            name.push_back(static_cast<char>(hi * 16 + lo));
            k += 2;
            escaped = true;
            continue;
          }
        }
        name.push_back(raw[k]);
      }
      if (escaped) out.push_back(std::move(name));
    }
    i = end - 1;
  }
  return out;
}

// What the stream's dictionary declares, read from its raw bytes and from its
// escaped names alike.
struct StreamDictionary {
  std::string_view raw;
  std::vector<std::string> names;

  bool is_object_stream() const {
    if (raw.find("/ObjStm") != std::string_view::npos || raw.find("/XRef") != std::string_view::npos) return true;
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.starts_with("ObjStm") || n.starts_with("XRef"); });
  }
  bool mentions_ignore_case(std::string_view full) const {
    if (contains_ignore_case(raw, full)) return true;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return contains_ignore_case(n, full); });
  }
  bool has_name(std::string_view name) const {
    if (has_name_token(raw, name)) return true;
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // The first refused filter it declares, by its full name.
  std::string_view refused_filter() const {
    for (std::string_view full : kRefusedFilters)
      if (mentions_ignore_case(full)) return full;
    for (const auto& a : kRefusedAbbreviations)
      if (has_name(a.name)) return a.full;
    return {};
  }
  bool is_flate() const {
    if (raw.size() >= 11 && contains_ignore_case(raw, "FlateDecode")) return true;
    if (std::any_of(names.begin(), names.end(),
                    [](const std::string& n) { return contains_ignore_case(n, "FlateDecode"); }))
      return true;
    return has_name("Fl");
  }
};

std::string nesting_message() {
  return fmt::format(
      "the document nests arrays/dictionaries more than {} levels deep: pdf_kolim 0.3.78's object parser has no "
      "depth cap (its ParserConfig::max_nesting is dead code; the parser cap lands upstream in 0.3.79, commit "
      "68da2cf8) and would exhaust the native stack and kill the process, so the document is refused here, before "
      "parsing",
      AUDIT_MAX_NESTING);
}

std::string filter_message(std::string_view filter) {
  return fmt::format(
      "this document's object stream declares the {} filter: this pre-scan inflates FlateDecode and unfiltered object "
      "streams only, because the engine behind it parses their contents with an uncapped recursive object parser and "
      "this scan must bound what reaches it: refused as malformed",
      filter);
}

std::string ceiling_message(std::uint64_t ceiling) {
  return fmt::format(
      "a compressed object stream inflates past the {}-byte scan ceiling: refused before parsing (the ceiling bounds "
      "the scan's own memory, so the nesting defense cannot be turned into a decompression bomb)",
      ceiling);
}

std::string budget_message(std::uint64_t budget) {
  return fmt::format(
      "the document's compressed object streams inflate past the {}-byte total scan budget: refused before parsing "
      "(the budget bounds the scan's total work, so many small decompression bombs cannot stall it)",
      budget);
}

// Output space for inflating, reused from one stream to the next: fresh
// zero-filled buffers for each of hundreds of object streams cost more than
// the inflating.
class Scratch {
 public:
  char* data() { return buffer_.get(); }
  std::size_t capacity() const { return capacity_; }
  // Grows to at least `want` bytes keeping the first `keep`; false when the
  // memory cannot be had.
  bool grow(std::size_t want, std::size_t keep) {
    if (want <= capacity_) return true;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[want]);
    if (!bigger) return false;
    if (keep > 0) std::memcpy(bigger.get(), buffer_.get(), keep);
    buffer_ = std::move(bigger);
    capacity_ = want;
    return true;
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

struct Inflated {
  std::string_view data;  // inside the scratch buffer
  bool over = false;      // more than the allowed bytes came out
};

// One-shot decompression of a whole zlib stream, several times faster than
// zlib's incremental inflate, reused for every stream of one audit.
class Decompressor {
 public:
  Decompressor() = default;
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() {
    if (d_) libdeflate_free_decompressor(d_);
  }
  libdeflate_decompressor* get() {
    if (!d_) d_ = libdeflate_alloc_decompressor();
    return d_;
  }

 private:
  libdeflate_decompressor* d_ = nullptr;
};

// Inflates zlib-format data, keeping at most `allowed` + 1 bytes, with
// zlib's incremental inflate. A damaged stream gives what it produced
// before the damage: the engine will read that much too, so the scan must
// see it. (The Adler-32 check value is not computed: a mismatch would only
// end the stream after all its output, which is kept all the same.)
Inflated inflate_incrementally(std::string_view in, std::uint64_t allowed, Scratch& scratch) {
  Inflated r;
  const std::uint64_t cap = allowed + 1;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return r;
  inflateValidate(&zs, 0);
  constexpr std::size_t kInputStep = 1 << 20;
  std::size_t fed = 0;
  std::size_t produced = 0;
  std::size_t room_end = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.capacity(), cap));
  for (;;) {
    if (zs.avail_in == 0 && fed < in.size()) {
      std::size_t step = std::min(kInputStep, in.size() - fed);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      zs.avail_in = static_cast<uInt>(step);
      fed += step;
    }
    if (produced == room_end) {
      if (produced >= cap) break;
      std::uint64_t want = std::max<std::uint64_t>({static_cast<std::uint64_t>(produced) * 2, 64 * 1024,
                                                    static_cast<std::uint64_t>(in.size()) * 4});
      want = std::min(want, cap);
      if (!scratch.grow(static_cast<std::size_t>(want), produced)) break;  // scan what came out so far
      room_end = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.capacity(), cap));
    }
    std::size_t room = std::min<std::size_t>(room_end - produced, std::numeric_limits<uInt>::max());
    zs.next_out = reinterpret_cast<Bytef*>(scratch.data() + produced);
    zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;               // damaged: keep the partial output
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == in.size()) break;  // input ended early
  }
  inflateEnd(&zs);
  r.data = std::string_view(scratch.data(), produced);
  r.over = produced > allowed;
  return r;
}

// The same result as inflate_incrementally. An intact stream is inflated
// in one go (into a buffer grown until it fits, up to `allowed` + 1 bytes);
// a damaged or cut one goes the incremental way, for its partial output.
Inflated inflate_bounded(std::string_view in, std::uint64_t allowed, Scratch& scratch, Decompressor& decompressor) {
  const std::uint64_t cap = allowed + 1;
  libdeflate_decompressor* d = decompressor.get();
  if (!d) return inflate_incrementally(in, allowed, scratch);
  std::uint64_t room = std::max<std::uint64_t>({scratch.capacity(), 64 * 1024, static_cast<std::uint64_t>(in.size()) * 4});
  room = std::min(room, cap);
  for (;;) {
    if (!scratch.grow(static_cast<std::size_t>(room), 0)) return inflate_incrementally(in, allowed, scratch);
    std::size_t used = 0, produced = 0;
    const libdeflate_result rc = libdeflate_zlib_decompress_ex(d, in.data(), in.size(), scratch.data(),
                                                               static_cast<std::size_t>(room), &used, &produced);
    if (rc == LIBDEFLATE_SUCCESS) return Inflated{std::string_view(scratch.data(), produced), produced > allowed};
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) return inflate_incrementally(in, allowed, scratch);
    if (room >= cap) return Inflated{{}, true};  // more than `allowed` + 1 bytes come out
    room = std::min(cap, room * 4);
  }
}

// The bytes the scan acts on.
constexpr std::array<bool, 256> kSyntaxByte = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("%(<>[]s")) t[c] = true;
  return t;
}();

// What the whole-file scan carries into the object streams it audits.
struct StreamAudit {
  const AuditLimits& limits;
  std::uint64_t inflated = 0;
  Scratch scratch{};
  Decompressor decompressor{};
};

AuditResult scan(std::string_view b, StreamAudit* streams);

// The first byte at or after `i` that the scan acts on (or `n`). Decoded
// object streams run to megabytes of which few bytes matter: sixteen at a
// time where the processor allows.
std::size_t next_syntax_byte(std::string_view b, std::size_t i) {
  const std::size_t n = b.size();
#if defined(__SSE2__)
  const __m128i percent = _mm_set1_epi8('%'), paren = _mm_set1_epi8('('), lt = _mm_set1_epi8('<'),
                gt = _mm_set1_epi8('>'), open = _mm_set1_epi8('['), close = _mm_set1_epi8(']'),
                s = _mm_set1_epi8('s');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, percent), _mm_cmpeq_epi8(v, paren)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)), _mm_cmpeq_epi8(v, s)));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  while (i < n && !kSyntaxByte[static_cast<unsigned char>(b[i])]) ++i;
  return i;
}

// The first "(", ")" or backslash at or after `i` (or `n`): literal
// strings can be megabytes long (images kept as base64 text).
std::size_t next_string_byte(std::string_view b, std::size_t i) {
  const std::size_t n = b.size();
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('('), close = _mm_set1_epi8(')'), backslash = _mm_set1_epi8('\\');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)), _mm_cmpeq_epi8(v, backslash));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  while (i < n && b[i] != '(' && b[i] != ')' && b[i] != '\\') ++i;
  return i;
}

// Audits the contents of an object or cross-reference stream.
AuditResult audit_object_stream(const StreamDictionary& dict, std::string_view data, StreamAudit& audit) {
  if (std::string_view refused = dict.refused_filter(); !refused.empty())
    return std::unexpected(filter_message(refused));
  if (!dict.is_flate()) return scan(data, nullptr);
  const AuditLimits& limits = audit.limits;
  const std::uint64_t remaining = limits.inflate_budget - std::min(audit.inflated, limits.inflate_budget);
  const std::uint64_t allowed = std::min(limits.inflate_ceiling, remaining);
  Inflated out = inflate_bounded(data, allowed, audit.scratch, audit.decompressor);
  if (out.over) {
    if (allowed == limits.inflate_ceiling) return std::unexpected(ceiling_message(limits.inflate_ceiling));
    return std::unexpected(budget_message(limits.inflate_budget));
  }
  audit.inflated += out.data.size();
  return scan(out.data, nullptr);
}

// `streams` is null for the nested scans of stream contents, which do not
// look into streams again.
AuditResult scan(std::string_view b, StreamAudit* streams) {
  const std::size_t n = b.size();
  std::size_t i = 0;
  std::uint32_t depth = 0;
  std::size_t outer_start = 0;
  std::size_t closed_start = 0, closed_end = 0;
  bool any_closed = false;

  while (i < n) {
    switch (b[i]) {
      case '%':
        while (i < n && b[i] != '\n' && b[i] != '\r') ++i;
        break;
      case '(': {
        std::size_t level = 1;
        ++i;
        while (i < n && level > 0) {
          i = next_string_byte(b, i);
          if (i >= n) break;
          char c = b[i];
          if (c == '\\') {
            i = std::min(n, i + 2);
            continue;
          }
          if (c == '(') ++level;
          else if (c == ')') --level;
          ++i;
        }
        break;
      }
      case '<':
        if (i + 1 < n && b[i + 1] == '<') {
          if (depth + 1 > AUDIT_MAX_NESTING) return std::unexpected(nesting_message());
          if (depth == 0) outer_start = i;
          ++depth;
          i += 2;
        } else {
          std::size_t close = b.find('>', i + 1);
          i = close == std::string_view::npos ? n : close + 1;
        }
        break;
      case '>':
        if (i + 1 < n && b[i + 1] == '>') {
          if (depth == 1) {
            closed_start = outer_start;
            closed_end = i + 2;
            any_closed = true;
          }
          if (depth > 0) --depth;
          i += 2;
        } else {
          ++i;
        }
        break;
      case '[':
        ++depth;
        if (depth > AUDIT_MAX_NESTING) return std::unexpected(nesting_message());
        ++i;
        break;
      case ']':
        if (depth > 0) --depth;
        ++i;
        break;
      case 's': {
        if (b.substr(i, 6) != "stream") {
          ++i;
          break;
        }
        std::size_t before = i;
        while (before > 0 && is_white(static_cast<unsigned char>(b[before - 1]))) --before;
        if (before == 0 || b[before - 1] != '>') {
          ++i;
          break;
        }
        const std::size_t gt = before - 1;
        std::size_t start = i + 6;
        if (start < n && b[start] == '\r') {
          ++start;
          if (start < n && b[start] == '\n') ++start;
        } else if (start < n && b[start] == '\n') {
          ++start;
        }
        std::size_t end = b.find("endstream", start);
        if (end == std::string_view::npos) end = n;
        if (streams && any_closed && closed_end == gt + 1) {
          StreamDictionary dict{b.substr(closed_start, closed_end - closed_start), {}};
          dict.names = escaped_names(dict.raw);
          if (dict.is_object_stream()) {
            auto r = audit_object_stream(dict, b.substr(start, end - start), *streams);
            if (!r) return r;
          }
        }
        i = end;
        break;
      }
      default:
        // Most bytes mean nothing to the scan; skip them in one run.
        i = next_syntax_byte(b, i + 1);
        break;
    }
  }
  return {};
}

}  // namespace

AuditResult audit_pdf_bytes(std::string_view bytes, bool scan_object_streams) {
  return audit_pdf_bytes(bytes, scan_object_streams, AuditLimits{});
}

AuditResult audit_pdf_bytes(std::string_view bytes, bool scan_object_streams, const AuditLimits& limits) {
  if (!scan_object_streams) return scan(bytes, nullptr);
  StreamAudit streams{limits};
  return scan(bytes, &streams);
}

bool has_name_token(std::string_view bytes, std::string_view name) {
  for (std::size_t p = bytes.find('/'); p != std::string_view::npos; p = bytes.find('/', p + 1)) {
    if (bytes.size() - (p + 1) < name.size()) return false;
    if (bytes.compare(p + 1, name.size(), name) != 0) continue;
    std::size_t after = p + 1 + name.size();
    if (after == bytes.size() || is_name_delimiter(static_cast<unsigned char>(bytes[after]))) return true;
  }
  return false;
}

}  // namespace krel::documents
