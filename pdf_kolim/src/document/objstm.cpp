// Object streams: parsing one into its objects, the road of compressed
// cross-reference entries, and the last-resort sweep over every object
// stream of the file.
#include <algorithm>

#include <fmt/format.h>

#include "document/resolve.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"
#include "platform/parse_number.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace document_detail {

namespace {
constexpr std::string_view kObjStmTarget = "pdf_kolim::objstm";

bool is_pdf_white_space(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
std::string_view skip_white_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_pdf_white_space(s[i])) ++i;
  return s.substr(i);
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> integer_token(std::string_view bytes) {
  std::size_t i = 0;
  if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < bytes.size() && is_digit(bytes[i])) ++i;
  if (i == digits) return std::nullopt;
  return std::pair{bytes.substr(0, i), bytes.substr(i)};
}

PdfResult<std::vector<std::pair<std::uint32_t, std::uint64_t>>> parse_offset_pairs(std::string_view header,
                                                                                   std::uint64_t count) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs;
  // Each pair takes at least two bytes, so a count beyond that is not
  // reserved for.
  pairs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, header.size() / 2 + 1)));
  std::string_view rest = header;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto number = integer_token(skip_white_space(rest));
    if (!number) return std::unexpected(PdfError::parse(0, fmt::format("failed to parse object number for pair {}", i)));
    auto id = platform::parse_unsigned<std::uint32_t>(number->first);
    if (!id) return std::unexpected(PdfError::parse(0, fmt::format("invalid object number: {}", number->first)));
    auto offset = integer_token(skip_white_space(number->second));
    if (!offset) return std::unexpected(PdfError::parse(0, fmt::format("failed to parse offset for pair {}", i)));
    auto value = platform::parse_unsigned<std::uint64_t>(offset->first);
    if (!value) return std::unexpected(PdfError::parse(0, fmt::format("invalid offset: {}", offset->first)));
    pairs.emplace_back(*id, *value);
    rest = offset->second;
  }
  return pairs;
}

PdfResult<ObjectStreamMap> parse_object_stream(const Object& stream, const StreamDecryptor* decryptor,
                                               std::uint32_t number, std::uint16_t generation,
                                               std::uint64_t* decoded_bytes) {
  const Stream* s = stream.as_stream();
  if (!s) return std::unexpected(PdfError::invalid_pdf("object stream is not a Stream object"));
  const Dictionary& dict = s->dict;
  if (const Object* type = dict.get("Type"); type && type->is_name() && *type->as_name() != "ObjStm")
    return std::unexpected(PdfError::invalid_pdf(fmt::format("expected /Type /ObjStm, got /Type /{}", *type->as_name())));
  const Object* n_value = dict.get("N");
  if (!n_value || !n_value->is_integer()) return std::unexpected(PdfError::invalid_pdf("object stream missing /N entry"));
  const Object* first_value = dict.get("First");
  if (!first_value || !first_value->is_integer())
    return std::unexpected(PdfError::invalid_pdf("object stream missing /First entry"));
  const std::int64_t n = *n_value->as_integer();
  const std::int64_t first = *first_value->as_integer();
  if (static_cast<std::uint64_t>(n) > limits::kMaxObjStmObjects)
    return std::unexpected(PdfError::invalid_pdf(fmt::format("invalid object stream /N value: {}", n)));
  if (static_cast<std::uint64_t>(first) > limits::kMaxObjStmFirst)
    return std::unexpected(PdfError::invalid_pdf(fmt::format("invalid object stream /First value: {}", first)));

  auto decoded = decode_stream(stream, decryptor, number, generation);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (decoded_bytes) *decoded_bytes = decoded->size();
  const std::string_view data(reinterpret_cast<const char*>(decoded->data()), decoded->size());
  const auto first_at = static_cast<std::size_t>(first);
  if (data.size() < first_at)
    return std::unexpected(PdfError::invalid_pdf(
        fmt::format("object stream data too short: {} bytes, expected at least {}", data.size(), first)));

  auto pairs = parse_offset_pairs(data.substr(0, first_at), static_cast<std::uint64_t>(n));
  if (!pairs) return std::unexpected(std::move(pairs.error()));

  ObjectStreamMap objects;
  const std::string_view area = data.substr(first_at);
  for (const auto& [id, offset] : *pairs) {
    if (offset >= area.size()) {
      LOG_WARN(kObjStmTarget, "Object {} offset {} is beyond stream data length {}", id, offset, area.size());
      continue;
    }
    auto parsed = parse_pdf_object(area.substr(static_cast<std::size_t>(offset)));
    if (!parsed) {
      LOG_WARN(kObjStmTarget, "Failed to parse object {} from stream at offset {}: {}", id, offset,
               parsed.error().display());
      continue;
    }
    objects.insert_or_assign(id, std::move(parsed->object));
  }
  return objects;
}

bool contains_objstm_type(std::string_view window) {
  if (window.size() <= 4) return false;
  for (std::size_t t = window.find("/Type"); t != std::string_view::npos; t = window.find("/Type", t + 1)) {
    std::size_t i = t + 5;
    while (i < window.size() && (window[i] == '\t' || window[i] == '\n' || window[i] == '\r' || window[i] == ' ')) ++i;
    if (window.substr(i).starts_with("/ObjStm")) return true;
  }
  return false;
}

}  // namespace document_detail

PdfResult<Object> PdfDocument::load_compressed_object(ObjectRef ref, std::uint32_t stream_number) {
  const std::uint32_t id = ref.id;
  LOG_DEBUG(kDocumentTarget, "[load_compressed_debug] Loading obj {} from stream {}", id, stream_number);
  if (auto enc = init_encryption(); !enc)
    LOG_DEBUG(kDocumentTarget, "Encryption init skipped for ObjStm {} load ({}); will parse without decryption",
              stream_number, enc.error().display());

  const XrefEntry* entry = xref_.get(stream_number);
  if (!entry) {
    LOG_WARN(kDocumentTarget, "Object stream {} not in xref, treating compressed object {} as Null", stream_number, id);
    auto cache = lock_or_recover(object_cache_);
    cache->insert(ref, Object());
    return Object();
  }
  if (entry->entry_type != XrefEntryType::Uncompressed)
    return std::unexpected(
        PdfError::invalid_pdf(fmt::format("object stream {} is not an uncompressed object", stream_number)));

  auto stream = read_object_at(ObjectRef{stream_number, 0}, entry->offset, false);
  if (!stream) return std::unexpected(std::move(stream.error()));

  PdfResult<document_detail::ObjectStreamMap> objects = document_detail::ObjectStreamMap{};
  {
    auto handler = lock_or_recover(security_handler_);
    objects = document_detail::parse_object_stream(*stream, nullptr, 0, 0);
    if (!objects && handler->has_value()) {
      const SecurityHandler& h = **handler;
      StreamDecryptor decryptor = [&h, stream_number](ByteSpan bytes) {
        return decrypt_object_data(h, bytes, stream_number, 0, CryptTarget::Stream);
      };
      objects = document_detail::parse_object_stream(*stream, &decryptor, stream_number, 0);
    }
  }
  if (!objects) return std::unexpected(std::move(objects.error()));

  Object result;
  if (auto it = objects->find(id); it != objects->end()) {
    result = it->second;
  } else {
    LOG_WARN(kDocumentTarget, "Object {} not found in object stream {}, treating as Null", id, stream_number);
  }

  for (auto& [number, object] : *objects) {
    const XrefEntry* e = xref_.get(number);
    if (!e || (e->entry_type == XrefEntryType::Compressed && e->offset == stream_number)) {
      auto cache = lock_or_recover(object_cache_);
      cache->insert(ObjectRef{number, 0}, std::move(object));
    } else {
      LOG_DEBUG(kDocumentTarget, "[cache_debug] NOT caching obj {} from stream {} (xref points elsewhere)", number,
                stream_number);
    }
  }
  return result;
}

namespace {

// Every "/Type" followed (after blanks) by "/ObjStm" in the file, as the
// span from the "/" of /Type to the end of /ObjStm; ascending.
std::vector<std::pair<std::size_t, std::size_t>> objstm_type_marks(std::string_view all) {
  std::vector<std::pair<std::size_t, std::size_t>> marks;
  for (std::size_t t = all.find("/Type"); t != std::string_view::npos; t = all.find("/Type", t + 1)) {
    std::size_t i = t + 5;
    while (i < all.size() && (all[i] == '\t' || all[i] == '\n' || all[i] == '\r' || all[i] == ' ')) ++i;
    if (all.substr(i).starts_with("/ObjStm")) marks.emplace_back(t, i + 7);
  }
  return marks;
}

// The same answer as contains_objstm_type over [begin, end), from the marks.
bool window_has_mark(const std::vector<std::pair<std::size_t, std::size_t>>& marks, std::size_t begin,
                     std::size_t end) {
  auto it = std::lower_bound(marks.begin(), marks.end(), begin, [](const auto& m, std::size_t b) { return m.first < b; });
  for (; it != marks.end() && it->first < end; ++it)
    if (it->second <= end) return true;
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits at `p` fitting in 32 bits: the value and the end.
std::optional<std::pair<std::uint32_t, std::size_t>> number_at(std::string_view all, std::size_t p) {
  std::size_t i = p;
  while (i < all.size() && is_digit(all[i])) ++i;
  if (i == p) return std::nullopt;
  auto v = platform::parse_unsigned<std::uint32_t>(all.substr(p, i - p));
  if (!v) return std::nullopt;
  return std::pair{*v, i};
}

bool expands(const Object& stream) {
  const Dictionary* d = stream.dict();
  const Object* filter = d ? d->get("Filter") : nullptr;
  if (!filter) return false;
  for (const std::string& name : read_filter_names(*filter))
    if (name != "ASCIIHexDecode" && name != "AHx" && name != "ASCII85Decode" && name != "A85") return true;
  return false;
}

}  // namespace

void PdfDocument::sweep_object_streams() {
  document_detail::sweep_object_streams(*this, limits::kObjStmSweepInflateBudget);
}

void document_detail::sweep_object_streams(PdfDocument& doc, std::uint64_t inflate_budget) {
  {
    auto done = lock_or_recover(doc.objstm_sweep_done());
    if (*done) return;
  }
  LOG_DEBUG(kDocumentTarget, "Sweeping object streams to recover xref-flagged-free objects");
  const std::string_view all = doc.source().all();

  constexpr std::size_t kWindow = 2048;
  const auto marks = objstm_type_marks(all);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> candidates;
  if (!marks.empty()) {
    for (std::size_t p = 0; p < all.size(); ++p) {
      if (!is_digit(all[p])) continue;
      if (p > 0 && all[p - 1] != '\n' && all[p - 1] != '\r' && all[p - 1] != ' ') continue;
      auto n = number_at(all, p);
      if (!n || n->second >= all.size() || all[n->second] != ' ') continue;
      auto g = number_at(all, n->second + 1);
      if (!g || g->second >= all.size() || all[g->second] != ' ') continue;
      const std::size_t kw = g->second + 1;
      if (all.substr(kw, 3) != "obj") continue;
      if (window_has_mark(marks, kw, std::min(all.size(), kw + kWindow))) candidates.emplace_back(n->first, p);
    }
  }

  std::size_t streams = 0, inserted = 0;
  std::uint64_t inflated = 0;
  const std::uint64_t step_cap = max_decompress_bytes();
  for (const auto& [number, position] : candidates) {
    if (inflated >= inflate_budget) {
      LOG_WARN(kDocumentTarget,
               "Object-stream sweep stopped after inflating {} bytes (per-document budget of {} bytes reached)",
               inflated, inflate_budget);
      break;
    }
    auto object = doc.read_object_at(ObjectRef{number, 0}, position, false);
    if (!object) continue;
    const Dictionary* d = object->dict();
    if (!d || d->empty()) continue;
    const Object* type = d->get("Type");
    if (!type || !type->is_name("ObjStm")) continue;
    ++streams;
    std::uint64_t decoded = 0;
    auto parsed = document_detail::parse_object_stream(*object, nullptr, 0, 0, &decoded);
    if (!parsed) {
      // What a failed decode inflated is not reported; count the most a
      // stream of this size could have produced.
      if (decoded == 0 && parsed.error().kind() == PdfError::Kind::Decode && expands(*object)) {
        const std::uint64_t stored = object->as_stream() ? object->as_stream()->data.size() : 0;
        decoded = std::min(step_cap, stored > step_cap / 1032 ? step_cap : stored * 1032);
      }
      inflated += decoded;
      LOG_DEBUG(kDocumentTarget, "Skipping ObjStm {} during recovery sweep (parse failed: {})", number,
                parsed.error().display());
      continue;
    }
    inflated += decoded;
    auto cache = lock_or_recover(doc.object_cache());
    for (auto& [id, value] : *parsed) {
      const ObjectRef key{id, 0};
      if (auto existing = cache->get(key); existing && !existing->is_null()) continue;
      cache->insert(key, std::move(value));
      ++inserted;
    }
  }
  LOG_DEBUG(kDocumentTarget, "Object-stream recovery sweep: {} candidate positions, {} ObjStms, {} objects cached",
            candidates.size(), streams, inserted);
  *lock_or_recover(doc.objstm_sweep_done()) = true;
}

}  // namespace pdf_kolim
