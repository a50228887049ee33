/*
 * Replaces credentials, e-mail addresses and phone numbers with correlation tokens, and can report
 * where each match stood in the input. run_passes chains the passes, each reading the latest text,
 * so a later pass also meets the tokens written before it. When asked, a pass logs one
 * Substitution per match in the coordinates of the text it read. The report takes those positions
 * back through MapBack, one earlier pass at a time, until they refer to the input.
 */
#include "scan/pii.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "platform/utf8.h"

namespace krel {

namespace {

inline bool is_ascii_alnum(unsigned char b) {
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}
inline bool is_ascii_letter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
inline bool is_local_char(unsigned char b) {
  return is_ascii_alnum(b) || b == '%' || b == '+' || b == '-' || b == '.' || b == '_';
}
inline bool is_domain_char(unsigned char b) { return is_ascii_alnum(b) || b == '-' || b == '.'; }
inline bool is_separator(unsigned char b) { return b == ' ' || b == '(' || b == ')' || b == '-' || b == '.'; }

// A text built lazily: copies of the input between replacements.
class Splicer {
 public:
  // Use as open, append the token, close, with ascending ranges that do not overlap: open copies
  // from the last closed end, and a start before it would wrap the length. Without any open,
  // finish returns nullopt.
  explicit Splicer(std::string_view text) : text_(text) {}
  // Copies up to `start` and returns the output position of what follows.
  std::string& open(std::size_t start) {
    if (!out_) {
      out_.emplace();
      out_->reserve(text_.size());
    }
    out_->append(text_.substr(copied_, start - copied_));
    return *out_;
  }
  void close(std::size_t end) { copied_ = end; }
  TextResult finish() {
    if (!out_) return std::nullopt;
    out_->append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  TextResult out_;
  std::size_t copied_ = 0;
};

// The character at `pos`: its kind for the phone rule and its length.
struct PhoneChar {
  bool digit;
  bool separator;
  std::size_t len;
  char32_t cp;
};
PhoneChar phone_char_at(std::string_view t, std::size_t pos) {
  const auto b = static_cast<unsigned char>(t[pos]);
  // Separators are ASCII only, so a no-break space ends a run, while the branch below accepts
  // decimal digits of other scripts.
  if (b < 0x80) return {b >= '0' && b <= '9', is_separator(b), 1, b};
  std::size_t next = pos;
  const char32_t cp = platform::utf8::next_code_point(t, next);
  return {u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER, false, next - pos, cp};
}

// Maps positions of a pass's output back to its input, for positions given
// in ascending order.
class MapBack {
 public:
  explicit MapBack(const std::vector<Substitution>& records) : records_(records) {}
  // `shift_` is how far output runs ahead of input after the records passed so far; the cursor
  // never goes back, hence the ascending order. Take start 5, end 14, head_start 8, head_len 6,
  // token_len 18: the token covers 5 to 23. Position 7 is in its head and gives 8 + 2 = 10, 15 is
  // past the head and gives 14, and 25 gives 25 - (23 - 14) = 16.
  std::size_t operator()(std::size_t x) {
    while (cursor_ < records_.size()) {
      const Substitution& r = records_[cursor_];
      const auto out_start = static_cast<std::int64_t>(r.start) + shift_;
      const auto sx = static_cast<std::int64_t>(x);
      if (sx < out_start) return static_cast<std::size_t>(sx - shift_);
      const std::int64_t out_end = out_start + static_cast<std::int64_t>(r.token_len);
      if (sx < out_end) {
        const auto off = static_cast<std::size_t>(sx - out_start);
        return off <= r.head_len ? r.head_start + off : r.end;
      }
      shift_ = out_end - static_cast<std::int64_t>(r.end);
      ++cursor_;
    }
    return static_cast<std::size_t>(static_cast<std::int64_t>(x) - shift_);
  }

 private:
  const std::vector<Substitution>& records_;
  std::size_t cursor_ = 0;
  std::int64_t shift_ = 0;
};

}  // namespace

TextResult scrub_email_pass(std::string_view t, std::string_view salt, std::vector<Substitution>* records) {
  Splicer out(t);
  std::size_t left = 0, search = 0;
  while (true) {
    const std::size_t a = t.find('@', search);
    if (a == std::string_view::npos) break;
    search = a + 1;
    // No byte is free for a local part: the '@' opens the text or directly follows the previous
    // match.
    if (a <= left) continue;
    std::size_t local = a;
    while (local > left && is_local_char(static_cast<unsigned char>(t[local - 1]))) --local;
    if (local == a) continue;
    std::size_t dom_end = a + 1;
    while (dom_end < t.size() && is_domain_char(static_cast<unsigned char>(t[dom_end]))) ++dom_end;
    if (dom_end - (a + 1) < 2) continue;
    // The last dot (not right after "@") followed by two letters or more.
    std::size_t end = 0;
    // Tries the dots from the right, and `end` stops after the letters, not at dom_end. In the run
    // "mail.box." the final dot has no letters behind it but the one before has three, so the
    // match ends at "box".
    for (std::size_t k = dom_end; k-- > a + 2;) {
      if (t[k] != '.') continue;
      std::size_t letters = k + 1;
      while (letters < dom_end && is_ascii_letter(static_cast<unsigned char>(t[letters]))) ++letters;
      if (letters - (k + 1) >= 2) {
        end = letters;
        break;
      }
    }
    if (end == 0) continue;
    std::string& o = out.open(local);
    const std::size_t token_start = o.size();
    append_correlation_token(o, salt, t.substr(a, end - a), t.substr(local, end - local));
    if (records) records->push_back(Substitution{local, end, a, end - a, o.size() - token_start, kPiiEmailKind});
    out.close(end);
    left = search = end;
  }
  return out.finish();
}

TextResult scrub_phone_pass(std::string_view t, std::string_view salt, std::vector<Substitution>* records) {
  Splicer out(t);
  const std::size_t n = t.size();
  std::size_t p = 0;
  while (p < n) {
    if (t[p] == '~' && token_digest_at(t, p)) {
      p += 1 + kDigestChars;
      continue;
    }
    std::size_t L = p;
    PhoneChar ch{};
    while (L < n) {
      ch = phone_char_at(t, L);
      if (ch.digit || ch.separator) break;
      L += ch.len;
    }
    if (L >= n) break;
    // Inside a token written by an earlier rule: skip the token.
    bool in_token = false;
    // The search for L may have walked over a '~' and landed on a digit of its digest, so the '~'
    // is looked for up to kDigestChars bytes back. The new p is at least L + 1, so the loop always
    // advances.
    for (std::size_t j = L >= kDigestChars ? L - kDigestChars : 0; j <= L; ++j) {
      if (t[j] == '~' && token_digest_at(t, j)) {
        p = j + 1 + kDigestChars;
        in_token = true;
        break;
      }
    }
    if (in_token) continue;
    // The run of digits and separators from L.
    std::size_t digits = 0, index = 0, last_digit_index = 0, lead_spaces = 0;
    std::size_t seps_after_lead = 0, seps_in_match = 0, end = L;
    char32_t first_digit = 0;
    bool lead = true;
    const bool starts_with_digit = ch.digit;
    std::size_t q = L;
    while (q < n) {
      const PhoneChar c = phone_char_at(t, q);
      if (!c.digit && !c.separator) break;
      if (c.digit) {
        if (digits == 0) first_digit = c.cp;
        ++digits;
        last_digit_index = index;
        lead = false;
        // Updated only at a digit, so separators after the last digit are neither counted nor
        // matched: "555-010-0199. " has two and ends after the last 9.
        seps_in_match = seps_after_lead;
        end = q + c.len;
      } else if (lead && c.cp == ' ') {
        ++lead_spaces;
      } else {
        lead = false;
        ++seps_after_lead;
      }
      ++index;
      q += c.len;
    }
    // Set before the tests below, so a rejected run is skipped whole and not retried from its
    // second digit.
    p = q;
    std::size_t start;
    std::size_t head_len = 0;
    if (L > 0 && t[L - 1] == '+') {
      // Index 7 means eight characters from first to last digit, separators included: "12345678"
      // passes, "1234567" does not.
      if (!starts_with_digit || last_digit_index < 7 || digits == 0) continue;
      start = L - 1;
      std::size_t h = start;
      // The head is '+' and the next two characters, such as "+44", stepped by character because a
      // digit may take several bytes.
      for (int k = 0; k < 3 && h < end; ++k) h += phone_char_at(t, h).len;
      head_len = h - start;
    } else {
      const std::size_t m = L + lead_spaces;
      if (!(digits == 10 || (digits == 11 && first_digit == '1'))) continue;
      if (m > 0) {
        const char before = t[m - 1];
        if (before == '~') continue;
        // A run glued to a letter from a to f may be part of a hex string and is left, unless that
        // letter ends the digest of a token. The size test keeps the subtraction from wrapping.
        if (before >= 'a' && before <= 'f' && !(m >= 1 + kDigestChars && token_digest_at(t, m - 1 - kDigestChars)))
          continue;
      }
      if (seps_in_match == 0) continue;
      start = m;
    }
    std::string& o = out.open(start);
    const std::size_t token_start = o.size();
    append_correlation_token(o, salt, t.substr(start, head_len), t.substr(start, end - start));
    if (records)
      records->push_back(Substitution{start, end, start, head_len, o.size() - token_start, kPiiPhoneKind});
    out.close(end);
    p = end;
  }
  return out.finish();
}

namespace {

// Runs the active passes in their fixed order; the records of each pass
// are in the coordinates of the text that pass scanned.
struct PassRecords {
  KeyScanReport keys;
  std::vector<Substitution> email;
  std::vector<Substitution> phone;
};

TextResult run_passes(std::string_view text, const PiiRules& rules, std::string_view contact_salt,
                      std::string_view keys_salt, PassRecords* records) {
  TextResult current;
  auto step = [&](auto&& pass) {
    // The pass may be reading from the buffer of `current`, so that is replaced only after the
    // pass has returned.
    TextResult r = pass(result_text(current, text));
    if (r) current = std::move(r);
  };
  if (rules.keys)
    step([&](std::string_view t) { return detect_pii_api_keys(t, keys_salt, rules.families, records ? &records->keys : nullptr); });
  if (rules.email)
    step([&](std::string_view t) { return scrub_email_pass(t, contact_salt, records ? &records->email : nullptr); });
  if (rules.phone)
    step([&](std::string_view t) { return scrub_phone_pass(t, contact_salt, records ? &records->phone : nullptr); });
  return current;
}

}  // namespace

TextResult scrub_pii_core(std::string_view text, const PiiRules& rules, std::string_view contact_salt,
                          std::string_view keys_salt) {
  return run_passes(text, rules, contact_salt, keys_salt, nullptr);
}

PiiScrubReport scrub_pii_report_core(std::string_view text, const PiiRules& rules, std::string_view contact_salt,
                                     std::string_view keys_salt) {
  PassRecords rec;
  TextResult out = run_passes(text, rules, contact_salt, keys_salt, &rec);
  PiiScrubReport r;
  r.text = out ? std::move(*out) : std::string(text);
  r.skipped = rec.keys.skipped;
  r.email_count = rec.email.size();
  r.phone_count = rec.phone.size();
  for (const Substitution& s : rec.keys.substitutions) {
    ++r.replaced[s.kind];
    r.spans.push_back(ScrubSpan{s.start, s.end, s.kind});
  }
  {
    // E-mail positions refer to the key pass's output, one step from the input. If that pass was
    // off, its list is empty and positions come back as they are.
    MapBack through_keys(rec.keys.substitutions);
    for (const Substitution& s : rec.email) {
      // The start is mapped before the end, because MapBack needs ascending positions.
      const std::size_t a = through_keys(s.start);
      r.spans.push_back(ScrubSpan{a, through_keys(s.end), kPiiEmailKind});
    }
  }
  {
    // Undoes the passes in reverse order, e-mail and then keys. New mappers are needed, since the
    // cursor used above has already moved on.
    MapBack through_email(rec.email);
    MapBack through_keys(rec.keys.substitutions);
    for (const Substitution& s : rec.phone) {
      const std::size_t a = through_keys(through_email(s.start));
      const std::size_t e = through_email(s.end);
      r.spans.push_back(ScrubSpan{a, through_keys(e), kPiiPhoneKind});
    }
  }
  // Stable, so spans with equal starts stay in the order keys, e-mail, phone.
  std::stable_sort(r.spans.begin(), r.spans.end(),
                   [](const ScrubSpan& x, const ScrubSpan& y) { return x.start < y.start; });
  return r;
}

}  // namespace krel
