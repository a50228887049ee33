#include "scan/token_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using krel::is_token_start;

// The credential starts right after `before`.
bool starts_after(const std::string& before) { return is_token_start(before + "AKIA", before.size()); }

TEST(TokenStart, BoundariesEscapesAndColourCodes) {
  struct Case {
    std::string before;
    bool start;
  };
  const Case cases[] = {
      {"", true},
      {" ", true},
      {"'", true},
      {"=", true},
      {"\xC3\xA9", true},
      {"x", false},
      {"_", false},
      {"\\n", true},          // written-out newline
      {"\\\\n", false},       // escaped backslash, then n
      {"%2F", true},          // percent-encoding
      {"\\u00e9", true},      // \uXXXX
      {"\\U0001F600", true},  // \UXXXXXXXX
      {"\\x41", true},        // \xXX
      {"\\\\x41", false},     // its backslash escaped
      {"\\101", true},        // octal
      {"\\1011", false},      // four octal digits
      {"\x1b[0m", true},      // colour codes
      {"\x1b[1;31m", true},
      {"[0m", false},
      {"[1;31m", false},
  };
  for (const Case& c : cases) EXPECT_EQ(starts_after(c.before), c.start) << c.before;
}

TEST(TokenStart, PemOpeningMayBeGluedToAWordButNotToUnderscore) {
  for (const char* before : {"x", "9", "-"}) EXPECT_TRUE(is_token_start(std::string(before) + "-----BEGIN RSA", 1));
  EXPECT_FALSE(is_token_start("_-----BEGIN RSA", 1));
}

TEST(TokenStart, LongDigitRunsCostNoMoreThanShortOnes) {
  // Every position after a digit run asks the octal look-back; it reads at
  // most four digits (a quadratic walk would take minutes here).
  const std::string digits(4 << 20, '0');
  std::size_t starts = 0;
  for (std::size_t p = 1; p < digits.size(); ++p) starts += is_token_start(digits, p);
  EXPECT_EQ(starts, 0u);
}

TEST(PemLabel, KeysAndLineEnds) {
  struct Case {
    std::string line;  // after the BEGIN opening
    bool ok;
    std::string key;
  };
  const Case cases[] = {
      {"RSA PRIVATE KEY-----", true, "RSA"},
      {"ENCRYPTED PRIVATE KEY-----", true, "ENCRYPTED"},
      {"PGP PRIVATE KEY BLOCK-----", true, "PGP"},
      {"OPENSSH PRIVATE KEY-----", true, "OPENSSH"},
      {"A B PRIVATE KEY-----", true, "A B"},
      {"PRIVATE KEY-----", true, ""},
      {"PRIVATE KEY BLOCK-----", true, ""},
      {"RSA PUBLIC KEY-----", false, ""},
      {"RSA  PRIVATE KEY-----", false, ""},
      {"RSA PRIVATE KEY----", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const auto label = krel::parse_pem_label(c.line, 0);
    ASSERT_EQ(label.has_value(), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(c.line.substr(0, label->label_end), c.key);
      EXPECT_EQ(label->line_end, c.line.size());
    }
  }
}

TEST(PemBlocks, PairByKeyInOrder) {
  const std::string rsa = "-----BEGIN RSA PRIVATE KEY-----\nA\n-----END RSA PRIVATE KEY-----";
  const std::string ec_end = "-----END EC PRIVATE KEY-----";
  {
    krel::PemBlockFinder f(rsa);
    EXPECT_EQ(f.block_end(0), rsa.size());
  }
  {
    const std::string t = "-----BEGIN RSA PRIVATE KEY-----\n" + ec_end;
    krel::PemBlockFinder f(t);
    EXPECT_EQ(f.block_end(0), std::nullopt);
  }
  {
    const std::string t = rsa + "\n" + rsa;
    krel::PemBlockFinder f(t);
    EXPECT_EQ(f.block_end(0), rsa.size());
    EXPECT_EQ(f.block_end(rsa.size() + 1), t.size());
  }
  {
    // PKCS #8 pairs only with its own kind.
    const std::string t = "-----BEGIN PRIVATE KEY-----\nA\n-----END RSA PRIVATE KEY-----\n-----END PRIVATE KEY-----";
    krel::PemBlockFinder f(t);
    EXPECT_EQ(f.block_end(0), t.size());
  }
  {
    // BLOCK on one side only still pairs (the key is the same).
    const std::string t = "-----BEGIN PGP PRIVATE KEY BLOCK-----\nA\n-----END PGP PRIVATE KEY-----";
    krel::PemBlockFinder f(t);
    EXPECT_EQ(f.block_end(0), t.size());
  }
}

}  // namespace
