// Reading one object stored directly in the file: a tolerant header check
// with re-synchronisation on shifted offsets, the body up to "endobj",
// string decryption, and the cache.
#include <array>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "document/keyword_search.h"
#include "document/resolve.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace document_detail {

void decrypt_object_strings(const SecurityHandler& handler, Object& object, std::uint32_t number,
                            std::uint16_t generation) {
  // Explicit worklist: objects from the parser nest at most 100 levels, but
  // no recursion is needed to walk them.
  std::vector<Object*> work{&object};
  while (!work.empty()) {
    Object* o = work.back();
    work.pop_back();
    if (o->is_string()) {
      const std::string& stored = *o->as_string();
      auto plain = decrypt_object_data(handler, byte_view(stored), number, generation, CryptTarget::String);
      if (!plain) {
        LOG_DEBUG(kDocumentTarget, "String decryption failed for object {} {}: {}", number, generation,
                  plain.error().display());
        continue;
      }
      *o = Object::string(std::string(plain->begin(), plain->end()));
    } else if (auto* a = o->as_array_mut()) {
      for (Object& item : a->items_mut()) work.push_back(&item);
    } else if (auto* d = o->as_dictionary_mut()) {
      for (auto& [key, value] : d->entries_mut()) work.push_back(&value);
    } else if (auto* s = o->as_stream_mut()) {
      for (auto& [key, value] : s->dict.entries_mut()) work.push_back(&value);
    }
  }
}

PdfError make_generation_error(std::uint64_t offset, const std::vector<std::string_view>& tokens) {
  return PdfError::parse(offset, fmt::format("Invalid generation number in header: {}",
                                             tokens.size() > 1 ? tokens[1] : std::string_view()));
}

}  // namespace document_detail

namespace {

constexpr std::string_view kObjKeyword = "obj";

// Where the last line feed of the file is, found once per document, so that
// lines of files whose lines end with a lone carriage return are measured
// without scanning to the end of the file on every read.
struct LineFeedIndex {
  std::once_flag once;
  std::optional<std::uint64_t> last;
  // The last long search: every position in [from, found] has its line
  // end at found, so objects inside one long line share one search.
  std::mutex mutex;
  std::size_t from = 0;
  std::size_t found = 0;
};

class Lines {
  static constexpr std::size_t kLongLine = 4096;

 public:
  Lines(PdfDocument& doc) : all_(doc.source().all()), index_(doc.state<LineFeedIndex>()) {
    std::call_once(index_.once, [&] {
      const void* p = all_.empty() ? nullptr : memrchr(all_.data(), '\n', all_.size());
      if (p) index_.last = static_cast<const char*>(p) - all_.data();
    });
  }
  std::string_view all() const { return all_; }
  // End of the line starting at `pos`: just after its line feed, or the end.
  std::size_t end_of_line(std::size_t pos) const {
    if (pos >= all_.size()) return all_.size();
    if (!index_.last || pos > *index_.last) return all_.size();
    {
      std::lock_guard lock(index_.mutex);
      if (index_.found > 0 && pos >= index_.from && pos <= index_.found) return index_.found + 1;
    }
    const void* p = std::memchr(all_.data() + pos, '\n', all_.size() - pos);
    // A line feed exists at or after pos (pos <= last).
    const auto at = static_cast<std::size_t>(static_cast<const char*>(p) - all_.data());
    if (at - pos > kLongLine) {
      std::lock_guard lock(index_.mutex);
      index_.from = pos;
      index_.found = at;
    }
    return at + 1;
  }

 private:
  std::string_view all_;
  LineFeedIndex& index_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first acceptable "obj" of the header text (not "endobj", not part of
// a word).
bool has_keyword(std::string_view text) {
  for (std::size_t p = text.find(kObjKeyword); p != std::string_view::npos; p = text.find(kObjKeyword, p + 1)) {
    if (p == 0) return true;
    if (p >= 3 && text.substr(p - 3, 3) == "end") continue;
    const char before = text[p - 1];
    if (before == '\t' || before == '\n' || before == '\f' || before == '\r' || before == ' ' || is_digit(before))
      return true;
  }
  return false;
}

// The white-space separated tokens of the header up to and including the
// first one that begins with "obj" (later tokens are never looked at); they
// point into `text`.
std::vector<std::string_view> header_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  tokens.reserve(4);  // "N G obj" and at most one more: one allocation
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  auto close = [&](std::size_t end) {
    tokens.emplace_back(text.substr(start, end - start));
    start = std::string_view::npos;
    return tokens.back().starts_with(kObjKeyword);
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    bool white;
    if (c < 0x80) {
      ++pos;
      white = c == ' ' || (c >= '\t' && c <= '\r');
    } else {
      white = platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos));
    }
    if (white) {
      if (start != std::string_view::npos && close(at)) return tokens;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) close(text.size());
  return tokens;
}

void push_eof_warning(PdfDocument& doc, std::string message) {
  doc.warning_list().push(
      StructuredWarning{WarningCategory::EofPremature, std::nullopt, std::move(message), std::string_view("7.5")});
}

std::string_view failure_reason(const ParseFailure& f) {
  if (f.severity == ParseSeverity::Incomplete) return "Incomplete data";
  switch (f.kind) {
    case ParseKind::Tag: return "Expected tag not found";
    case ParseKind::Eof: return "Unexpected EOF";
    case ParseKind::Fail: return "Parse failed";
    default: return "Parse error";
  }
}

// The header of `ref` within 100 bytes before to 10 bytes after `offset`.
// A match must start at a token boundary: "112 0 obj" is not object 12.
PdfResult<std::uint64_t> search_header_backwards(std::string_view all, ObjectRef ref, std::uint64_t offset) {
  if (offset == 0) return std::unexpected(PdfError::parse(0, "Cannot search backwards from offset 0"));
  const std::uint64_t w = std::min<std::uint64_t>(offset, 100);
  const std::uint64_t start = offset - w;
  if (start >= all.size()) return std::unexpected(PdfError::parse(offset, "Could not read backwards search region"));
  std::string_view buffer = all.substr(start, std::min<std::uint64_t>(w + 100, all.size() - start));
  if (buffer.empty()) return std::unexpected(PdfError::parse(offset, "Could not read backwards search region"));

  const std::string p1 = fmt::format("{} {} obj", ref.id, ref.gen);
  const std::array<std::string, 4> patterns = {p1, fmt::format("{}  {} obj", ref.id, ref.gen),
                                               fmt::format("{}\t{} obj", ref.id, ref.gen),
                                               fmt::format("{} {}\tobj", ref.id, ref.gen)};
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    const std::string& pattern = patterns[k];
    std::optional<std::int64_t> best;
    for (std::size_t i = buffer.find(pattern); i != std::string_view::npos; i = buffer.find(pattern, i + 1)) {
      const std::uint64_t at = start + i;
      if (at > 0 && is_digit(all[at - 1])) continue;
      const std::int64_t d = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(offset);
      if (d < -100 || d > 10) continue;
      if (!best || std::llabs(d) < std::llabs(*best)) best = d;
    }
    if (!best) continue;
    const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + *best);
    if (k == 0)
      LOG_DEBUG(kDocumentTarget, "Found object header '{}' at offset {} ({:+} bytes from xref at {})", p1, at, *best,
                offset);
    else
      LOG_DEBUG(kDocumentTarget, "Found object header '{}' at offset {} ({:+} bytes, pattern match)", p1, at, *best);
    return at;
  }
  return std::unexpected(
      PdfError::parse(offset, fmt::format("Could not find object header '{}' within {} bytes before offset", p1, w)));
}

}  // namespace

PdfResult<Object> PdfDocument::read_object_at(ObjectRef ref, std::uint64_t offset, bool is_retry) {
  const std::uint32_t id = ref.id;
  const std::uint16_t gen = ref.gen;
  Lines lines(*this);
  const std::string_view all = lines.all();

  if (offset >= all.size()) {
    std::string m = fmt::format("Unexpected EOF while reading object {} header", id);
    LOG_WARN(kDocumentTarget, "{}", m);
    push_eof_warning(*this, std::move(m));
    return std::unexpected(PdfError::UnexpectedEof{});
  }

  // Header phase: up to five lines, of which a bounded window is examined
  // (a file whose lines end with a lone carriage return is one long line).
  const std::size_t first_start = static_cast<std::size_t>(offset);
  const std::size_t first_end = lines.end_of_line(first_start);
  std::size_t window = limits::kObjectHeaderWindowBytes;
  auto take_window = [&](std::string_view line) {
    std::string_view part = line.substr(0, std::min(line.size(), window));
    window -= part.size();
    return platform::utf8::decode_lossy(part);
  };
  std::string header = take_window(all.substr(first_start, first_end - first_start));
  std::size_t line_count = 1;
  std::size_t pos = first_end;
  bool keyword = has_keyword(header);
  while (!keyword && line_count < limits::kObjectHeaderLines && pos < all.size()) {
    const std::size_t end = lines.end_of_line(pos);
    header += ' ';
    header += take_window(all.substr(pos, end - pos));
    ++line_count;
    pos = end;
    keyword = has_keyword(header);
  }

  auto resynchronise = [&]() -> PdfResult<Object> {
    auto malformed = [&]() -> PdfResult<Object> {
      LOG_WARN(kDocumentTarget, "Malformed object header at offset {}: {}", offset, header);
      return std::unexpected(PdfError::parse(offset, fmt::format("Expected object header, found: {}", header)));
    };
    if (is_retry) return malformed();
    LOG_DEBUG(kDocumentTarget, "No object header at offset {}, searching backwards for object {} {} obj", offset, id,
              gen);
    auto found = search_header_backwards(all, ref, offset);
    if (!found) return malformed();
    LOG_INFO(kDocumentTarget, "Found object header at offset {} (xref said {})", *found, offset);
    return read_object_at(ref, *found, true);
  };

  const std::vector<std::string_view> tokens = header_tokens(header);
  std::optional<std::size_t> k;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].starts_with(kObjKeyword)) {
      k = i;
      break;
    }
  if (!k || *k < 2) return resynchronise();

  const auto number = platform::parse_unsigned<std::uint32_t>(tokens[0]);
  const auto generation = platform::parse_unsigned<std::uint16_t>(tokens[1]);
  if (!number || !generation) {
    if (!is_retry) {
      if (auto q = rebuild_offset_map(ref); q && *q != offset) {
        LOG_DEBUG(kDocumentTarget, "Header parse failed at xref offset {} (parts[0]={}); retrying at scan-reported offset {}",
                  offset, tokens[0], *q);
        return read_object_at(ref, *q, true);
      }
    }
    if (!number)
      return std::unexpected(PdfError::parse(offset, fmt::format("Invalid object number in header: {}", tokens[0])));
    return std::unexpected(document_detail::make_generation_error(offset, tokens));
  }
  if (*number != id || *generation != gen) {
    LOG_WARN(kDocumentTarget, "Object reference mismatch at offset {}: expected {} {} obj, found {} {} obj", offset, id,
             gen, *number, *generation);
    // Another object's header is no header of this one; only a differing
    // generation is read as the object asked for.
    if (*number != id) return resynchronise();
  }

  // Body phase: what follows the keyword on the first line, then whole
  // lines up to the one holding "endobj".
  const std::string_view first_line = all.substr(first_start, first_end - first_start);
  std::string_view lead;
  if (std::size_t at = first_line.find(kObjKeyword); at != std::string_view::npos) {
    std::size_t b = at + kObjKeyword.size();
    while (b < first_line.size() && (first_line[b] == '\t' || first_line[b] == '\r' || first_line[b] == ' ')) ++b;
    if (b < first_line.size() && first_line[b] != '\n') {
      lead = first_line.substr(b);
      LOG_DEBUG(kDocumentTarget, "Object {} has content after 'obj' on header line ({} bytes)", id, lead.size());
    }
  }

  // The body's continuation [pos, end): contiguous in the file.
  std::size_t end = pos;
  bool hit_eof = false;
  bool truncated = false;
  const std::size_t endobj = document_detail::find_keyword(all, "endobj", pos);
  const std::size_t candidate = endobj == std::string_view::npos ? all.size() : endobj;
  // Fast path: no line start before the candidate end sees the limit passed.
  if (lead.size() + (candidate - pos) <= limits::kMaxObjectBodyBytes) {
    end = candidate;
    hit_eof = endobj == std::string_view::npos;
  } else {
    std::size_t line = pos;
    while (true) {
      if (lead.size() + (line - pos) > limits::kMaxObjectBodyBytes) {
        truncated = true;
        break;
      }
      if (line >= all.size()) {
        hit_eof = true;
        break;
      }
      const std::size_t line_end = lines.end_of_line(line);
      if (endobj != std::string_view::npos && endobj < line_end) {
        line = endobj;
        break;
      }
      line = line_end;
    }
    end = line;
  }
  if (truncated)
    LOG_WARN(kDocumentTarget, "Object {} exceeded maximum byte limit ({} bytes), truncating", id,
             limits::kMaxObjectBodyBytes);

  std::string joined;
  std::string_view body;
  if (lead.empty()) {
    body = all.substr(pos, end - pos);
  } else if (lead.data() + lead.size() == all.data() + pos) {
    body = std::string_view(lead.data(), lead.size() + (end - pos));
  } else {
    joined.reserve(lead.size() + (end - pos));
    joined.append(lead);
    joined.append(all.substr(pos, end - pos));
    body = joined;
  }
  if (hit_eof) {
    std::string m = fmt::format("Unexpected EOF while reading object {} (no endobj found after {} bytes)", id,
                                body.size());
    LOG_WARN(kDocumentTarget, "{}", m);
    push_eof_warning(*this, std::move(m));
  }

  LOG_DEBUG(kDocumentTarget, "About to parse object {} gen {} ({} bytes)", id, gen, body.size());
  Object object;
  if (auto parsed = parse_pdf_object(body, &source().bytes())) {
    object = std::move(parsed->object);
  } else {
    LOG_WARN(kDocumentTarget,
             "Object {} at offset {} is corrupted ({}), using Null placeholder. This may result in missing content "
             "from the PDF.",
             id, offset, failure_reason(parsed.error()));
  }

  bool is_encrypt_dictionary = false;
  {
    auto encrypt = lock_or_recover(encrypt_ref_);
    is_encrypt_dictionary = encrypt->has_value() && **encrypt == ref;
  }
  if (!is_encrypt_dictionary) {
    auto handler = lock_or_recover(security_handler_);
    if (handler->has_value() && (*handler)->file_key.has_value())
      document_detail::decrypt_object_strings(**handler, object, id, gen);
  }
  {
    auto cache = lock_or_recover(object_cache_);
    cache->insert(ref, object);
  }
  return object;
}

}  // namespace pdf_kolim
