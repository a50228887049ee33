// Rebuilding the cross-reference table and trailer of a damaged file by
// scanning its bytes.
#include "document/reconstruct.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "document/keyword_search.h"
#include "document/resolve.h"
#include "pdf_kolim/lexer.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim::document_detail {

namespace {

constexpr std::string_view kTarget = kReconstructionTarget;
constexpr std::size_t npos = std::string_view::npos;

// ------------------------------------------------------------ character classes
// Headers and trailer keywords are matched with Unicode digits and white
// space over the raw bytes: a class matches a whole well-formed UTF-8
// sequence, never a lone or broken byte.

// Length of the code point at `i` when it satisfies `pred`, else 0.
template <typename Pred>
std::size_t class_at(std::string_view s, std::size_t i, Pred pred) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  if (p[0] < 0x80) return pred(static_cast<char32_t>(p[0])) ? 1 : 0;
  auto seq = platform::utf8::sequence_at(p, s.size() - i);
  if (seq.length == 0) return 0;
  char32_t c = p[0] & (0xFF >> (seq.length + 1));
  for (std::size_t k = 1; k < seq.length; ++k) c = (c << 6) | (p[k] & 0x3F);
  return pred(c) ? seq.length : 0;
}

bool unicode_digit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// Which bytes can begin the UTF-8 form of a decimal digit (any script):
// the scan skips every other byte without decoding it, which matters for
// the megabytes of binary stream data a damaged file is mostly made of.
const std::array<bool, 256>& digit_lead_bytes() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
    u_enumCharTypes(
        [](const void* context, UChar32 start, UChar32 limit, UCharCategory type) -> UBool {
          if (type != U_DECIMAL_DIGIT_NUMBER) return true;
          auto& lead = *static_cast<std::array<bool, 256>*>(const_cast<void*>(context));
          for (UChar32 c = std::max<UChar32>(start, 0x80); c < limit; ++c) {
            std::string utf8;
            platform::utf8::append_code_point(utf8, static_cast<char32_t>(c));
            lead[static_cast<unsigned char>(utf8[0])] = true;
          }
          return true;
        },
        &t);
    return t;
  }();
  return table;
}

bool unicode_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return platform::unicode::is_white_space(c);
}

// End of the run of `pred` characters starting at `i`.
template <typename Pred>
std::size_t run_end(std::string_view s, std::size_t i, Pred pred) {
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!pred(static_cast<char32_t>(b))) break;
      ++i;
      continue;
    }
    std::size_t len = class_at(s, i, pred);
    if (len == 0) break;
    i += len;
  }
  return i;
}

// A run of ASCII decimal digits as an unsigned number; digits of other
// scripts and overflow fail.
template <typename T>
std::optional<T> ascii_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return platform::parse_unsigned<T>(digits);
}

bool body_start_byte(unsigned char b) {
  switch (b) {
    case '(': case '-': case '/': case '<': case '[': case 'f': case 'n': case 't':
      return true;
    default:
      return b >= '0' && b <= '9';
  }
}

bool header_blank(unsigned char b) { return b == 0x20 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D; }

// ------------------------------------------------------------ recovery reads
// Where a recovery read starting at an offset stops: at the end of the line
// (after a line feed, or at the end of the file) that completes the first
// "endobj" from the offset on. Reading line by line and searching the text
// read so far after each line stops at the same place. Queries at rising
// offsets reuse the previous searches, so a sweep costs one pass.
class SpanFinder {
 public:
  explicit SpanFinder(std::string_view buffer) : buf_(buffer) {}

  // The end of the text a read from `offset` accumulates.
  std::size_t end_of_read(std::size_t offset) {
    std::size_t j = next_endobj(offset);
    if (j == npos) return buf_.size();
    std::size_t lf = next_lf(j + 6);
    return lf == npos ? buf_.size() : lf + 1;
  }

 private:
  std::size_t next_endobj(std::size_t o) {
    if (!(endobj_valid_ && o >= endobj_from_ && (endobj_at_ == npos || endobj_at_ >= o))) {
      endobj_from_ = o;
      endobj_at_ = find_keyword(buf_, "endobj", o);
      endobj_valid_ = true;
    }
    return endobj_at_;
  }
  std::size_t next_lf(std::size_t o) {
    if (!(lf_valid_ && o >= lf_from_ && (lf_at_ == npos || lf_at_ >= o))) {
      lf_from_ = o;
      lf_at_ = o >= buf_.size() ? npos : buf_.find('\n', o);
      lf_valid_ = true;
    }
    return lf_at_;
  }

  std::string_view buf_;
  bool endobj_valid_ = false, lf_valid_ = false;
  std::size_t endobj_from_ = 0, endobj_at_ = npos, lf_from_ = 0, lf_at_ = npos;
};

PdfResult<Object> parse_recovered(std::string_view text) {
  auto number = read_token(text);
  if (!number) return std::unexpected(PdfError::parse(0, "failed to parse object number: " + number.error().display()));
  auto generation = read_token(number->rest);
  if (!generation)
    return std::unexpected(PdfError::parse(0, "failed to parse generation: " + generation.error().display()));
  auto keyword = read_token(generation->rest);
  if (!keyword)
    return std::unexpected(PdfError::parse(0, "failed to parse 'obj' keyword: " + keyword.error().display()));
  auto object = parse_pdf_object(keyword->rest);
  if (!object) return std::unexpected(PdfError::parse(0, "failed to parse object: " + object.error().display()));
  return std::move(object->object);
}

PdfResult<Object> read_with(SpanFinder& spans, std::string_view buffer, std::uint64_t offset) {
  std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, buffer.size()));
  std::size_t end = spans.end_of_read(from);
  if (end - from > kRecoveryObjectBytes) return std::unexpected(PdfError::invalid_pdf("Object too large"));
  return parse_recovered(buffer.substr(from, end - from));
}

// ------------------------------------------------------------ dictionary tests

const Dictionary* nonempty_dict(const Object& object) {
  const Dictionary* d = object.dict();
  return d && !d->empty() ? d : nullptr;
}

// The /Type name of a non-empty dictionary, or null.
const std::string* type_name_of(const Object& object) {
  const Dictionary* d = nonempty_dict(object);
  if (!d) return nullptr;
  const Object* type = d->get("Type");
  return type ? type->as_name() : nullptr;
}

// What the catalog and page-tree searches need to know of one object, so
// that each object of the scan list is parsed once.
struct Summary {
  std::optional<std::string> error;  // the read failed
  bool catalog = false;
  bool page = false;
  bool pages = false;
  bool has_parent = false;
  bool objstm = false;
};

Summary summarize(const PdfResult<Object>& read) {
  Summary s;
  if (!read) {
    s.error = read.error().display();
    return s;
  }
  s.catalog = is_catalog_dict(*read);
  if (const std::string* type = type_name_of(*read)) {
    s.page = *type == "Page";
    s.pages = *type == "Pages";
    s.objstm = *type == "ObjStm";
    s.has_parent = read->dict()->contains("Parent");
  }
  return s;
}

// Records the first /Pages node and the first one without /Parent.
struct PagesSeen {
  std::optional<std::uint32_t> first;
  std::optional<std::uint32_t> first_root;
  void note(std::uint32_t id, bool has_parent) {
    if (!first) first = id;
    if (!has_parent && !first_root) first_root = id;
  }
  std::uint32_t surviving() const { return first_root ? *first_root : *first; }
};

Object flat_pages_node(std::vector<std::uint32_t> pages) {
  std::sort(pages.begin(), pages.end());
  Array kids;
  for (std::uint32_t id : pages) kids.push_back(Object::reference(id, 0));
  Dictionary node;
  node.set("Type", Object::name("Pages"));
  node.set("Count", Object::integer(static_cast<std::int64_t>(pages.size())));
  node.set("Kids", Object(std::move(kids)));
  node.set("MediaBox", Object(Array{Object::integer(0), Object::integer(0), Object::integer(612), Object::integer(792)}));
  return Object(std::move(node));
}

PdfError no_catalog_number() {
  return PdfError::invalid_pdf(
      "Cannot reconstruct: the file's object numbering leaves no free number for a synthesized Catalog");
}
PdfError no_pages_number() {
  return PdfError::invalid_pdf(
      "Cannot reconstruct: the file's object numbering leaves no free number for a synthesized /Pages node");
}

}  // namespace

// ------------------------------------------------------------ header scan

void scan_headers_between(std::string_view buffer, std::size_t from, std::size_t to, HeaderScan& scan) {
  const std::size_t n = buffer.size();
  const std::array<bool, 256>& lead = digit_lead_bytes();
  std::size_t i = from;
  while (i < to) {
    if (!lead[static_cast<unsigned char>(buffer[i])]) {
      // Only a byte that may begin a digit begins a header.
      ++i;
      while (i < to && !lead[static_cast<unsigned char>(buffer[i])]) ++i;
      continue;
    }
    if (class_at(buffer, i, unicode_digit) == 0) {
      ++i;
      continue;
    }
    // "(\d+)\s+(\d+)\s+obj": the classes do not overlap, so the greedy runs
    // are the only way to match, and a failed start also fails at every
    // later position inside its first run.
    const std::size_t start = i;
    const std::size_t num_end = run_end(buffer, start, unicode_digit);
    const std::size_t gen_start = run_end(buffer, num_end, unicode_space);
    std::size_t gen_end = gen_start, kw = gen_start;
    bool matched = false;
    if (gen_start > num_end) {
      gen_end = run_end(buffer, gen_start, unicode_digit);
      if (gen_end > gen_start) {
        kw = run_end(buffer, gen_end, unicode_space);
        matched = kw > gen_end && buffer.substr(kw, 3) == "obj";
      }
    }
    if (!matched) {
      i = num_end;
      continue;
    }
    const std::size_t match_end = kw + 3;
    i = match_end;

    auto number = ascii_number<std::uint32_t>(buffer.substr(start, num_end - start));
    if (!number) {
      LOG_WARN(kTarget, "Failed to parse object number at offset {}", start);
      continue;
    }
    auto generation = ascii_number<std::uint16_t>(buffer.substr(gen_start, gen_end - gen_start));
    if (!generation) {
      LOG_WARN(kTarget, "Failed to parse generation number at offset {}", start);
      continue;
    }
    std::size_t p = match_end;
    while (p < n && header_blank(static_cast<unsigned char>(buffer[p]))) ++p;
    if (p < n) {
      const unsigned char next = static_cast<unsigned char>(buffer[p]);
      if (!body_start_byte(next)) {
        LOG_DEBUG(kTarget, "Skipping false positive object header at offset {} (next byte: 0x{:02x} '{}')", start,
                  next, next >= 0x21 && next <= 0x7E ? static_cast<char>(next) : '?');
        continue;
      }
      LOG_DEBUG(kTarget, "Validated object {} gen {} at offset {}", *number, *generation, start);
    }
    scan.table.insert(*number, XrefEntry{XrefEntryType::Uncompressed, start, *generation, true});
    ++scan.accepted;
  }
}

namespace {
// A byte that can be part of a digit or a white-space character in UTF-8.
bool may_be_digit_or_space(unsigned char b) {
  return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 0x09 && b <= 0x0D) || b == 0x20;
}
}  // namespace

HeaderScan scan_object_headers(std::string_view buffer) {
  // Every header ends with "obj" and consists of digits and white space
  // before it: only the stretch of such bytes before each "obj" (found by a
  // fast substring search) is scanned, which finds the same headers as a
  // scan of the whole buffer since no header can cross any other byte.
  HeaderScan scan;
  std::size_t done = 0;
  for (std::size_t k = find_keyword(buffer, "obj"); k != npos; k = find_keyword(buffer, "obj", k + 3)) {
    std::size_t from = k;
    while (from > done && may_be_digit_or_space(static_cast<unsigned char>(buffer[from - 1]))) --from;
    scan_headers_between(buffer, from, k + 3, scan);
    done = k + 3;
  }
  return scan;
}

// ------------------------------------------------------------ recovery reads

PdfResult<Object> load_object_for_recovery(const ByteSource& source, std::uint64_t offset) {
  SpanFinder spans(source.all());
  return read_with(spans, source.all(), offset);
}

bool is_catalog_dict(const Object& object) {
  const std::string* type = type_name_of(object);
  return type && *type == "Catalog";
}

Dictionary synthesize_catalog(std::uint32_t pages_id, std::uint16_t pages_gen) {
  Dictionary catalog;
  catalog.set("Type", Object::name("Catalog"));
  catalog.set("Pages", Object::reference(pages_id, pages_gen));
  return catalog;
}

// ------------------------------------------------------------ trailer choice

PdfResult<TrailerChoice> find_reconstruction_trailer(std::string_view buffer, const ByteSource& source,
                                                     const XrefTable& table) {
  // A. Trailers written in the file.
  LOG_DEBUG(kTarget, "Searching for trailer dictionary...");
  std::optional<Object> kept;
  std::uint64_t kept_offset = 0;
  struct Fallback {
    Object value;
    std::uint64_t offset;
  };
  std::map<std::string, Fallback> fallback;  // Encrypt, ID, Info
  std::uint64_t reread_bytes = 0;
  for (std::size_t from = 0; from < buffer.size();) {
    std::size_t k = buffer.find("trailer", from);
    if (k == npos) break;
    std::size_t open = run_end(buffer, k + 7, unicode_space);
    if (buffer.substr(open, 2) != "<<") {
      from = k + 1;
      continue;
    }
    from = open + 2;
    LOG_DEBUG(kTarget, "Found trailer keyword at offset {}", k);
    // A trailer is short: a small window nearly always decides. Only an
    // undecided parse (a failure, or a container cut at the window's end)
    // is read again from the large window, and those rereads share a budget.
    const std::string_view rest = buffer.substr(k + 7);
    std::string_view window = rest.substr(0, kTrailerFirstWindow);
    auto parsed = parse_pdf_object(window);
    const bool decided = window.size() == rest.size() || (parsed && !parsed->rest.empty());
    if (!decided) {
      window = rest.substr(0, kTrailerCandidateBytes);
      if (reread_bytes + window.size() > kTrailerSearchBudget) {
        LOG_WARN(kTarget, "Trailer search stopped at offset {}: rereads of undecided candidates exceed {} bytes", k,
                 kTrailerSearchBudget);
        break;
      }
      reread_bytes += window.size();
      parsed = parse_pdf_object(window);
    }
    if (!parsed) {
      LOG_WARN(kTarget, "Failed to parse trailer dictionary at offset {}: {}", k, parsed.error().display());
      continue;
    }
    if (window.size() < rest.size() && parsed->rest.empty()) {
      LOG_WARN(kTarget, "Failed to parse trailer dictionary at offset {}: {}", k,
               fmt::format("dictionary longer than {} bytes", kTrailerCandidateBytes));
      continue;
    }
    const Dictionary* d = parsed->object.dict();
    if (d && !d->empty() && d->contains("Root")) {
      kept = std::move(parsed->object);
      kept_offset = k;
      continue;
    }
    if (d) {
      for (std::string_view key : {"Encrypt", "ID", "Info"})
        if (const Object* v = d->get(key)) fallback.insert_or_assign(std::string(key), Fallback{*v, k});
    }
    LOG_DEBUG(kTarget,
              "Parsed trailer at offset {} has no /Root \u2014 skipping (Catalog located by object scan; /Encrypt /ID "
              "/Info preserved)",
              k);
  }
  if (kept) {
    if (Dictionary* d = kept->as_dictionary_mut()) {
      for (auto& [key, f] : fallback)
        if (!d->contains(key) || f.offset > kept_offset) d->set(key, f.value);
    }
    LOG_INFO(kTarget, "Successfully parsed trailer dictionary (last /Root-bearing occurrence)");
    return TrailerChoice{std::move(*kept), {}};
  }

  // B. A minimal trailer over a catalog found or made up.
  LOG_INFO(kTarget, "No /Root-bearing trailer found; reconstructing minimal trailer via Catalog scan...");
  std::vector<std::uint32_t> scan_list;
  std::uint32_t highest = 0;
  scan_list.reserve(table.size());
  for (const auto& [id, entry] : table) {
    scan_list.push_back(id);
    highest = std::max(highest, id);
  }
  std::sort(scan_list.begin(), scan_list.end());
  if (scan_list.size() > kRecoveryScanObjects) scan_list.resize(kRecoveryScanObjects);

  // Where each read ends is found in one sweep over rising offsets.
  std::unordered_map<std::uint32_t, std::uint64_t> offsets;
  std::vector<std::uint64_t> sorted_offsets;
  for (std::uint32_t id : scan_list) {
    std::uint64_t off = table.get(id)->offset;
    offsets.emplace(id, off);
    sorted_offsets.push_back(off);
  }
  std::sort(sorted_offsets.begin(), sorted_offsets.end());
  std::unordered_map<std::uint64_t, std::size_t> read_end;
  {
    SpanFinder spans(buffer);
    for (std::uint64_t off : sorted_offsets) {
      std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(off, buffer.size()));
      read_end.emplace(off, spans.end_of_read(from));
    }
  }
  // Reads of separate objects cover separate text, so together they stay
  // near the file's size; only headers nested inside other objects make
  // them overlap, and that is where the budget stops the scans.
  const std::uint64_t read_budget = kRecoveryReadBudgetBase + kRecoveryReadBudgetPerFileByte * buffer.size();
  std::uint64_t read_bytes = 0;
  bool budget_logged = false;
  auto read = [&](std::uint32_t id) -> PdfResult<Object> {
    std::uint64_t off = offsets.at(id);
    std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(off, buffer.size()));
    std::size_t end = read_end.at(off);
    if (end - from > kRecoveryObjectBytes) return std::unexpected(PdfError::invalid_pdf("Object too large"));
    if (read_bytes + (end - from) > read_budget) {
      if (!budget_logged) {
        LOG_WARN(kTarget, "Recovery reads stopped at object {}: {} bytes read, budget {} bytes", id, read_bytes,
                 read_budget);
        budget_logged = true;
      }
      return std::unexpected(
          PdfError::invalid_pdf(fmt::format("recovery read budget of {} bytes exhausted", read_budget)));
    }
    read_bytes += end - from;
    return parse_recovered(buffer.substr(from, end - from));
  };
  (void)source;

  Object trailer_root;
  std::vector<ScannedObject> synthesized;

  // B2. Catalog scan; the summaries serve the later searches.
  LOG_DEBUG(kTarget, "Scanning objects to find catalog...");
  std::vector<Summary> summaries;
  summaries.reserve(scan_list.size());
  std::optional<ObjectRef> root;
  for (std::uint32_t id : scan_list) {
    auto object = read(id);
    summaries.push_back(summarize(object));
    if (!object) {
      LOG_DEBUG(kTarget, "Failed to load object {} at offset {}: {}", id, offsets.at(id), *summaries.back().error);
      continue;
    }
    if (summaries.back().catalog) {
      std::uint16_t gen = table.get(id)->generation;
      LOG_INFO(kTarget, "Found catalog: object {} gen {}", id, gen);
      root = ObjectRef(id, gen);
      break;
    }
  }

  if (!root) {
    // B3, B4. A Catalog over a surviving /Pages node or over a flat one.
    if (highest == UINT32_MAX) return std::unexpected(no_catalog_number());
    std::vector<std::uint32_t> pages;
    PagesSeen seen;
    for (std::size_t i = 0; i < scan_list.size(); ++i) {
      const Summary& s = summaries[i];
      if (s.page) pages.push_back(scan_list[i]);
      if (s.pages) seen.note(scan_list[i], s.has_parent);
    }
    if (seen.first) {
      LOG_INFO(kTarget, "Recovery: synthesizing Catalog -> surviving /Pages object {}", seen.surviving());
      synthesized.push_back({ObjectRef(highest + 1, 0), Object(synthesize_catalog(seen.surviving(), 0))});
      root = ObjectRef(highest + 1, 0);
    } else if (!pages.empty()) {
      LOG_INFO(kTarget, "Recovery: synthesizing flat /Pages over {} orphan pages", pages.size());
      if (highest == UINT32_MAX - 1) return std::unexpected(no_pages_number());
      synthesized.push_back({ObjectRef(highest + 2, 0), flat_pages_node(std::move(pages))});
      synthesized.push_back({ObjectRef(highest + 1, 0), Object(synthesize_catalog(highest + 2, 0))});
      root = ObjectRef(highest + 1, 0);
    }
  }

  if (!root) {
    // B5. The objects packed in object streams.
    std::optional<std::uint32_t> catalog;
    std::vector<std::uint32_t> pages;
    PagesSeen seen;
    std::uint32_t packed_highest = 0;
    for (std::size_t i = 0; i < scan_list.size(); ++i) {
      if (!summaries[i].objstm) continue;
      auto stream = read(scan_list[i]);
      if (!stream) continue;
      auto objects = parse_object_stream(*stream, nullptr, 0, 0);
      if (!objects) continue;
      for (auto& [n, object] : *objects) {
        packed_highest = std::max(packed_highest, n);
        if (const std::string* type = type_name_of(object)) {
          if (*type == "Page") pages.push_back(n);
          if (*type == "Pages") seen.note(n, object.dict()->contains("Parent"));
          if (*type == "Catalog" && !catalog) catalog = n;
        }
        synthesized.push_back({ObjectRef(n, 0), std::move(object)});
      }
    }
    const std::uint32_t m = std::max(highest, packed_highest);
    if (catalog) {
      LOG_INFO(kTarget, "Recovery: Catalog {} recovered from an object stream", *catalog);
      root = ObjectRef(*catalog, 0);
    } else {
      if (m == UINT32_MAX) return std::unexpected(no_catalog_number());
      if (!seen.first && pages.empty())
        return std::unexpected(PdfError::invalid_pdf("Could not find catalog or any page in reconstructed xref"));
      if (seen.first) {
        synthesized.push_back({ObjectRef(m + 1, 0), Object(synthesize_catalog(seen.surviving(), 0))});
      } else {
        LOG_INFO(kTarget, "Recovery: flat /Pages over {} ObjStm-packed pages", pages.size());
        if (m + 1 == UINT32_MAX) return std::unexpected(no_pages_number());
        synthesized.push_back({ObjectRef(m + 2, 0), flat_pages_node(std::move(pages))});
        synthesized.push_back({ObjectRef(m + 1, 0), Object(synthesize_catalog(m + 2, 0))});
      }
      root = ObjectRef(m + 1, 0);
    }
  }

  // B6. The minimal trailer.
  Dictionary trailer;
  for (auto& [key, f] : fallback) trailer.set(key, std::move(f.value));
  trailer.set("Root", Object(*root));
  trailer.set("Size", Object::integer(static_cast<std::int64_t>(table.size())));
  return TrailerChoice{Object(std::move(trailer)), std::move(synthesized)};
}

// ------------------------------------------------------------ probes and offset map

bool probe_object_header(const ByteSource& source, const XrefTable& table, std::uint32_t number) {
  const XrefEntry* entry = table.get(number);
  if (!entry) return false;
  if (entry->entry_type == XrefEntryType::Compressed) return true;
  std::string_view bytes = source.read_at(entry->offset, 32);
  if (bytes.empty()) return false;
  std::string text = platform::utf8::decode_lossy(bytes);
  std::string_view rest = text;
  std::string_view tokens[3];
  for (auto& token : tokens) {
    rest = platform::unicode::trim_white_space_start(rest);
    std::size_t len = 0;
    while (len < rest.size()) {
      std::size_t c = class_at(rest, len, unicode_space);
      if (c != 0) break;
      auto seq = platform::utf8::sequence_at(reinterpret_cast<const unsigned char*>(rest.data()) + len,
                                             rest.size() - len);
      len += seq.length ? seq.length : 1;
    }
    token = rest.substr(0, len);
    rest.remove_prefix(len);
  }
  return platform::parse_unsigned<std::uint32_t>(tokens[0]) && platform::parse_unsigned<std::uint16_t>(tokens[1]) &&
         tokens[2].starts_with("obj");
}

PdfDocument::OffsetMap scan_line_start_headers(std::string_view buffer) {
  PdfDocument::OffsetMap map;
  const std::size_t n = buffer.size();
  auto digit = [&](std::size_t i) { return i < n && buffer[i] >= '0' && buffer[i] <= '9'; };
  std::size_t p = 0;
  while (p < n) {
    if (p > 0 && buffer[p - 1] != '\n' && buffer[p - 1] != '\r') {
      // Jump to the next line start.
      std::size_t next = buffer.find_first_of("\r\n", p);
      if (next == npos) break;
      p = next + 1;
      continue;
    }
    std::size_t q = p;
    while (digit(q)) ++q;
    bool ok = q > p && q < n && buffer[q] == ' ';
    std::optional<std::uint32_t> id;
    if (ok) id = platform::parse_unsigned<std::uint32_t>(buffer.substr(p, q - p));
    ok = ok && id.has_value();
    std::size_t r = q + 1;
    if (ok) {
      while (digit(r)) ++r;
      ok = r < n && buffer[r] == ' ' && buffer.substr(r + 1, 3) == "obj";
    }
    std::size_t after = r + 4;
    if (ok && after < n) {
      char c = buffer[after];
      ok = c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '<';
    }
    if (!ok) {
      ++p;
      continue;
    }
    map.emplace(*id, p);
    p = after;
  }
  return map;
}

}  // namespace pdf_kolim::document_detail
