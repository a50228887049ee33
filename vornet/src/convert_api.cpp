#include "convert_api.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/main.h"
#include "structure/collector.h"
#include "converter/tier1/convert_tier1.h"
#include "platform/encoding/utf16.h"
#include "platform/html_unescape.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "text/byte_search.h"
#include "text/markdown_escape.h"
#include "text/self_closing_tag.h"
#include "text/whitespace.h"
#include "wrapper/utils.h"

namespace vornet {

namespace {

constexpr std::string_view kApiTarget = "vornet::convert_api";
constexpr std::string_view kTarget = "vornet::convert";
using platform::log::Level;

ConversionError invalid_input(std::string message) {
  return ConversionError{ConversionError::Kind::InvalidInput, std::move(message)};
}

enum class Utf16Order { None, Little, Big };

// The zero-byte pattern of UTF-16 without a byte-order mark.
Utf16Order utf16_without_mark(std::string_view bytes) {
  if (bytes.size() < 4) return Utf16Order::None;
  const std::size_t n = std::min<std::size_t>(bytes.size(), 8192);
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] == '\0') ++(i % 2 == 0 ? even : odd);
  const std::size_t zeros = even + odd;
  if (zeros < 2) return Utf16Order::None;
  if (static_cast<double>(zeros) / static_cast<double>(n) < 0.2) return Utf16Order::None;
  if (static_cast<double>(std::max(even, odd)) / static_cast<double>(zeros) < 0.9) return Utf16Order::None;
  return odd >= even ? Utf16Order::Little : Utf16Order::Big;
}

// Whole code units only; unpaired surrogates become U+FFFD; with a mark,
// every U+FEFF that starts the text goes.
std::string decode_utf16(std::string_view bytes, Utf16Order order, bool strip_marks) {
  bytes = bytes.substr(0, bytes.size() & ~std::size_t{1});
  std::string out = platform::encoding::decode_utf16_replace(
      bytes, order == Utf16Order::Little ? platform::encoding::Utf16ByteOrder::little
                                         : platform::encoding::Utf16ByteOrder::big);
  if (strip_marks) {
    std::size_t lead = 0;
    while (std::string_view(out).substr(lead).starts_with("\xEF\xBB\xBF")) lead += 3;
    out.erase(0, lead);
  }
  return out;
}

// Every "<name/>" becomes "<name />"; the text itself when there is none.
CowText space_self_closing_tags(std::string_view text) {
  CowBuilder out(text, 64);
  SelfClosingMatch m;
  std::size_t from = 0;
  while (find_self_closing_tag(text.data(), text.size(), from, &m)) {
    out.insert(m.name_end, " ");
    from = m.end;
  }
  return std::move(out).finish();
}

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char* output_format_name(OutputFormat f) {
  switch (f) {
    case OutputFormat::Markdown: return "Markdown";
    case OutputFormat::Djot: return "Djot";
    case OutputFormat::Plain: return "Plain";
  }
  return "Markdown";
}

std::expected<ConversionResult, ConversionError> route(std::string_view html, const HtmlOptions& options) {
  auto prepared = prepare_input(html);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const std::string_view text = *prepared;

  if (options.tier_strategy == TierStrategy::Auto) {
    if (options_require_tier2(options)) {
      LOG_DEBUG(kTarget, "router selected tier-2 conversion path directly");
    } else {
      auto tier1 = convert_tier1(text, options);
      if (tier1) {
        platform::log::write_fields(Level::Debug, kTarget, "tier-1 fast-path conversion completed",
                                    {{"output_len", std::to_string(tier1->size())}});
        return ConversionResult{std::move(*tier1), {}};
      }
      if (platform::log::enabled(Level::Warn))
        platform::log::write_fields(Level::Warn, kTarget, "tier-1 conversion bailed; falling back to tier-2",
                                    {{"reason", tier1.error().display()}});
    }
  }

  if (!options.wrap && text.find('<') == std::string_view::npos)
    return ConversionResult{convert_plain_text_input(text, options), {}};

  std::optional<StructureCollector> structure;
  if (options.collect_structure) structure.emplace();
  auto tier2 = convert_tier2(text, options, structure ? &*structure : nullptr);
  if (!tier2) return std::unexpected(std::move(tier2.error()));
  ConversionResult result{options.wrap ? finalize_markdown(tier2->text, options) : std::move(tier2->text), {}};
  if (tier2->warning) result.warnings.push_back(std::move(*tier2->warning));
  if (structure) {
    DocumentStructure document = std::move(*structure).finish();
    result.tables = document.tables;
    result.document = std::move(document);
  }
  return result;
}

}  // namespace

std::uint64_t effective_depth_limit(const HtmlOptions& options) {
  if (!options.max_depth) return 64;
  return std::min<std::uint64_t>(*options.max_depth, 1024);
}

std::string ConversionError::display() const {
  switch (kind) {
    case Kind::Parse: return "HTML parsing error: " + text;
    case Kind::Sanitization: return "Sanitization error: " + text;
    case Kind::Config: return "Invalid configuration: " + text;
    case Kind::Io: return "I/O error: " + text;
    case Kind::Panic: return "Internal panic: " + text;
    case Kind::InvalidInput: return "Invalid input: " + text;
    case Kind::Other: return "Conversion error: " + text;
  }
  return "Conversion error: " + text;
}

std::optional<ConversionError> detect_binary_input(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() > 1) {
    struct Signature {
      std::string_view magic;
      const char* description;
    };
    static constexpr Signature kSignatures[] = {
        {"\x1F\x8B", "gzip-compressed data"},      {"\x28\xB5\x2F\xFD", "zstd-compressed data"},
        {"\x50\x4B\x03\x04", "zip archive"},       {"\x50\x4B\x05\x06", "zip archive"},
        {"\x50\x4B\x07\x08", "zip archive"},       {"%PDF-", "PDF data"},
    };
    for (const auto& s : kSignatures)
      if (bytes.starts_with(s.magic))
        return invalid_input(
            fmt::format("binary data detected ({}); decode/decompress to UTF-8 HTML first", s.description));
  }
  const std::size_t n = std::min<std::size_t>(bytes.size(), 8192);
  std::size_t zeros = 0, controls = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = b(i);
    if (c == 0) ++zeros;
    if (c <= 0x08 || (c >= 0x0E && c <= 0x1F)) ++controls;
  }
  if (zeros > 0 && bytes.size() > 1) {
    const char* what = nullptr;
    if (b(0) == 0xFF && b(1) == 0xFE) what = "UTF-16LE BOM";
    else if (b(0) == 0xFE && b(1) == 0xFF) what = "UTF-16BE BOM";
    else if (utf16_without_mark(bytes) != Utf16Order::None) what = "UTF-16 data without BOM";
    if (what) return invalid_input(fmt::format("binary data detected ({}); decode to UTF-8 HTML first", what));
  }
  if (zeros > 8 && static_cast<double>(zeros) / static_cast<double>(n) > 0.01)
    return invalid_input("binary data detected (excess NUL bytes)");
  if (bytes.size() >= 32 && static_cast<double>(controls) / static_cast<double>(n) > 0.3)
    return invalid_input("binary data detected (excess control bytes)");
  return std::nullopt;
}

namespace {

// Validates the sequence starting at `at`; the offset after it, or 0.
std::size_t utf8_sequence_end(const unsigned char* p, std::size_t n, std::size_t at) {
  const platform::utf8::Sequence seq = platform::utf8::sequence_at(p + at, n - at);
  return seq.length == 0 ? 0 : at + seq.length;
}

#if defined(VORNET_WIDE_SCANS)
// Bytes of a 32-byte block that preparation would change: NUL, carriage
// return, and '/' before '>' (`next`: the block one byte on).
__attribute__((target("avx2"))) inline __m256i prepared_bytes(__m256i c, __m256i next) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_setzero_si256()), _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\r'))),
      _mm256_and_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')), _mm256_cmpeq_epi8(next, _mm256_set1_epi8('>'))));
}

__attribute__((target("avx2"))) inline std::uint64_t lane_bits(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// Lanes of a 32-byte block holding a lead byte C2-DF, and a continuation
// byte, by signed compares.
__attribute__((target("avx2"))) inline __m256i two_byte_leads(__m256i c) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(0xC1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xE0)), c));
}
__attribute__((target("avx2"))) inline __m256i continuation_bytes(__m256i c) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xC0)), c);
}

// Lanes of a 32-byte block (`next`: the block one byte on) that are not
// ASCII or part of a two-byte character, told by their top bits: a high
// byte neither a lead C2-DF nor a continuation, a lead before a byte that
// is no continuation, a continuation after a byte that is no lead.
__attribute__((target("avx2"))) inline __m256i not_two_byte_text(__m256i c, __m256i next) {
  const __m256i leads = two_byte_leads(c);
  return _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(leads, continuation_bytes(c)), c),
                         _mm256_xor_si256(leads, continuation_bytes(next)));
}

// needs_no_preparation's walk 64 bytes a step from `i` (a character's
// start) while 65 bytes are left, two 32-byte blocks asked as one; false
// once a step is refused, `i` left where the narrower steps go on.
__attribute__((target("avx2"))) bool no_preparation_wide(const unsigned char* p, std::size_t n, std::size_t& i) {
  const auto two_byte_lead = [&](std::size_t k) { return static_cast<unsigned char>(p[k] - 0xC2) < 30u; };
  const auto lone_continuation = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  // A copy: the bytes read may alias `i`, whose stores would then be made
  // before every read.
  std::size_t at = i;
  // Each step starts at a character or at the continuation of a lead that
  // ended the step before, which that step's compares read; a continuation
  // where the walk starts or a step read by sequences ends is one alone.
  if (lone_continuation(at)) return false;
  while (at + 65 <= n) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32));
    const __m256i a_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
    const __m256i b_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 33));
    const __m256i prepared = _mm256_or_si256(prepared_bytes(a, a_next), prepared_bytes(b, b_next));
    const __m256i odd = _mm256_or_si256(not_two_byte_text(a, a_next), not_two_byte_text(b, b_next));
    // As in the narrow walk, a step of ASCII and two-byte characters is
    // valid as it stands; it takes one branch, with no guess on whether it
    // holds high bytes.
    if (_mm256_movemask_epi8(_mm256_or_si256(prepared, odd)) == 0) {
      at += 64;
      continue;
    }
    if (!_mm256_testz_si256(prepared, prepared)) return false;
    std::uint64_t high = lane_bits(a) | lane_bits(b) << 32;
    if (at != i && two_byte_lead(at - 1)) high &= ~std::uint64_t{1};
    std::size_t after = at + 64;
    while (high) {
      const std::size_t lead = at + static_cast<std::size_t>(__builtin_ctzll(high));
      const std::size_t end = utf8_sequence_end(p, n, lead);
      if (end == 0) return false;
      after = std::max(after, end);
      high = end - at >= 64 ? 0 : high & (~std::uint64_t{0} << (end - at));
    }
    if (lone_continuation(after)) return false;
    at = after;
  }
  // The narrow steps start at a character: at the lead the last step ended in.
  if (at != i && two_byte_lead(at - 1)) --at;
  i = at;
  return true;
}
#endif

// Whether preparation would hand the text back as it is: valid UTF-8 with
// no NUL, no carriage return and no "/>". One pass, sixteen bytes at a time
// (32 where the processor can), instead of one pass per question.
bool needs_no_preparation(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  const auto sequence_end = [&](std::size_t at) { return utf8_sequence_end(p, n, at); };
#if defined(VORNET_WIDE_SCANS)
  if (bytes::wide_scans() && !no_preparation_wide(p, n, i)) return false;
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), cr = _mm_set1_epi8('\r'), slash = _mm_set1_epi8('/'),
                gt = _mm_set1_epi8('>');
  while (i + 17 <= n) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i refused = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(c, cr)),
                                         _mm_and_si128(_mm_cmpeq_epi8(c, slash), _mm_cmpeq_epi8(next, gt)));
    if (_mm_movemask_epi8(refused)) return false;
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(c));
    std::size_t after = i + 16;
    if (high) {
      // Most non-ASCII text is two-byte characters: when every high byte of
      // the block is a lead C2-DF right before its continuation, the block
      // is valid as it stands.
      const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
      const __m128i from_c2 = _mm_xor_si128(_mm_sub_epi8(c, _mm_set1_epi8(static_cast<char>(0xC2))), bias);
      const auto leads = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(0x1E - 128)), from_c2)));
      const auto continuations = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_and_si128(c, _mm_set1_epi8(static_cast<char>(0xC0))), bias)));
      if ((leads | continuations) == high && leads < 0x8000u && leads << 1 == continuations) high = 0;
    }
    while (high) {
      const std::size_t lead = i + static_cast<std::size_t>(__builtin_ctz(high));
      const std::size_t end = sequence_end(lead);
      if (end == 0) return false;
      after = std::max(after, end);
      // Bytes of the block the sequence covered are not leads.
      high = end - i >= 16 ? 0 : high & (~0u << (end - i));
    }
    // A sequence running past the block ends in continuation bytes, none of
    // which is refused: the next block starts after it.
    i = after;
  }
#endif
  while (i < n) {
    const unsigned char c = p[i];
    if (c == 0 || c == '\r' || (c == '/' && i + 1 < n && p[i + 1] == '>')) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t end = sequence_end(i);
    if (end == 0) return false;
    i = end;
  }
  return true;
}

}  // namespace

std::expected<CowText, ConversionError> prepare_input(std::string_view html) {
  CowText text = CowText::borrowed(html);
  const bool plain = needs_no_preparation(html);
  if (!plain && html.size() > 1 && std::memchr(html.data(), '\0', html.size())) {
    const auto b0 = static_cast<unsigned char>(html[0]), b1 = static_cast<unsigned char>(html[1]);
    Utf16Order order = Utf16Order::None;
    bool mark = false;
    if (b0 == 0xFF && b1 == 0xFE) order = Utf16Order::Little, mark = true;
    else if (b0 == 0xFE && b1 == 0xFF) order = Utf16Order::Big, mark = true;
    else order = utf16_without_mark(html);
    if (order != Utf16Order::None) {
      std::string decoded = decode_utf16(mark ? html.substr(2) : html, order, mark);
      if (!decoded.empty()) text = CowText::owned(std::move(decoded));
    }
  }
  if (auto refused = detect_binary_input(text)) return std::unexpected(std::move(*refused));
  if (plain) return text;
  // C++ callers may pass any bytes; the converter reads UTF-8 from here on.
  if (!platform::utf8::is_valid(text)) text = CowText::owned(platform::utf8::decode_lossy(text));
  if (std::memchr(text.data(), '\0', text.size())) {
    std::string& s = text.to_mut();
    std::erase(s, '\0');
  }
  if (std::memchr(text.data(), '\r', text.size())) {
    std::string& s = text.to_mut();
    std::size_t w = 0;
    for (std::size_t r = 0; r < s.size(); ++r) {
      if (s[r] == '\r') {
        s[w++] = '\n';
        if (r + 1 < s.size() && s[r + 1] == '\n') ++r;
      } else {
        s[w++] = s[r];
      }
    }
    s.resize(w);
  }
  if (bytes::find_pair(text.view(), '/', '>') != bytes::npos) {
    CowText spaced = space_self_closing_tags(text);
    if (!spaced.is_borrowed()) text = std::move(spaced);
  }
  return text;
}

namespace {

// Bytes that end a tag name (HTML white space, '/', '>'), and '-', which
// makes it a custom element's.
constexpr std::array<bool, 256> kNameStop = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' ', '/', '>', '-'}) t[c] = true;
  return t;
}();

}  // namespace

namespace {

// True when no '-' of the text ends a run of name bytes in which a tag could
// open its name (a '<' before a letter inside the run, or "</" just before a
// run that starts with a letter): every tag name that stops at a '-' is such
// a run, so then none does. False when one may, or when the walk stops
// early: at a run longer than names are (minified script, say), or once
// '-' come thicker than one per 256 bytes read, where the tag scan costs
// less. Pays on pages with far more tags than '-', such as ones whose
// data-src attributes put a '-' in many tags but in no name.
bool no_dash_ends_a_tag_name(std::string_view text) {
  constexpr std::size_t kLongestRun = 32, kBytesPerDash = 256;
  const char* p = text.data();
  std::size_t from = 0, dashes = 0;
  while (true) {
    const std::size_t dash = bytes::find_near(text, '-', from);
    if (dash == bytes::npos) return true;
    if (++dashes > 1 + dash / kBytesPerDash) return false;
    // Runs end at distinct '-' and begin after a stop byte, so no byte is
    // walked back over twice.
    const std::size_t floor = dash > kLongestRun ? dash - kLongestRun : 0;
    std::size_t k = dash;
    while (k > 0 && !kNameStop[static_cast<unsigned char>(p[k - 1])]) {
      if (k == floor) return false;
      --k;
      if (p[k] == '<' && is_ascii_letter(static_cast<unsigned char>(p[k + 1]))) return false;
    }
    if (k >= 2 && k < dash && p[k - 1] == '/' && p[k - 2] == '<' && is_ascii_letter(static_cast<unsigned char>(p[k])))
      return false;
    from = dash + 1;
  }
}

}  // namespace

bool has_custom_element_tag(std::string_view text) {
  const std::size_t n = text.size();
  // Only a name that stops at a '-' answers yes, so no tag opened after the
  // last '-' can, and most pages end long after theirs (or hold none).
  const void* dash = n == 0 ? nullptr : ::memrchr(text.data(), '-', n);
  if (dash == nullptr || no_dash_ends_a_tag_name(text)) return false;
  const std::size_t last_dash = static_cast<std::size_t>(static_cast<const char*>(dash) - text.data());
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = bytes::find_near(text, '<', pos, last_dash);
    if (lt == bytes::npos) return false;
    const char next = lt + 1 < n ? text[lt + 1] : '\0';
    if (next == '!' || next == '?') {
      const std::string_view rest = text.substr(lt);
      std::size_t end = std::string_view::npos;
      if (rest.starts_with("<!--")) {
        end = text.find("-->", lt + 4);
        if (end == std::string_view::npos) return false;
        pos = end + 3;
        continue;
      }
      if (rest.starts_with("<![CDATA[")) {
        end = text.find("]]>", lt + 9);
        if (end == std::string_view::npos) return false;
        pos = end + 3;
        continue;
      }
      end = text.find('>', lt + 2);
      if (end == std::string_view::npos) return false;
      pos = end + 1;
      continue;
    }
    std::size_t i = lt + 1;
    if (next == '/') ++i;
    if (i < n && is_ascii_letter(static_cast<unsigned char>(text[i]))) {
      // One pass over the name (a set search per byte costs more than the name).
      std::size_t name_end = i + 1;
      while (name_end < n && !kNameStop[static_cast<unsigned char>(text[name_end])]) ++name_end;
      if (name_end == n) return false;
      if (text[name_end] == '-') return true;
      pos = name_end;
    } else {
      pos = lt + 1;
    }
  }
}

bool options_require_tier2(const HtmlOptions& o) {
  return o.wrap || o.inline_mode || o.preprocessing_preset != PreprocessingPreset::Standard ||
         !o.strip_tags.empty() || !o.preserve_tags.empty() || !o.exclude_selectors.empty() || o.reserved_flag ||
         o.strip_newlines || o.collect_structure || o.output_format != OutputFormat::Markdown ||
         o.heading_style != HeadingStyle::Atx || o.code_block_style == CodeBlockStyle::Tildes ||
         o.strong_em_symbol != U'*' || o.bullets != "-*+" || o.list_indent_width != 2 ||
         o.list_indent_type == ListIndentType::Tabs || o.escape_asterisks || o.escape_underscores || o.escape_misc ||
         o.escape_ascii || o.preserve_whitespace || o.newline_style == NewlineStyle::Backslash || o.default_title ||
         !o.sub_symbol.empty() || !o.sup_symbol.empty() || o.highlight_style != HighlightStyle::None ||
         o.reference_links || o.skip_table_measure || o.encode_urls;
}

std::string convert_plain_text_input(std::string_view input, const HtmlOptions& options) {
  CowText text = CowText::borrowed(input);
  if (input.find('&') != std::string_view::npos)
    if (auto decoded = platform::html::html_unescape_unlimited(input)) text = CowText::owned(std::move(*decoded));
  if (options.strip_newlines && has_line_break(text)) {
    std::string& s = text.to_mut();
    for (char& c : s)
      if (c == '\n' || c == '\r') c = ' ';
  }
  std::string_view v = text;
  while (v.ends_with('\n')) v.remove_suffix(1);
  if (v.find_first_not_of(" \t\n\f\r") == std::string_view::npos) return {};
  CowText collapsed = options.preserve_whitespace ? CowText::borrowed(v) : CowText::owned(normalize_whitespace(v));
  std::string out;
  const bool any_escape = options.escape_misc || options.escape_asterisks || options.escape_underscores ||
                          options.escape_ascii;
  if (options.output_format != OutputFormat::Plain &&
      (any_escape || collapsed.view().find('\\') != std::string_view::npos)) {
    escape_markdown_into(out, collapsed, options.escape_misc, options.escape_asterisks, options.escape_underscores,
                         options.escape_ascii);
  } else {
    out.assign(collapsed.view());
  }
  // Blanks collapsed after a last line break leave that break at the end.
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n')) out.pop_back();
  out += '\n';
  return out;
}

std::expected<ConversionResult, ConversionError> convert(std::string_view html, const HtmlOptions& options) {
  platform::log::Span span(
      Level::Info, kApiTarget, "vornet::convert",
      {{"input_len", std::to_string(html.size())},
       {"output_format", output_format_name(options.output_format)},
       {"tier_strategy", options.tier_strategy == TierStrategy::Auto ? "Auto" : "Tier2"},
       {"wrap", options.wrap ? "true" : "false"},
       {"extract_metadata", options.extract_metadata ? "true" : "false"},
       {"extract_images", options.extract_images ? "true" : "false"}});
  try {
    return route(html, options);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return std::unexpected(ConversionError{ConversionError::Kind::Panic, e.what()});
  }
}

}  // namespace vornet
