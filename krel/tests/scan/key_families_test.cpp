#include "scan/key_families.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using krel::TailClass;

// The table as specified: group, prefix length, family, tail class and
// minimum tail of each entry, in order.
struct Expected {
  int group;
  std::size_t length;
  const char* family;
  TailClass tail;
  int min_tail;
};
constexpr TailClass T = TailClass::token, U = TailClass::upper, B = TailClass::base64;
const Expected kExpected[45] = {
    {1, 11, "github", T, 22}, {1, 6, "gitlab", T, 20},  {1, 8, "gitlab", T, 20},  {1, 7, "gitlab", T, 20},
    {1, 6, "gitlab", T, 20},  {1, 6, "gitlab", T, 20},  {1, 6, "gitlab", T, 20},  {1, 6, "gitlab", T, 20},
    {1, 6, "gitlab", T, 20},  {1, 5, "gitlab", T, 20},  {1, 5, "gitlab", T, 20},  {1, 5, "gitlab", T, 20},
    {1, 5, "gitlab", T, 20},  {1, 7, "gitlab", T, 20},  {1, 4, "github", T, 36},  {1, 4, "github", T, 36},
    {1, 4, "github", T, 36},  {1, 4, "github", T, 36},  {1, 4, "github", T, 36},  {2, 11, "openai", T, 20},
    {2, 8, "openai", T, 20},  {2, 7, "anthropic", T, 20}, {2, 3, "openai", T, 20}, {3, 11, "azure", B, 40},
    {3, 4, "google", T, 35},  {3, 4, "aws", U, 16},     {3, 4, "aws", U, 16},     {3, 4, "aws", U, 16},
    {3, 4, "aws", U, 16},     {3, 4, "aws", U, 16},     {3, 4, "aws", U, 16},     {3, 4, "aws", U, 16},
    {3, 4, "aws", U, 16},     {3, 3, "aws", U, 17},     {4, 7, "minted", T, 20},  {4, 3, "modal", T, 20},
    {5, 3, "fireworks", T, 20}, {5, 3, "fireworks", T, 20}, {6, 3, "modal", T, 20}, {6, 3, "minted", T, 43},
    {6, 2, "minted", T, 43},  {7, 3, "minted", T, 20},  {8, 4, "xai", T, 20},     {9, 5, "gcp_oauth", T, 20},
    {10, 16, "gitlab", B, 40},
};

std::string tail(TailClass c, std::size_t n) { return std::string(n, c == TailClass::upper ? 'Q' : 'q'); }

TEST(KeyPrefixes, TableMatchesTheSpecifiedShape) {
  int group = 0;
  char group_char = 0;
  for (std::size_t i = 0; i < 45; ++i) {
    const krel::KeyPrefix& e = krel::kKeyPrefixes[i];
    const Expected& x = kExpected[i];
    SCOPED_TRACE(std::string(e.prefix));
    if (e.prefix[0] != group_char) {
      ++group;
      group_char = e.prefix[0];
    }
    EXPECT_EQ(group, x.group);
    EXPECT_EQ(e.prefix.size(), x.length);
    EXPECT_EQ(krel::kKeyFamilyNames[e.family], x.family);
    EXPECT_EQ(e.tail, x.tail);
    EXPECT_EQ(e.min_tail, x.min_tail);
    // Only the plain OpenAI prefix begins other prefixes.
    for (std::size_t j = 0; j < 45; ++j)
      if (j != i && krel::kKeyPrefixes[j].prefix.starts_with(e.prefix)) {
        EXPECT_EQ(e.prefix, "sk-");
      }
  }
  EXPECT_EQ(group, 10);
}

TEST(KeyPrefixes, EachEntryMatchesAtItsMinimumTailWithItsPrefixAsHead) {
  for (const krel::KeyPrefix& e : krel::kKeyPrefixes) {
    SCOPED_TRACE(std::string(e.prefix));
    const std::string key = std::string(e.prefix) + tail(e.tail, e.min_tail);
    krel::KeyScanReport report;
    const auto out = krel::detect_pii_api_keys("x " + key + " y", "", krel::kAllKeyFamilies, &report);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(report.substitutions.size(), 1u);
    EXPECT_EQ(report.substitutions[0].kind, e.family);
    EXPECT_EQ(report.substitutions[0].end, 2 + key.size());
    EXPECT_EQ(out->substr(2, e.prefix.size() + 1), std::string(e.prefix) + "~");
    // One short of the minimum: not this family's match.
    const std::string short_key = std::string(e.prefix) + tail(e.tail, e.min_tail - 1u);
    const auto short_out = krel::detect_pii_api_keys("x " + short_key + " y", "", krel::kAllKeyFamilies);
    EXPECT_FALSE(short_out && short_out->substr(2).starts_with(std::string(e.prefix) + "~"));
  }
}

TEST(KeyFamilies, FallbackPrefixesBearerPemAndSelection) {
  using krel::detect_pii_api_keys;
  // The Anthropic prefix with a short tail falls back to the plain OpenAI one.
  krel::KeyScanReport r;
  auto out = detect_pii_api_keys("sk-ant-" + std::string(16, 'a'), "", krel::kAllKeyFamilies, &r);
  ASSERT_TRUE(out);
  EXPECT_EQ(r.substitutions.at(0).kind, 0);
  EXPECT_EQ(out->substr(0, 4), "sk-~");
  EXPECT_FALSE(detect_pii_api_keys("sk-ant-" + std::string(10, 'a'), "", krel::kAllKeyFamilies));
  // AWS: the tail is not limited to 16.
  out = detect_pii_api_keys("AKIA" + std::string(20, 'B'), "", krel::kAllKeyFamilies);
  EXPECT_EQ(*out, "AKIA~" + out->substr(5));
  EXPECT_EQ(out->size(), 4 + 1 + 12u);
  EXPECT_FALSE(detect_pii_api_keys("AKIA" + std::string(15, 'B'), "", krel::kAllKeyFamilies));
  // Glued to a word: no; after a written-out newline: yes.
  EXPECT_FALSE(detect_pii_api_keys("xAKIA" + std::string(16, 'B'), "", krel::kAllKeyFamilies));
  EXPECT_TRUE(detect_pii_api_keys("\\nAKIA" + std::string(16, 'B'), "", krel::kAllKeyFamilies));
  // Bearer tokens need three segments.
  out = detect_pii_api_keys("auth: Bearer eyJhbGc.eyJzdWIi.c2ln end", "", krel::kAllKeyFamilies);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->substr(0, 13), "auth: Bearer~");
  EXPECT_EQ(out->substr(out->size() - 4), " end");
  EXPECT_FALSE(detect_pii_api_keys("Bearer eyJhbGc.eyJzdWIi", "", krel::kAllKeyFamilies));
  EXPECT_FALSE(detect_pii_api_keys("bearer eyJhbGc.eyJzdWIi.c2ln", "", krel::kAllKeyFamilies));
  // PEM blocks, whole, head PEM.
  out = detect_pii_api_keys("k=-----BEGIN EC PRIVATE KEY-----\nAB\n-----END EC PRIVATE KEY-----!", "",
                            krel::kAllKeyFamilies);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->substr(0, 6), "k=PEM~");
  EXPECT_EQ(out->back(), '!');
  // A family outside the selection stays and is counted.
  krel::KeyScanReport skipped;
  const std::string anthropic = "sk-ant-" + std::string(20, 'a');
  EXPECT_FALSE(detect_pii_api_keys(anthropic, "", 1, &skipped));
  EXPECT_EQ(skipped.skipped[1], 1u);
  EXPECT_TRUE(detect_pii_api_keys("sk-proj-" + std::string(20, 'a'), "", 1));
}

}  // namespace
