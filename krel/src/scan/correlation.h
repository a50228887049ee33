#pragma once
// Correlation tokens of the scrubbers: a head, "~" and 12 hex digits of
// SHA-256 over salt and match; and the spans the scrub reports carry.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krel {

inline constexpr std::size_t kDigestChars = 12;

// The default salts: domain-separation tags, public by design (a caller
// scrubbing guessable data passes a secret salt).
inline constexpr std::string_view kPiiContactSalt = "mirv/plako_ost/v4";
inline constexpr std::string_view kPiiKeysSalt = "mirv/glenta_obs/v6";
inline constexpr std::string_view kSecretsSalt = "mirv/dalpho_quenti/v3";

// A replaced span in bytes of the text a pass scans, with its kind number.
struct ScrubSpan {
  std::size_t start;
  std::size_t end;
  std::uint8_t kind;
};

// The same span in code points of the caller's text.
struct ReportSpan {
  std::uint8_t kind;
  std::uint64_t start;
  std::uint64_t end;
};

// The 12 lowercase hex digits of SHA-256(salt || match).
std::string correlation_digest(std::string_view salt, std::string_view match);
// Appends head, "~" and the digest of `match` to `out`.
void append_correlation_token(std::string& out, std::string_view salt, std::string_view head,
                              std::string_view match);
// Whether "~" and 12 characters of [0-9a-f] start at `pos`.
bool token_digest_at(std::string_view text, std::size_t pos);

// Converts byte spans of `text` (valid UTF-8, boundaries on characters) to
// code points, in the order given, with one walk over the text.
std::vector<ReportSpan> spans_to_codepoints(std::string_view text, std::span<const ScrubSpan> spans);

}  // namespace krel
