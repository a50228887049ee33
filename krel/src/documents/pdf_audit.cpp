#include "documents/pdf_audit.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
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

struct Inflated {
  std::string data;
  bool over = false;  // more than the allowed bytes came out
};

// Inflates zlib-format data, keeping at most `allowed` + 1 bytes. A damaged
// stream gives what it produced before the damage: the engine will read that
// much too, so the scan must see it.
Inflated inflate_bounded(std::string_view in, std::uint64_t allowed) {
  Inflated r;
  const std::uint64_t cap = allowed + 1;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return r;
  constexpr std::size_t kInputStep = 1 << 20;
  std::size_t fed = 0;
  std::size_t produced = 0;
  for (;;) {
    if (zs.avail_in == 0 && fed < in.size()) {
      std::size_t step = std::min(kInputStep, in.size() - fed);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      zs.avail_in = static_cast<uInt>(step);
      fed += step;
    }
    if (produced == r.data.size()) {
      if (produced >= cap) break;
      std::uint64_t want = std::max<std::uint64_t>({static_cast<std::uint64_t>(r.data.size()) * 2, 64 * 1024,
                                                    static_cast<std::uint64_t>(in.size()) * 4});
      want = std::min(want, cap);
      try {
        r.data.resize(static_cast<std::size_t>(want));
      } catch (const std::bad_alloc&) {
        break;  // scan what came out so far
      }
    }
    std::size_t room = std::min<std::size_t>(r.data.size() - produced, std::numeric_limits<uInt>::max());
    zs.next_out = reinterpret_cast<Bytef*>(r.data.data() + produced);
    zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;               // damaged: keep the partial output
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == in.size()) break;  // input ended early
  }
  inflateEnd(&zs);
  r.data.resize(produced);
  r.over = produced > allowed;
  return r;
}

// The bytes the scan acts on.
constexpr std::array<bool, 256> kSyntaxByte = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("%(<>[]s")) t[c] = true;
  return t;
}();

AuditResult scan(std::string_view b, bool scan_object_streams, const AuditLimits& limits, std::uint64_t& inflated);

// Audits the contents of an object or cross-reference stream.
AuditResult audit_object_stream(const StreamDictionary& dict, std::string_view data, const AuditLimits& limits,
                                std::uint64_t& inflated) {
  if (std::string_view refused = dict.refused_filter(); !refused.empty())
    return std::unexpected(filter_message(refused));
  if (!dict.is_flate()) {
    std::uint64_t unused = 0;
    return scan(data, false, limits, unused);
  }
  const std::uint64_t remaining = limits.inflate_budget - std::min(inflated, limits.inflate_budget);
  const std::uint64_t allowed = std::min(limits.inflate_ceiling, remaining);
  Inflated out = inflate_bounded(data, allowed);
  if (out.over) {
    if (allowed == limits.inflate_ceiling) return std::unexpected(ceiling_message(limits.inflate_ceiling));
    return std::unexpected(budget_message(limits.inflate_budget));
  }
  inflated += out.data.size();
  std::uint64_t unused = 0;
  return scan(out.data, false, limits, unused);
}

AuditResult scan(std::string_view b, bool scan_object_streams, const AuditLimits& limits, std::uint64_t& inflated) {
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
        if (scan_object_streams && any_closed && closed_end == gt + 1) {
          StreamDictionary dict{b.substr(closed_start, closed_end - closed_start), {}};
          dict.names = escaped_names(dict.raw);
          if (dict.is_object_stream()) {
            auto r = audit_object_stream(dict, b.substr(start, end - start), limits, inflated);
            if (!r) return r;
          }
        }
        i = end;
        break;
      }
      default:
        // Most bytes mean nothing to the scan; skip them in one tight run.
        ++i;
        while (i < n && !kSyntaxByte[static_cast<unsigned char>(b[i])]) ++i;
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
  std::uint64_t inflated = 0;
  return scan(bytes, scan_object_streams, limits, inflated);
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
