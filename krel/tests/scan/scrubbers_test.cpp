#include <gtest/gtest.h>

#include <string>

#include "scan/correlation.h"
#include "scan/log_scrub.h"
#include "scan/pii.h"
#include "scan/secrets.h"

namespace {

using krel::TextResult;

std::string text_of(const TextResult& r, const std::string& in) { return r ? *r : in; }

std::string secrets(const std::string& in, unsigned rules = krel::kAllSecretRules) {
  return text_of(krel::scrub_secrets_core(in, rules, ""), in);
}
std::string token(std::string_view head, std::string_view match) {
  std::string out;
  krel::append_correlation_token(out, "", head, match);
  return out;
}

TEST(Correlation, DigestIsSaltedSha256Prefix) {
  // SHA-256("abc") begins ba7816bf8f01.
  EXPECT_EQ(krel::correlation_digest("", "abc"), "ba7816bf8f01");
  EXPECT_EQ(krel::correlation_digest("a", "bc"), "ba7816bf8f01");
  EXPECT_NE(krel::correlation_digest("s", "abc"), "ba7816bf8f01");
}

TEST(Correlation, SpansToCodePoints) {
  const std::string t = "\xC3\xA9 ab \xF0\x9F\x98\x80x";
  const krel::ScrubSpan spans[] = {{3, 5, 1}, {0, 2, 0}, {6, 11, 2}, {3, 3, 1}};
  const auto cps = krel::spans_to_codepoints(t, spans);
  ASSERT_EQ(cps.size(), 4u);
  EXPECT_EQ(cps[0].start, 2u);
  EXPECT_EQ(cps[0].end, 4u);
  EXPECT_EQ(cps[1].start, 0u);
  EXPECT_EQ(cps[1].end, 1u);
  EXPECT_EQ(cps[2].start, 5u);
  EXPECT_EQ(cps[2].end, 7u);
  EXPECT_EQ(cps[2].kind, 2);
}

TEST(Secrets, Grammars) {
  const std::string A16 = "ABCDEFGHIJKLMNOP";
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string gh36(36, 'a');
  const std::string hex40 = "0123456789abcdef0123456789abcdef01234567";
  const std::string slack = "xoxb-123-456-abcDEF";
  const std::string stripe = "sk_test_" + std::string(24, 'Z');
  const Case cases[] = {
      {"k AKIA" + A16 + " e", "k " + token("AKIA", "AKIA" + A16) + " e"},
      {"k AKIA" + A16 + "Q e", "k AKIA" + A16 + "Q e"},
      {"k AKIA" + A16 + "q", "k " + token("AKIA", "AKIA" + A16) + "q"},
      {"ASIA" + A16, token("ASIA", "ASIA" + A16)},
      {slack + "!", token("xoxb", slack) + "!"},
      {"XOXB-1-a", token("XOXB", "XOXB-1-a")},
      {"xoxe-1-a", "xoxe-1-a"},
      {"xoxb-abc", "xoxb-abc"},
      {stripe, token("sk_test_", stripe)},
      {"sk_test_" + std::string(23, 'Z'), "sk_test_" + std::string(23, 'Z')},
      {"ghp_" + gh36, token("ghp_", "ghp_" + gh36)},
      {"ghp_" + gh36 + "a", "ghp_" + gh36 + "a"},
      {"ghp_" + gh36 + "_x", token("ghp_", "ghp_" + gh36) + "_x"},
      {" " + hex40 + " ", " " + token("github", hex40) + " "},
      {" " + hex40 + "0 ", " " + hex40 + "0 "},
      {"x" + hex40, "x" + hex40},
      {hex40 + "_", hex40 + "_"},
      {hex40 + "-", token("github", hex40) + "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(secrets(c.in), c.out) << c.in;
}

TEST(Secrets, RulesReportsAndIdempotence) {
  const std::string key = "AKIAABCDEFGHIJKLMNOP";
  EXPECT_EQ(secrets(key, 16), key);
  EXPECT_FALSE(krel::scrub_secrets_core(key, 0, "").has_value());
  const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----";
  const auto report = krel::scrub_secrets_report_core("a " + pem + " " + key, krel::kAllSecretRules, "");
  ASSERT_EQ(report.spans.size(), 2u);
  EXPECT_EQ(report.spans[0].kind, krel::kPemPrivateKey);
  EXPECT_EQ(report.counts[krel::kPemPrivateKey], 1u);
  EXPECT_EQ(report.counts[krel::kAwsAccessKey], 1u);
  EXPECT_EQ(report.text, "a " + token("PEM", pem) + " " + token("AKIA", key));
  // Tokens are left alone when scrubbed again.
  EXPECT_FALSE(krel::scrub_secrets_core(report.text, krel::kAllSecretRules, "").has_value());
  EXPECT_EQ(text_of(krel::mask_secret_spans("x " + key + " y"), ""), "x *** y");
}

std::string pii(const std::string& in, krel::PiiRules rules = {}) {
  return text_of(krel::scrub_pii_core(in, rules, "", ""), in);
}

TEST(Pii, EmailAddresses) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"to a.b+c@mail.example.co.uk!", "to " + token("@mail.example.co.uk", "a.b+c@mail.example.co.uk") + "!"},
      {"x@a.com-12", token("@a.com", "x@a.com") + "-12"},
      {"x@localhost", "x@localhost"},
      {"x@.com", "x@.com"},
      {"x@a.c", "x@a.c"},
      {"@a.com", "@a.com"},
      // the second local part starts where the first address ended
      {"a@b.cc.d@e.ff", token("@b.cc", "a@b.cc") + token("@e.ff", ".d@e.ff")},
  };
  krel::PiiRules email_only{true, false, false};
  for (const Case& c : cases) EXPECT_EQ(pii(c.in, email_only), c.out) << c.in;
}

TEST(Pii, PhoneNumbers) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"call +1 (555) 123-4567", "call " + token("+1 ", "+1 (555) 123-4567")},
      {"+12345678", token("+12", "+12345678")},
      {"+1234567", "+1234567"},
      {"+ 1 555 123 4567", "+ 1 555 123 4567"},
      {"(555) 123-4567", token("", "(555) 123-4567")},
      {"555.123.4567", token("", "555.123.4567")},
      {"5551234567", "5551234567"},
      {"555-123-45678", "555-123-45678"},
      {"1-555-123-4567", token("", "1-555-123-4567")},
      {"call  555-123-4567", "call  " + token("", "555-123-4567")},
      {"cafe555-123-4567", "cafe555-123-4567"},
      {"buzz555-123-4567", "buzz" + token("", "555-123-4567")},
      // Arabic-Indic digits are decimal digits too.
      {"\xD9\xA5\xD9\xA5\xD9\xA5-\xD9\xA1\xD9\xA2\xD9\xA3-\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7",
       token("", "\xD9\xA5\xD9\xA5\xD9\xA5-\xD9\xA1\xD9\xA2\xD9\xA3-\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7")},
  };
  krel::PiiRules phone_only{false, true, false};
  for (const Case& c : cases) EXPECT_EQ(pii(c.in, phone_only), c.out) << c.in;
  // After a correlation token, whatever its last character.
  const std::string tok = token("", "x");
  EXPECT_EQ(pii(tok + "555-123-4567", phone_only), tok + token("", "555-123-4567"));
  // Digits inside a digest are never a phone number.
  const std::string digest_digits = "~012345678901";
  EXPECT_EQ(pii(digest_digits + " 1", phone_only), digest_digits + " 1");
}

TEST(Pii, ReportSpansAreInInputCoordinates) {
  const std::string key = "sk-proj-" + std::string(20, 'a');
  const std::string in = key + " mail me@x.org or 555-123-4567";
  const auto r = krel::scrub_pii_report_core(in, {}, "", "");
  EXPECT_EQ(r.text, pii(in));
  ASSERT_EQ(r.spans.size(), 3u);
  EXPECT_EQ(r.spans[0].start, 0u);
  EXPECT_EQ(r.spans[0].end, key.size());
  EXPECT_EQ(r.spans[1].start, in.find("me@"));
  EXPECT_EQ(r.spans[1].end, in.find(" or"));
  EXPECT_EQ(r.spans[1].kind, krel::kPiiEmailKind);
  EXPECT_EQ(r.spans[2].start, in.find("555"));
  EXPECT_EQ(r.spans[2].end, in.size());
  EXPECT_EQ(r.email_count, 1u);
  EXPECT_EQ(r.phone_count, 1u);
  EXPECT_EQ(r.replaced[0], 1u);
}

std::string logs(const std::string& in, unsigned rules = krel::kAllLogRules) {
  return text_of(krel::scrub_log_text_core(in, rules), in);
}

TEST(LogScrub, Rules) {
  struct Case {
    std::string in;
    unsigned rules;
    std::string out;
  };
  const unsigned all = krel::kAllLogRules, query = 4, extended = 32, conninfo = 8;
  const Case cases[] = {
      {"a\n  | DETAIL: Key (id)=(1) exists.\r\nb", 1, "a\n\nb"},
      {"a\ndetail: stays\n", 1, "a\ndetail: stays\n"},
      {"E('x\\nDETAIL: row (1)\\nHINT: h')", 1, "E('x\\nHINT: h')"},
      {"E('x\\nDETAIL: row (1)')", 1, "E('x')"},
      {"E('x\\nDETAIL: row \"a\" b", 1, "E('x"},
      {"postgres://bob:s3cret@db/x", 2, "postgres://bob:***@db/x"},
      {"postgres://u:p@ss@h/db", 2, "postgres://u:***@h/db"},
      {"https://host/path", 2, "https://host/path"},
      {"go x://h/r=postgres://u:pw@h2/db", 2, "go x://h/r=postgres://u:***@h2/db"},
      {"GET /?token=abc&x=1", extended, "GET /?token=***&x=1"},
      {"GET /?token=abc&x=1", query, "GET /?token=abc&x=1"},
      {"GET /?password=abc&x=1", query, "GET /?password=***&x=1"},
      {"xpassword=abc", query | extended | conninfo, "xpassword=abc"},
      {"password='a b\\'c' host=x", conninfo, "password=*** host=x"},
      {"password='a b host=x", conninfo, "password=*** b host=x"},
      {"password= host=x", conninfo, "password= host=x"},
      {"token ghp_" + std::string(36, 'x') + " end", 16, "token *** end"},
      {"nothing here", all, "nothing here"},
  };
  for (const Case& c : cases) EXPECT_EQ(logs(c.in, c.rules), c.out) << c.in;
  // A rule that fires gives a new text even when it is equal.
  EXPECT_TRUE(krel::scrub_log_text_core("password=***", conninfo).has_value());
  EXPECT_FALSE(krel::scrub_log_text_core("password=***", 0).has_value());
}

}  // namespace
