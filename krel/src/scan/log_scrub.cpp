#include "scan/log_scrub.h"

#include <string>

#include <unicode/uchar.h>

#include "platform/utf8.h"
#include "scan/secrets.h"
#include "text/unicode/normalize.h"

namespace krel {

namespace {

constexpr unsigned kPgDetail = 1, kUserinfo = 2, kQueryCreds = 4, kConninfo = 8, kSecretTokens = 16,
                   kQueryExtended = 32;

constexpr std::string_view kMask = "***";
constexpr std::string_view kSharedKeys[] = {"sslpassword", "passphrase", "password", "passwd", "pwd"};
constexpr std::string_view kExtendedKeys[] = {"sslpassword", "passphrase", "access_key", "sas_token",
                                              "password",    "api_key",    "passkey",    "apikey",
                                              "secret",      "passwd",     "token",      "auth",
                                              "key",         "sig",        "pwd",        "pw"};

inline bool is_ascii_letter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
inline bool is_ascii_alnum(unsigned char b) { return is_ascii_letter(b) || (b >= '0' && b <= '9'); }

// The character at `i`: its byte length and whether str.isspace holds.
struct CharAt {
  std::size_t len;
  bool space;
};
CharAt char_at(std::string_view t, std::size_t i) {
  const auto b = static_cast<unsigned char>(t[i]);
  if (b < 0x80) return {1, is_interpreter_whitespace(b)};
  std::size_t next = i;
  const char32_t cp = platform::utf8::next_code_point(t, next);
  return {next - i, is_interpreter_whitespace(cp)};
}

// "_" or a letter or number (general categories L and N), as str.isalnum.
bool is_word_char(char32_t cp) {
  if (cp < 0x80) return cp == '_' || is_ascii_alnum(static_cast<unsigned char>(cp));
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// A text built lazily from the input and the changes of one rule.
class Splice {
 public:
  explicit Splice(std::string_view text) : text_(text) {}
  // Replaces [start, end) by `with` (start at or after the last change).
  void replace(std::size_t start, std::size_t end, std::string_view with) {
    if (!fired_) {
      out_.reserve(text_.size());
      fired_ = true;
    }
    out_.append(text_.substr(copied_, start - copied_));
    out_.append(with);
    copied_ = end;
  }
  // Hands the result to `current` when the rule fired.
  void finish(TextResult& current) {
    if (!fired_) return;
    out_.append(text_.substr(copied_));
    current = std::move(out_);
  }

 private:
  std::string_view text_;
  std::string out_;
  std::size_t copied_ = 0;
  bool fired_ = false;
};

// DETAIL lines with real newlines: the whole line goes, its LF stays.
void drop_detail_lines(std::string_view t, Splice& out) {
  std::size_t line = 0;
  while (line < t.size()) {
    std::size_t lf = t.find('\n', line);
    if (lf == std::string_view::npos) lf = t.size();
    std::size_t i = line;
    while (i < lf && (t[i] == '\t' || t[i] == ' ' || t[i] == '+' || t[i] == '|')) ++i;
    if (t.substr(i, lf - i).starts_with("DETAIL:")) out.replace(line, lf, "");
    line = lf + 1;
  }
}

// DETAIL lines inside a repr()-flattened message ("\n" written out).
void drop_flattened_detail(std::string_view t, Splice& out) {
  std::size_t deleted_to = 0;
  std::size_t eol = 0;  // the next LF at or after the last position asked, cached
  auto end_of_line = [&](std::size_t from) {
    if (eol < from || eol == 0) {
      eol = t.find('\n', from);
      if (eol == std::string_view::npos) eol = t.size();
    }
    return eol;
  };
  std::size_t search = 0;
  while (true) {
    const std::size_t i = t.find("\\n", search);
    if (i == std::string_view::npos) return;
    search = i + 1;
    std::size_t f = i;
    if (i >= 2 && t[i - 2] == '\\' && t[i - 1] == 'r') f = i - 2;
    if (f < deleted_to) continue;
    std::size_t k = i + 2;
    while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
    if (!t.substr(k).starts_with("DETAIL:")) continue;
    const std::size_t line_end = end_of_line(k);
    std::size_t j = k + 7;
    std::size_t end = line_end;
    while (j < line_end) {
      const char c = t[j];
      if (c == '\\' && (t.substr(j, 2) == "\\n" || t.substr(j, 4) == "\\r\\n")) {
        end = j;
        break;
      }
      if (c == '\'' || c == '"') {
        std::size_t r = j + 1;
        while (r < line_end && (t[r] == ')' || t[r] == ']')) ++r;
        for (CharAt ch; r < line_end && (ch = char_at(t, r)).space;) r += ch.len;
        if (r >= line_end) {
          end = j;
          break;
        }
      }
      ++j;
    }
    out.replace(f, end, "");
    deleted_to = end;
    search = std::max(search, end);
  }
}

// The password of scheme "://" user ":" password "@" host.
void mask_userinfo(std::string_view t, Splice& out) {
  std::size_t resume = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t c = t.find("://", search);
    if (c == std::string_view::npos) return;
    search = c + 1;
    if (c < resume) continue;
    // Scheme: a letter at a word boundary within the run before "://".
    std::size_t r0 = c;
    auto scheme_byte = [](char b) {
      return is_ascii_alnum(static_cast<unsigned char>(b)) || b == '+' || b == '.' || b == '-';
    };
    while (r0 > 0 && scheme_byte(t[r0 - 1])) --r0;
    bool scheme = false;
    for (std::size_t i = r0; i < c && !scheme; ++i) {
      if (!is_ascii_letter(static_cast<unsigned char>(t[i]))) continue;
      if (i == r0) {
        if (i == 0) {
          scheme = true;
        } else {
          const std::size_t s = platform::utf8::previous_boundary(t, i);
          std::size_t nx = s;
          scheme = !is_word_char(platform::utf8::next_code_point(t, nx));
        }
      } else {
        scheme = t[i - 1] == '+' || t[i - 1] == '-' || t[i - 1] == '.';
      }
    }
    if (!scheme) continue;
    // User: up to the first ":"; whitespace, "/" or "@" first means none.
    std::size_t u = c + 3;
    for (CharAt ch; u < t.size() && t[u] != ':' && t[u] != '/' && t[u] != '@' && !(ch = char_at(t, u)).space;)
      u += ch.len;
    if (u >= t.size() || t[u] != ':') {
      resume = u;
      continue;
    }
    // Password: to the first "@"; further "@" before any "/", "?", "#" or
    // whitespace still belong to it (hosts hold no "@").
    const std::size_t pw = u + 1;
    std::size_t v = pw;
    for (CharAt ch; v < t.size() && t[v] != '@' && !(ch = char_at(t, v)).space;) v += ch.len;
    if (v >= t.size() || t[v] != '@' || v == pw) {
      resume = v;
      continue;
    }
    std::size_t at = v;
    for (std::size_t w = v + 1; w < t.size();) {
      const char b = t[w];
      const CharAt ch = char_at(t, w);
      if (b == '/' || b == '?' || b == '#' || ch.space) break;
      if (b == '@') at = w;
      w += ch.len;
    }
    out.replace(pw, at, kMask);
    resume = at;
    search = std::max(search, at);
  }
}

bool key_ends_at(std::string_view t, std::size_t q, std::string_view key, std::size_t floor) {
  if (q < key.size() || q - key.size() < floor) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto b = static_cast<unsigned char>(t[q - key.size() + i]);
    if (b >= 'A' && b <= 'Z') b |= 0x20;
    if (b != static_cast<unsigned char>(key[i])) return false;
  }
  return true;
}

// The first key of `keys` that ends right before q, or none.
std::string_view first_key_before(std::string_view t, std::size_t q, std::span<const std::string_view> keys,
                                  std::size_t floor) {
  for (std::string_view k : keys)
    if (key_ends_at(t, q, k, floor)) return k;
  return {};
}

// End of the value after "=" at q: a single-quoted value with backslash
// escapes, else the run of characters other than whitespace and "&".
std::size_t value_end(std::string_view t, std::size_t q) {
  const std::size_t v = q + 1;
  if (v < t.size() && t[v] == '\'' && t.size() - q > 2) {
    std::size_t i = v + 1;
    while (i < t.size()) {
      if (t[i] == '\\') {
        if (i + 1 >= t.size() || t[i + 1] == '\n') break;
        i += 2;
        continue;
      }
      if (t[i] == '\'') return i + 1;
      ++i;
    }
  }
  std::size_t i = v;
  for (CharAt ch; i < t.size() && t[i] != '&' && !(ch = char_at(t, i)).space;) i += ch.len;
  return i;
}

void mask_credential_params(std::string_view t, unsigned rules, Splice& out) {
  std::span<const std::string_view> query_keys;
  if (rules & kQueryExtended) query_keys = kExtendedKeys;
  else if (rules & kQueryCreds) query_keys = kSharedKeys;
  const bool keyword = rules & kConninfo;
  std::size_t masked_to = 0;
  std::size_t q = 0;
  while ((q = t.find('=', q)) != std::string_view::npos) {
    bool mask = false;
    if (!query_keys.empty()) {
      const std::string_view k = first_key_before(t, q, query_keys, masked_to);
      if (!k.empty()) {
        const std::size_t ks = q - k.size();
        mask = ks > 0 && (t[ks - 1] == '?' || t[ks - 1] == '&');
      }
    }
    if (!mask && keyword) {
      const std::string_view k = first_key_before(t, q, kSharedKeys, masked_to);
      if (!k.empty()) {
        const std::size_t ks = q - k.size();
        mask = ks == 0 || !(is_ascii_alnum(static_cast<unsigned char>(t[ks - 1])) || t[ks - 1] == '_');
      }
    }
    if (mask) {
      const std::size_t e = value_end(t, q);
      if (e > q + 1) {
        out.replace(q + 1, e, kMask);
        masked_to = e;
        q = e;
        continue;
      }
    }
    ++q;
  }
}

}  // namespace

TextResult scrub_log_text_core(std::string_view text, unsigned rules) {
  TextResult current;
  auto step = [&](auto&& rule) {
    Splice out(result_text(current, text));
    rule(result_text(current, text), out);
    out.finish(current);
  };
  if (rules & kPgDetail) {
    step(drop_detail_lines);
    step(drop_flattened_detail);
  }
  if (rules & kUserinfo) step(mask_userinfo);
  if (rules & (kQueryCreds | kQueryExtended | kConninfo))
    step([rules](std::string_view t, Splice& out) { mask_credential_params(t, rules, out); });
  if (rules & kSecretTokens) {
    if (TextResult masked = mask_secret_spans(result_text(current, text))) current = std::move(masked);
  }
  return current;
}

}  // namespace krel
