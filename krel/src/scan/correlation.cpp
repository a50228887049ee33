#include "scan/correlation.h"

#include <algorithm>
#include <stdexcept>

#include "text/bytes/hex.h"
#include "text/bytes/sha256_stream.h"

namespace krel {

std::string correlation_digest(std::string_view salt, std::string_view match) {
  Sha256Stream h;
  h.update(salt);
  h.update(match);
  const auto d = h.finish();
  std::string out(kDigestChars, '0');
  hex_encode_lower_into(d.data(), kDigestChars / 2, out.data());
  return out;
}

void append_correlation_token(std::string& out, std::string_view salt, std::string_view head,
                              std::string_view match) {
  out.append(head);
  out.push_back('~');
  out.append(correlation_digest(salt, match));
}

bool token_digest_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '~' || text.size() - pos < 1 + kDigestChars) return false;
  for (std::size_t i = pos + 1; i <= pos + kDigestChars; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::vector<ReportSpan> spans_to_codepoints(std::string_view text, std::span<const ScrubSpan> spans) {
  std::vector<std::size_t> bounds;
  bounds.reserve(spans.size() * 2);
  for (const ScrubSpan& s : spans) {
    bounds.push_back(s.start);
    bounds.push_back(s.end);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  // One forward walk: the count of characters that begin before a boundary.
  std::vector<std::uint64_t> counts(bounds.size());
  std::uint64_t chars = 0;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const std::size_t b = std::min(bounds[i], text.size());
    for (; pos < b; ++pos) chars += (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
    counts[i] = chars;
  }
  std::vector<ReportSpan> out;
  out.reserve(spans.size());
  auto lookup = [&](std::size_t off) {
    auto it = std::lower_bound(bounds.begin(), bounds.end(), off);
    if (it == bounds.end() || *it != off) throw std::logic_error("every span offset was collected");
    return counts[static_cast<std::size_t>(it - bounds.begin())];
  };
  for (const ScrubSpan& s : spans) out.push_back(ReportSpan{s.kind, lookup(s.start), lookup(s.end)});
  return out;
}

}  // namespace krel
