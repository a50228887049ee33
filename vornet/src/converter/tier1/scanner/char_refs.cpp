/*
 * Replaces character references by their UTF-8 text and copies everything else through. The main
 * loop jumps from one '&' to the next and lets the single-reference decoder append its result and
 * return where to go on. That decoder tries names first, then numbers, and leaves a reference it
 * cannot resolve as written. The attribute functions wrap the same loop and first refuse bytes
 * that are not valid UTF-8.
 */
#include "converter/tier1/scanner/char_refs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/html_entities.h"
#include "platform/utf8.h"

namespace vornet::tier1 {

namespace {

// A name of 1 to 32 bytes: the ';' lies within 33 bytes after the '&'.
constexpr std::size_t kNameWindow = 33;

// Expects the first byte of a valid sequence: 0xC2 gives 2 and 0xE2 gives 3. A continuation byte
// is not detected.
std::size_t utf8_sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The markup characters and the no-break space before the table search.
bool append_frequent(std::string_view name, std::string& out) {
  switch (name.size()) {
    case 2:
      // The comma operator appends first and then makes the return value true.
      if (name == "lt") return out += '<', true;
      if (name == "gt") return out += '>', true;
      return false;
    case 3:
      if (name == "amp") return out += '&', true;
      return false;
    case 4:
      if (name == "quot") return out += '"', true;
      if (name == "apos") return out += '\'', true;
      if (name == "nbsp") return out += "\xC2\xA0", true;
      return false;
    default:
      return false;
  }
}

// The shared table's names that end in ';', hashed once for lookups by the
// name without it (open addressing; the table's 2,125 such names fill about
// half the slots).
class SemicolonNames {
 public:
  SemicolonNames() {
    slots_.fill(kEmpty);
    const auto entries = platform::html::named_entities();
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const std::string_view name(entries[e].name, entries[e].name_len);
      // Entries without a replacement are left out, so a found entry has at least one byte to
      // read.
      if (!name.ends_with(';') || entries[e].replacement_len == 0) continue;
      // The ';' stays out of the hash because lookups come with the bare name. A taken slot sends
      // the entry on to the next free one, wrapping at the end.
      std::size_t slot = hash(name.substr(0, name.size() - 1)) & kMask;
      while (slots_[slot] != kEmpty) slot = (slot + 1) & kMask;
      slots_[slot] = static_cast<std::uint16_t>(e);
    }
  }

  const platform::html::NamedEntity* find(std::string_view name) const {
    const auto entries = platform::html::named_entities();
    // Follows the same probe order as the constructor; an empty slot proves the name is absent.
    // The search needs at least one such slot to end.
    for (std::size_t slot = hash(name) & kMask; slots_[slot] != kEmpty; slot = (slot + 1) & kMask) {
      const auto& e = entries[slots_[slot]];
      // Comparing without the last byte is enough, as that byte is the ';' in all stored names.
      if (e.name_len == name.size() + 1 && std::memcmp(e.name, name.data(), name.size()) == 0) return &e;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  // Works as a modulo only while the slot count is a power of two.
  static constexpr std::size_t kMask = kSlots - 1;
  static constexpr std::uint16_t kEmpty = 0xFFFF;

  static std::size_t hash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // The mask keeps just the low 12 bits, so higher bits are folded into them.
    return h ^ (h >> 15);
  }

  std::array<std::uint16_t, kSlots> slots_;
};

bool append_named(std::string_view name, std::string& out) {
  if (append_frequent(name, out)) return true;
  if (name.size() + 1 > platform::html::kMaxEntityNameLength) return false;
  // Built on the first call that gets this far, so text with only the frequent names never pays
  // for it. Initialization of a local static is thread-safe.
  static const SemicolonNames names;
  const platform::html::NamedEntity* e = names.find(name);
  if (!e) return false;
  // Only the first character of the replacement is written; the minimum keeps the copy within the
  // entry.
  const std::size_t first = utf8_sequence_length(static_cast<unsigned char>(e->replacement[0]));
  out.append(e->replacement, std::min<std::size_t>(first, e->replacement_len));
  return true;
}

int digit_value(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// Unsigned 32-bit parse with an optional leading '+'.
std::optional<std::uint32_t> parse_u32(std::string_view digits, unsigned base) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
    // Checked after each digit, so the 64-bit value cannot overflow however many digits follow.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The name still carries its '#': "#65" and "#x41" both append "A".
bool append_numeric(std::string_view name, std::string& out) {
  if (name.size() < 2 || name[0] != '#') return false;
  std::optional<std::uint32_t> value;
  if (name[1] == 'x' || name[1] == 'X') {
    if (name.size() < 3) return false;
    value = parse_u32(name.substr(2), 16);
  } else {
    value = parse_u32(name.substr(1), 10);
  }
  // Values past the last code point and surrogates have no UTF-8 form. Returning false makes the
  // caller keep the reference as text.
  if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return false;
  // A NUL would cut the text short for C consumers: the tree path's U+FFFD.
  platform::utf8::append_code_point(out, *value == 0 ? char32_t{0xFFFD} : static_cast<char32_t>(*value));
  return true;
}

}  // namespace

// `amp` must be the index of a '&'. The result is always greater than `amp`, which keeps the
// calling loop moving. For "a &lt; b" with `amp` 2 the ';' is at 5, '<' is appended and 6 is
// returned.
std::size_t decode_char_ref(std::string_view text, std::size_t amp, std::string& out) {
  const std::size_t window_end = std::min(text.size(), amp + 1 + kNameWindow);
  const void* hit = amp + 1 < window_end ? std::memchr(text.data() + amp + 1, ';', window_end - amp - 1) : nullptr;
  // With no ';' in reach the '&' is plain text, and scanning resumes right behind it.
  if (!hit) {
    out += '&';
    return amp + 1;
  }
  const std::size_t semi = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  if (semi == amp + 1) {
    out += '&';
    return amp + 1;
  }
  const std::string_view name = text.substr(amp + 1, semi - amp - 1);
  if (!append_named(name, out) && !append_numeric(name, out)) out.append(text.substr(amp, semi + 1 - amp));
  return semi + 1;
}

// `text` must not be a view into `out`, because appending can move the storage of `out`.
void decode_char_refs_into(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* hit = std::memchr(text.data() + pos, '&', text.size() - pos);
    if (!hit) break;
    const std::size_t amp = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    out.append(text.data() + pos, amp - pos);
    pos = decode_char_ref(text, amp, out);
  }
  if (pos < text.size()) out.append(text.data() + pos, text.size() - pos);
}

// Unlike the functions below, this keeps what `out` already holds, and a refusal leaves it
// untouched.
bool append_attribute_value(std::string& out, std::string_view bytes) {
  if (!platform::utf8::is_valid(bytes)) return false;
  if (bytes.find('&') == std::string_view::npos) out.append(bytes);
  else decode_char_refs_into(out, bytes);
  return true;
}

bool decode_attribute_value_into(std::string& out, std::string_view bytes) {
  // Cleared before the check, so a refused value leaves an empty string and not the previous
  // result.
  out.clear();
  if (!platform::utf8::is_valid(bytes)) return false;
  if (bytes.find('&') == std::string_view::npos) {
    out.assign(bytes);
    return true;
  }
  out.reserve(bytes.size());
  decode_char_refs_into(out, bytes);
  return true;
}

std::optional<std::string> decode_attribute_value(std::string_view bytes) {
  std::string out;
  if (!decode_attribute_value_into(out, bytes)) return std::nullopt;
  return out;
}

}  // namespace vornet::tier1
