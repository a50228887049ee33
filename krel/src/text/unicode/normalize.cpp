#include "text/unicode/normalize.h"

#include <unicode/normalizer2.h>
#include <unicode/bytestream.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/utf8.h"
#include "text/unicode/graphemes.h"
#include "text/bytes/hex.h"
#include "text/bytes/sha256_stream.h"

namespace krel {

namespace {

const icu::Normalizer2& normalizer(NormalForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = nullptr;
  switch (form) {
    case NormalForm::NFC: n = icu::Normalizer2::getNFCInstance(status); break;
    case NormalForm::NFD: n = icu::Normalizer2::getNFDInstance(status); break;
    case NormalForm::NFKC: n = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalForm::NFKD: n = icu::Normalizer2::getNFKDInstance(status); break;
  }
  if (U_FAILURE(status) || !n) throw std::runtime_error("Unicode normalisation data unavailable");
  return *n;
}

// The first byte at which a code point that may change under the form can
// start: below U+00A0 nothing decomposes, composes or reorders under any
// form, and below U+0300 nothing changes under NFC.
std::size_t quick_yes_prefix(std::string_view text, NormalForm form) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) break;
  }
  const unsigned char nfc_limit = 0xCC;  // lead bytes of U+0000..U+02FF are below it
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x80) continue;
    if (form == NormalForm::NFC && c < nfc_limit) continue;
    if (c == 0xC2 && i + 1 < n && p[i + 1] < 0xA0) {
      ++i;
      continue;
    }
    break;
  }
  return i;
}

}  // namespace

namespace {

// Where the next byte of `text` at or after `i` that is (`ascii` true) or is
// not ASCII stands, or the size.
std::size_t find_ascii(std::string_view text, std::size_t i, bool ascii) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Eight bytes at a time past words holding none of the bytes sought.
  const std::uint64_t flip = ascii ? ~std::uint64_t{0} : 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w ^ flip) & 0x8080808080808080ULL) break;
  }
  while (i < n && (p[i] < 0x80) != ascii) ++i;
  return i;
}

constexpr std::size_t kMaxSegment = std::size_t{1} << 30;

}  // namespace

// An ASCII character is a normalisation boundary on both sides under every
// form: it decomposes to itself, is a starter, and is never the second
// character of a composition. So the text falls into ASCII runs, which stay
// as they are, and segments normalised one by one: each maximal non-ASCII
// run, with the ASCII character before it under the composing forms (a
// starter a following mark may compose with). Only segments go through ICU.
TextResult normalize_form(std::string_view text, NormalForm form) {
  const std::size_t clean = quick_yes_prefix(text, form);
  if (clean == text.size()) return std::nullopt;
  const bool composing = form == NormalForm::NFC || form == NormalForm::NFKC;
  const icu::Normalizer2& norm = normalizer(form);
  const std::size_t n = text.size();
  // A segment ends where an ASCII stretch holds a whole word of eight bytes:
  // shorter stretches (the spaces between words of a non-Latin script) ride
  // along, which keeps the calls into ICU few.
  auto segment_at = [&](std::size_t run_start) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t start = composing && run_start > 0 ? run_start - 1 : run_start;
    const std::size_t limit = std::min(n, start + kMaxSegment);
    std::size_t i = run_start;
    for (; i + 8 <= limit; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (!(w & 0x8080808080808080ULL)) break;
    }
    std::size_t run_end = i + 8 <= limit ? i : limit;
    if (run_end == n || i + 8 <= limit) {
      while (run_end > run_start + 1 && p[run_end - 1] < 0x80) --run_end;
    } else {
      // Longer than ICU takes at once: cut before the last ASCII byte in reach.
      while (run_end > run_start && p[run_end] >= 0x80) --run_end;
      if (run_end == run_start) throw std::length_error("text too long to normalise in one piece");
    }
    return std::pair{start, run_end};
  };
  auto piece = [&](std::pair<std::size_t, std::size_t> seg) {
    return icu::StringPiece(text.data() + seg.first, static_cast<int32_t>(seg.second - seg.first));
  };
  // The first segment that changes; the quick-yes prefix ends inside a
  // non-ASCII run at the latest, so back up to that run's start.
  std::size_t pos = clean;
  while (pos > 0 && static_cast<unsigned char>(text[pos - 1]) >= 0x80) --pos;
  std::pair<std::size_t, std::size_t> seg;
  while (true) {
    const std::size_t run_start = find_ascii(text, pos, false);
    if (run_start == n) return std::nullopt;
    seg = segment_at(run_start);
    UErrorCode status = U_ZERO_ERROR;
    const UBool yes = norm.isNormalizedUTF8(piece(seg), status);
    if (U_FAILURE(status) || !yes) break;
    pos = seg.second;
  }
  std::string out;
  out.reserve(n + n / 8);
  out.append(text.substr(0, seg.first));
  icu::StringByteSink<std::string> sink(&out);
  while (true) {
    UErrorCode status = U_ZERO_ERROR;
    norm.normalizeUTF8(0, piece(seg), sink, nullptr, status);
    if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation failed");
    const std::size_t run_start = find_ascii(text, seg.second, false);
    if (run_start == n) {
      out.append(text.substr(seg.second));
      break;
    }
    const auto next = segment_at(run_start);
    out.append(text.substr(seg.second, next.first - seg.second));
    seg = next;
  }
  return unless_equal(std::move(out), text);
}

bool is_interpreter_whitespace(char32_t c) noexcept {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

using platform::utf8::next_code_point;

char32_t first_char(std::string_view t) {
  std::size_t i = 0;
  return next_code_point(t, i);
}

char32_t last_char(std::string_view t) {
  std::size_t i = platform::utf8::previous_boundary(t, t.size());
  return next_code_point(t, i);
}

// Anything for the scan to do in text already in NFC?
bool needs_scan(std::string_view t) {
  if (std::memchr(t.data(), '\r', t.size())) return true;
  if (t.find(" \n") != std::string_view::npos || t.find("\t\n") != std::string_view::npos ||
      t.find("\n\n\n") != std::string_view::npos)
    return true;
  return is_interpreter_whitespace(first_char(t)) || is_interpreter_whitespace(last_char(t));
}

bool is_plain_ascii_content(unsigned char c) {
  return c >= 0x21 ? c < 0x80 : false;  // 0x00..0x08 and 0x0E..0x1B are content too
}

constexpr std::size_t kHashStep = 65536;

std::string normalize_scan(std::string_view t, Sha256Stream* digest) {
  std::string out;
  out.reserve(t.size());
  std::string pending;  // blanks since the last emitted character
  unsigned breaks = 0;
  bool content = false;
  std::size_t confirmed = 0, hashed = 0;
  auto flush = [&] {
    if (breaks == 1)
      out.push_back('\n');
    else if (breaks >= 2)
      out.append("\n\n");
    out.append(pending);
    breaks = 0;
    pending.clear();
  };
  std::size_t i = 0;
  const std::size_t n = t.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || c == '\t') {
      pending.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {
      pending.clear();
      ++breaks;
      ++i;
      if (c == '\r' && i < n && t[i] == '\n') ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = next_code_point(t, i);
    if (is_interpreter_whitespace(cp)) {
      // Kept inside the text; leading ones are discarded with the rest at
      // the first content character, trailing ones by the final cut.
      if (content) {
        flush();
        out.append(t.substr(start, i - start));
      }
      continue;
    }
    if (!content) {
      out.clear();
      breaks = 0;
      pending.clear();
      content = true;
    } else {
      flush();
    }
    // This character and the ASCII content that follows it.
    while (i < n && (is_plain_ascii_content(static_cast<unsigned char>(t[i])) ||
                     (static_cast<unsigned char>(t[i]) < 0x1C && t[i] != '\t' && t[i] != '\n' && t[i] != '\v' &&
                      t[i] != '\f' && t[i] != '\r')))
      ++i;
    out.append(t.substr(start, i - start));
    confirmed = out.size();
    if (digest && confirmed - hashed >= kHashStep) {
      digest->update(std::string_view(out).substr(hashed, confirmed - hashed));
      hashed = confirmed;
    }
  }
  out.resize(confirmed);
  if (digest) digest->update(std::string_view(out).substr(hashed));
  return out;
}

}  // namespace

TextResult normalize_text_core(std::string_view text, Sha256Stream* digest) {
  TextResult composed = nfc_core(text);
  if (composed) {
    std::string out = normalize_scan(*composed, digest);
    return unless_equal(std::move(out), text);
  }
  if (text.empty() || !needs_scan(text)) {
    if (digest) digest->update(text);
    return std::nullopt;
  }
  return unless_equal(normalize_scan(text, digest), text);
}

std::pair<TextResult, std::string> finalize_text(std::string_view text) {
  Sha256Stream sha;
  TextResult r = normalize_text_core(text, &sha);
  const auto d = sha.finish();
  return {std::move(r), hex_encode_lower(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()))};
}

TextResult strip_controls_core(std::string_view text) {
  auto is_control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && !is_control(static_cast<unsigned char>(text[i]))) ++i;
  if (i == n) return std::nullopt;
  std::string out;
  out.reserve(n);
  out.append(text.substr(0, i));
  while (i < n) {
    if (is_control(static_cast<unsigned char>(text[i]))) {
      out.push_back(' ');
      while (i < n && is_control(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace krel
