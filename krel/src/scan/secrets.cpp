/*
 * Finds secret tokens with hand-written matchers and replaces each with a correlation token or
 * with "***". find_secret_spans walks the text once and passes each position through a byte table,
 * a short prefix look and the token boundary test before it tries the matchers enabled in `rules`.
 * A hit moves the scan to its end, so the spans come out ascending and without overlap, which
 * splice depends on. The public functions differ in what they write for a span and in what they
 * return with the text.
 */
#include "scan/secrets.h"

#include <optional>

#include "scan/token_bounds.h"

namespace krel {

namespace {

// Bits of the `rules` mask. kGithub switches both the prefixed tokens and the bare 40-digit hex
// form, and kStripe both live and test keys, so neither pair can be split.
constexpr unsigned kAws = 1, kSlack = 2, kStripe = 4, kGithub = 8, kPem = 16;

inline bool is_alnum(unsigned char b) { return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'); }
inline bool is_upper_alnum(unsigned char b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z'); }
inline unsigned char lower(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b | 0x20 : b; }

// The rules whose grammar can begin with each byte.
constexpr std::array<std::uint8_t, 256> kCandidate = [] {
  std::array<std::uint8_t, 256> t{};
  t['A'] |= kAws;
  t['x'] |= kSlack;
  t['X'] |= kSlack;
  t['s'] |= kStripe;
  t['r'] |= kStripe;
  t['p'] |= kStripe;
  t['g'] |= kGithub;
  // Hex digits are listed for the bare hex form, so with kGithub on, many ordinary bytes pass this
  // table and plausible has to sort them out.
  for (int c = '0'; c <= '9'; ++c) t[c] |= kGithub;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kGithub;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kGithub;
  t['-'] |= kPem;
  return t;
}();

// Whether some enabled grammar's first bytes stand at p: a cheap look
// before the boundary test (every grammar checks them again).
bool plausible(std::string_view t, std::size_t p, unsigned rules) {
  const auto c = static_cast<unsigned char>(t[p]);
  const std::size_t left = t.size() - p;
  if ((rules & kAws) && c == 'A' && left >= 4 && (t[p + 1] == 'K' || t[p + 1] == 'S')) return true;
  if ((rules & kSlack) && lower(c) == 'x' && left >= 5 && lower(t[p + 1]) == 'o' && lower(t[p + 2]) == 'x')
    return true;
  if ((rules & kStripe) && (c == 's' || c == 'r' || c == 'p') && left >= 8 && t[p + 1] == 'k' && t[p + 2] == '_')
    return true;
  if (rules & kGithub) {
    if (c == 'g' && left >= 4 && t[p + 1] == 'h') return true;
    // A bare hex run needs a non-word byte before it.
    if (is_hex_byte(c) && left >= 40 && (p == 0 || !(is_alnum(static_cast<unsigned char>(t[p - 1])) || t[p - 1] == '_')))
      return true;
  }
  return (rules & kPem) && c == '-' && left >= kPemBegin.size() && t[p + 1] == '-';
}

// Length of the run of bytes satisfying `pred` from `i`, counted to `cap`.
template <typename Pred>
std::size_t run_len(std::string_view t, std::size_t i, std::size_t cap, Pred pred) {
  // The cap lets a caller test for an exact length without reading a long run to its end: it asks
  // for one more than it wants and compares.
  std::size_t n = 0;
  while (n < cap && i + n < t.size() && pred(static_cast<unsigned char>(t[i + n]))) ++n;
  return n;
}
std::size_t run_end(std::string_view t, std::size_t i, bool (*pred)(unsigned char)) {
  while (i < t.size() && pred(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

struct Hit {
  std::size_t end;
  std::uint8_t kind;
};

std::optional<Hit> match_aws(std::string_view t, std::size_t p) {
  const std::string_view head = t.substr(p, 4);
  if (head != "AKIA" && head != "ASIA") return std::nullopt;
  // Wants 16 and asks for 17: a longer run comes back as 17 and fails.
  if (run_len(t, p + 4, 17, is_upper_alnum) != 16) return std::nullopt;
  return Hit{p + 20, kAwsAccessKey};
}

std::optional<Hit> match_slack(std::string_view t, std::size_t p) {
  if (t.size() - p < 5 || t[p + 4] != '-') return std::nullopt;
  if (lower(t[p]) != 'x' || lower(t[p + 1]) != 'o' || lower(t[p + 2]) != 'x') return std::nullopt;
  switch (lower(t[p + 3])) {
    case 'a': case 'b': case 'o': case 'p': case 'r': case 's': break;
    default: return std::nullopt;
  }
  std::size_t i = p + 5;
  if (i >= t.size()) return std::nullopt;
  std::size_t groups = 0;
  while (true) {
    std::size_t j = i;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
    // A digit group counts only with a dash behind it, so final digits are left for the tail.
    // "xoxb-12-34-ab" has the groups 12 and 34 and the tail "ab"; "xoxb-12-34" has the group 12
    // and the tail "34".
    if (j > i && j < t.size() && t[j] == '-') {
      ++groups;
      i = j + 1;
    } else {
      break;
    }
  }
  if (groups == 0) return std::nullopt;
  const std::size_t e = run_end(t, i, is_alnum);
  if (e == i) return std::nullopt;
  return Hit{e, kSlackToken};
}

std::optional<Hit> match_stripe(std::string_view t, std::size_t p) {
  const char k = t[p];
  if ((k != 's' && k != 'r' && k != 'p') || t.size() - p < 8 || t[p + 1] != 'k') return std::nullopt;
  const std::string_view rest = t.substr(p + 2, 6);
  std::uint8_t kind;
  if (rest == "_live_") kind = kStripeLive;
  else if (rest == "_test_") kind = kStripeTest;
  else return std::nullopt;
  const std::size_t e = run_end(t, p + 8, is_alnum);
  // At least 24 characters must follow the eight-byte prefix. There is no upper limit, and the
  // match takes the whole run.
  if (e - (p + 8) < 24) return std::nullopt;
  return Hit{e, kind};
}

std::optional<Hit> match_github(std::string_view t, std::size_t p) {
  if (t.size() - p < 4 || t[p] != 'g' || t[p + 1] != 'h' || t[p + 3] != '_') return std::nullopt;
  switch (t[p + 2]) {
    case 'p': case 'o': case 'u': case 's': case 'r': break;
    default: return std::nullopt;
  }
  if (run_len(t, p + 4, 37, is_alnum) != 36) return std::nullopt;
  return Hit{p + 40, kGithubToken};
}

std::optional<Hit> match_github_legacy(std::string_view t, std::size_t p) {
  if (p > 0) {
    const auto b = static_cast<unsigned char>(t[p - 1]);
    if (is_alnum(b) || b == '_') return std::nullopt;
  }
  if (run_len(t, p, 41, is_hex_byte) != 40) return std::nullopt;
  if (p + 40 < t.size()) {
    const auto a = static_cast<unsigned char>(t[p + 40]);
    // A digit here would have made the run 41 long and failed above, so only letters and '_' are
    // left to rule out.
    if (((a | 0x20) >= 'a' && (a | 0x20) <= 'z') || a == '_') return std::nullopt;
  }
  return Hit{p + 40, kGithubLegacyToken};
}

// Assembles the output from the spans with `token` writing each span.
template <typename Token>
std::string splice(std::string_view text, const std::vector<ScrubSpan>& spans, Token&& token) {
  std::string out;
  out.reserve(text.size());
  // Needs ascending spans that do not overlap, since a start before `copied` would wrap the length
  // below.
  std::size_t copied = 0;
  for (const ScrubSpan& s : spans) {
    out.append(text.substr(copied, s.start - copied));
    token(out, s);
    copied = s.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::string tokens_for(std::string_view text, const std::vector<ScrubSpan>& spans, std::string_view salt) {
  return splice(text, spans, [&](std::string& out, const ScrubSpan& s) {
    append_correlation_token(out, salt, token_head_for_kind(text, s.start, s.kind),
                             text.substr(s.start, s.end - s.start));
  });
}

}  // namespace

std::vector<ScrubSpan> find_secret_spans(std::string_view t, unsigned rules) {
  std::vector<ScrubSpan> spans;
  PemBlockFinder pem(t);
  std::size_t p = 0;
  while (p < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[p]);
    // The table look-up comes first, so a byte that no enabled rule can begin with costs a single
    // test.
    if (!(kCandidate[c] & rules) || !plausible(t, p, rules) || !is_token_start(t, p)) {
      ++p;
      continue;
    }
    std::optional<Hit> hit;
    if (rules & kAws) hit = match_aws(t, p);
    if (!hit && (rules & kSlack)) hit = match_slack(t, p);
    if (!hit && (rules & kStripe)) hit = match_stripe(t, p);
    if (!hit && (rules & kGithub)) hit = match_github(t, p);
    if (!hit && (rules & kGithub) && is_hex_byte(c)) hit = match_github_legacy(t, p);
    if (!hit && (rules & kPem) && c == '-' && t.substr(p, kPemBegin.size()) == kPemBegin) {
      // A block for which no end comes back gives no hit, and the scan goes on at the next byte.
      if (auto e = pem.block_end(p)) hit = Hit{*e, kPemPrivateKey};
    }
    if (hit) {
      spans.push_back(ScrubSpan{p, hit->end, hit->kind});
      p = hit->end;
    } else {
      ++p;
    }
  }
  return spans;
}

// Prefixed kinds show their own first bytes, such as "sk_live_" or "AKIA", which tell the kind but
// nothing of the part after the prefix. The bare hex form has no prefix, so its first bytes would
// be digits of the secret; it gets a fixed word, as PEM does. `start` must be where a span of that
// kind begins, and the result may point into `text`.
std::string_view token_head_for_kind(std::string_view text, std::size_t start, std::uint8_t kind) {
  switch (kind) {
    case kStripeLive:
    case kStripeTest: return text.substr(start, 8);
    case kGithubLegacyToken: return "github";
    case kPemPrivateKey: return "PEM";
    default: return text.substr(start, 4);
  }
}

TextResult scrub_secrets_core(std::string_view text, unsigned rules, std::string_view salt) {
  const auto spans = find_secret_spans(text, rules);
  if (spans.empty()) return std::nullopt;
  return tokens_for(text, spans, salt);
}

SecretScrubReport scrub_secrets_report_core(std::string_view text, unsigned rules, std::string_view salt) {
  SecretScrubReport r;
  r.spans = find_secret_spans(text, rules);
  for (const ScrubSpan& s : r.spans) ++r.counts[s.kind];
  // Built even without spans, when it is a plain copy of the input; scrub_secrets_core returns
  // nullopt then.
  r.text = tokens_for(text, r.spans, salt);
  return r;
}

// Takes no salt: each span becomes the same three asterisks, so different secrets look alike
// afterwards and their lengths are lost.
TextResult mask_secret_spans(std::string_view text) {
  const auto spans = find_secret_spans(text, kAllSecretRules);
  if (spans.empty()) return std::nullopt;
  return splice(text, spans, [](std::string& out, const ScrubSpan&) { out.append("***"); });
}

}  // namespace krel
