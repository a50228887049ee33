#include "scan/key_families.h"

#include <optional>

#include "scan/correlation.h"
#include "scan/token_bounds.h"

namespace krel {

namespace {

enum Family : std::uint8_t {
  kOpenai, kAnthropic, kGoogle, kFireworks, kModal, kGithub, kMinted,
  kJwt, kAws, kXai, kGcpOauth, kPem, kAzure, kGitlab,
};

using T = TailClass;

}  // namespace

// Vendors' published prefixes; the four minted ones are this library's own.
const std::array<KeyPrefix, 45> kKeyPrefixes = {{
    // GitHub and GitLab
    {"github_pat_", kGithub, T::token, 22},
    {"glpat-", kGitlab, T::token, 20},
    {"glagent-", kGitlab, T::token, 20},
    {"glsoat-", kGitlab, T::token, 20},
    {"glrtr-", kGitlab, T::token, 20},
    {"glcbt-", kGitlab, T::token, 20},
    {"glptt-", kGitlab, T::token, 20},
    {"glimt-", kGitlab, T::token, 20},
    {"gloas-", kGitlab, T::token, 20},
    {"glft-", kGitlab, T::token, 20},
    {"gldt-", kGitlab, T::token, 20},
    {"glrt-", kGitlab, T::token, 20},
    {"glwt-", kGitlab, T::token, 20},
    {"glffct-", kGitlab, T::token, 20},
    {"ghp_", kGithub, T::token, 36},
    {"gho_", kGithub, T::token, 36},
    {"ghu_", kGithub, T::token, 36},
    {"ghs_", kGithub, T::token, 36},
    {"ghr_", kGithub, T::token, 36},
    // OpenAI and Anthropic; the plain prefix last, catching what the longer ones reject
    {"sk-svcacct-", kOpenai, T::token, 20},
    {"sk-proj-", kOpenai, T::token, 20},
    {"sk-ant-", kAnthropic, T::token, 20},
    {"sk-", kOpenai, T::token, 20},
    // Azure, Google, AWS
    {"AccountKey=", kAzure, T::base64, 40},
    {"AIza", kGoogle, T::token, 35},
    {"AKIA", kAws, T::upper, 16},
    {"ASIA", kAws, T::upper, 16},
    {"AGPA", kAws, T::upper, 16},
    {"AIDA", kAws, T::upper, 16},
    {"AIPA", kAws, T::upper, 16},
    {"ANPA", kAws, T::upper, 16},
    {"ANVA", kAws, T::upper, 16},
    {"AROA", kAws, T::upper, 16},
    {"A3T", kAws, T::upper, 17},
    // minted and Modal
    {"akrelx_", kMinted, T::token, 20},
    {"ak-", kModal, T::token, 20},
    // Fireworks
    {"fw-", kFireworks, T::token, 20},
    {"fw_", kFireworks, T::token, 20},
    // Modal and minted
    {"wk-", kModal, T::token, 20},
    {"wr-", kMinted, T::token, 43},
    {"w-", kMinted, T::token, 43},
    // minted
    {"kr-", kMinted, T::token, 20},
    // xAI
    {"xai-", kXai, T::token, 20},
    // Google OAuth
    {"ya29.", kGcpOauth, T::token, 20},
    // GitLab session cookie
    {"_gitlab_session=", kGitlab, T::base64, 40},
}};

namespace {

// Index ranges of kKeyPrefixes by first byte (groups are contiguous).
struct Groups {
  std::uint8_t begin[256];
  std::uint8_t end[256];
  bool candidate[256];
  std::uint64_t second[256][4];  // bytes that may follow a candidate byte
  void allow(unsigned char a, unsigned char b) { second[a][b >> 6] |= std::uint64_t{1} << (b & 63); }
  bool allowed(unsigned char a, unsigned char b) const { return (second[a][b >> 6] >> (b & 63)) & 1; }
};
Groups build_groups() {
  Groups g{};
  for (std::size_t i = 0; i < kKeyPrefixes.size(); ++i) {
    const auto b = static_cast<unsigned char>(kKeyPrefixes[i].prefix[0]);
    if (!g.candidate[b]) g.begin[b] = static_cast<std::uint8_t>(i);
    g.candidate[b] = true;
    g.end[b] = static_cast<std::uint8_t>(i + 1);
    g.allow(b, static_cast<unsigned char>(kKeyPrefixes[i].prefix[1]));
  }
  g.candidate['-'] = true;
  g.allow('-', '-');
  g.candidate['B'] = true;
  g.allow('B', 'e');
  return g;
}
const Groups& groups() {
  static const Groups g = build_groups();
  return g;
}

inline bool in_tail(TailClass c, unsigned char b) {
  switch (c) {
    case T::token: return is_token_byte(b);
    case T::upper: return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
    default:
      return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' || b == '/' ||
             b == '=';
  }
}

std::size_t token_run_end(std::string_view t, std::size_t i) {
  while (i < t.size() && is_token_byte(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

// "Bearer " and a compact JSON Web Token: three base64url segments joined
// by dots, the first starting with the encoding of `{"`.
std::optional<std::size_t> match_bearer(std::string_view t, std::size_t p) {
  if (t.size() - p < 11 || t.substr(p, 10) != "Bearer eyJ") return std::nullopt;
  std::size_t i = p + 10;
  for (int segment = 0; segment < 3; ++segment) {
    const std::size_t e = token_run_end(t, i);
    if (e == i) return std::nullopt;
    if (segment == 2) return e;
    if (e + 1 >= t.size() || t[e] != '.') return std::nullopt;
    i = e + 1;
  }
  return std::nullopt;
}

struct KeyHit {
  std::size_t end;
  std::uint8_t family;
  std::size_t head_len;
  std::string_view head;
};

}  // namespace

TextResult detect_pii_api_keys(std::string_view t, std::string_view salt, std::uint16_t mask,
                               KeyScanReport* report) {
  const Groups& g = groups();
  PemBlockFinder pem(t);
  std::string out;
  bool replaced = false;
  std::size_t copied = 0;
  std::size_t p = 0;
  while (p < t.size()) {
    const auto c = static_cast<unsigned char>(t[p]);
    if (!g.candidate[c] || p + 1 >= t.size() || !g.allowed(c, static_cast<unsigned char>(t[p + 1])) ||
        !is_token_start(t, p)) {
      ++p;
      continue;
    }
    std::optional<KeyHit> hit;
    for (std::size_t k = g.begin[c]; k < g.end[c] && !hit; ++k) {
      const KeyPrefix& e = kKeyPrefixes[k];
      if (t.size() - p < e.prefix.size() || t.substr(p, e.prefix.size()) != e.prefix) continue;
      std::size_t end = p + e.prefix.size();
      while (end < t.size() && in_tail(e.tail, static_cast<unsigned char>(t[end]))) ++end;
      if (end - (p + e.prefix.size()) >= e.min_tail) hit = KeyHit{end, e.family, e.prefix.size(), e.prefix};
    }
    if (!hit && c == '-' && t.substr(p, kPemBegin.size()) == kPemBegin) {
      if (auto end = pem.block_end(p)) hit = KeyHit{*end, kPem, 0, "PEM"};
    }
    if (!hit && c == 'B') {
      if (auto end = match_bearer(t, p)) hit = KeyHit{*end, kJwt, 6, "Bearer"};
    }
    if (!hit) {
      ++p;
      continue;
    }
    if (mask & (1u << hit->family)) {
      if (!replaced) {
        out.reserve(t.size());
        replaced = true;
      }
      out.append(t.substr(copied, p - copied));
      const std::size_t token_start = out.size();
      append_correlation_token(out, salt, hit->head, t.substr(p, hit->end - p));
      if (report)
        report->substitutions.push_back(
            Substitution{p, hit->end, p, hit->head_len, out.size() - token_start, hit->family});
      copied = hit->end;
    } else if (report) {
      ++report->skipped[hit->family];
    }
    p = hit->end;
  }
  if (!replaced) return std::nullopt;
  out.append(t.substr(copied));
  return out;
}

}  // namespace krel
