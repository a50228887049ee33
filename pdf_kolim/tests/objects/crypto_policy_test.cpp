/*
 * Checks how policy text is parsed, formatted and applied to MD5, and how the process-wide policy
 * and algorithm record behave. A spec is a mode followed by clauses that allow or deny one
 * algorithm for one use. Parsing accepts loose spacing and repeated clauses, and formatting gives
 * one canonical text that parses back to an equal policy. The active policy can be set once, and
 * reading it first fixes the default, so those tests run in child processes that answer with an
 * exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <pdf_kolim/crypto_policy.h>

namespace pdf_kolim {
namespace {

// Formatting sorts the clauses, md5 before rc4 and read before write, whatever order they were
// given in. A later clause for the same algorithm and use replaces the earlier one, empty clauses
// are dropped, and trimming covers Unicode spaces such as U+00A0 and U+3000.
TEST(CryptoPolicy, ParseAndFormatRoundTrip) {
  struct Case {
    const char* text;
    const char* formatted;
  };
  const Case cases[] = {
      {"cnsa2;deny:rc4@write;deny:md5@write", "cnsa2;deny:md5@write;deny:rc4@write"},
      {"strict;;", "strict"},
      {"compat; deny : md5 @ read ", "compat;deny:md5@read"},
      {"compat;deny:md5@read;allow:md5@read", "compat;allow:md5@read"},
      {"strict;allow:md5@write;deny:md5@read", "strict;deny:md5@read;allow:md5@write"},
      {"\u00a0pqc-ready\u3000;deny:ml-kem-1024@read", "pqc-ready;deny:ml-kem-1024@read"},
      {"fips-strict", "fips-strict"},
  };
  for (const auto& c : cases) {
    auto p = SecurityPolicy::parse(c.text);
    ASSERT_TRUE(p) << c.text << ": " << p.error();
    EXPECT_EQ(p->format(), c.formatted);
    // The canonical text has to lead back to an equal policy, so sorting and merging clauses must
    // not change their meaning.
    EXPECT_EQ(SecurityPolicy::parse(p->format()), p);
  }
  EXPECT_EQ(SecurityPolicy::parse("cnsa2")->min_classical_bits, 192);
  EXPECT_EQ(SecurityPolicy::parse("compat")->min_classical_bits, 0);
  EXPECT_EQ(SecurityPolicy::parse("strict")->min_classical_bits, 128);
}

// An empty first part is refused even when a valid clause follows, although empty clauses after
// the mode are ignored. Messages quote the token as written: ' md6 ' keeps its spaces, although '
// md5 ' with the same spacing would be accepted.
TEST(CryptoPolicy, ParseRefusals) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "empty policy spec"},
      {" ; deny:md5@read", "empty policy spec"},
      {"Strict", "unknown mode 'Strict' (expected compat|strict|fips-strict|cnsa2|pqc-ready)"},
      {"compat;deny:md5", "clause 'deny:md5' missing '@<read|write>'"},
      {"compat;deny md5@read", "clause 'deny md5@read' must be '<allow|deny>:<alg>@<use>'"},
      {"compat;block:md5@read", "unknown verb 'block' (expected allow|deny)"},
      {"compat;deny:md6@read", "unknown algorithm token 'md6'"},
      {"compat;deny: md6 @read", "unknown algorithm token ' md6 '"},
      {"compat;deny:md5@ append", "unknown use token ' append' (expected read|write)"},
      // The algorithm is checked before the use and the verb.
      {"compat;block:md6@nope", "unknown algorithm token 'md6'"},
      {"compat;block:md5@nope", "unknown use token 'nope' (expected read|write)"},
      // The first bad clause ends the parse.
      {"compat;deny:md5@read;deny:x@read;bogus", "unknown algorithm token 'x'"},
  };
  for (const auto& c : cases) {
    auto p = SecurityPolicy::parse(c.text);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error(), c.error);
  }
}

// An allow clause can loosen strict, where MD5 writing is off, but has no effect on MD5 under
// fips-strict. A deny clause touches just the use it names, so compat with reading denied still
// writes.
TEST(CryptoPolicy, AllowsMd5ByModeAndOverride) {
  struct Case {
    const char* policy;
    bool read;
    bool write;
  };
  const Case cases[] = {
      {"compat", true, true},
      {"strict", true, false},
      {"fips-strict", false, false},
      {"cnsa2", true, false},
      {"pqc-ready", true, false},
      {"fips-strict;allow:md5@read;allow:md5@write", false, false},
      {"compat;deny:md5@read", false, true},
      {"strict;allow:md5@write", true, true},
  };
  for (const auto& c : cases) {
    auto p = SecurityPolicy::parse(c.policy);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->allows(CryptoAlgorithm::Md5, CryptoUse::Read), c.read) << c.policy;
    EXPECT_EQ(p->allows(CryptoAlgorithm::Md5, CryptoUse::Write), c.write) << c.policy;
  }
}

TEST(CryptoPolicy, AlgorithmIdentifiersRoundTrip) {
  for (auto a : all_crypto_algorithms()) EXPECT_EQ(crypto_algorithm_from_id(crypto_algorithm_id(a)), a);
  EXPECT_EQ(crypto_algorithm_id(CryptoAlgorithm::EcdsaP384Sha384), "ecdsa-p384-sha384");
  // Pinning the number catches an enumerator inserted or moved ahead of this one.
  EXPECT_EQ(static_cast<int>(CryptoAlgorithm::MlKem1024), 22);
  // Identifiers are case sensitive, and an unknown one gives an empty result.
  EXPECT_FALSE(crypto_algorithm_from_id("MD5"));
}

// The stored policy and the observed record are process-wide and fixed
// once, so these run in a fresh child process.
TEST(CryptoPolicyProcess, FirstReadFixesCompat) {
  // The child starts from a new run of the binary, so no earlier test has read or set the policy.
  // Here the read comes first and stores the compat default, which makes the later set return
  // false and change nothing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = active_policy() == SecurityPolicy{} &&
                  !set_active_policy(SecurityPolicy::with_mode(PolicyMode::Strict)) &&
                  active_policy().mode == PolicyMode::Compat;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The second set returns false and the first policy stays in force, including its override clause.
TEST(CryptoPolicyProcess, SetBeforeReadIsKeptOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = set_active_policy(*SecurityPolicy::parse("strict;allow:md5@write")) &&
                  !set_active_policy(SecurityPolicy{}) && active_policy().format() == "strict;allow:md5@write";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Runs in the child, where the exit code is the result, so the checks are folded into one flag
// instead of using EXPECT macros. RC4 is recorded first and MD5 twice, yet the expected list is
// MD5 then RC4: the record is ordered and holds no duplicates.
int observed_record_child() {
  bool ok = observed_algorithms().empty();
  record_algorithm_use(CryptoAlgorithm::Rc4);
  record_algorithm_use(CryptoAlgorithm::Md5);
  record_algorithm_use(CryptoAlgorithm::Md5);
  const std::vector<CryptoAlgorithm> expected{CryptoAlgorithm::Md5, CryptoAlgorithm::Rc4};
  ok = ok && observed_algorithms() == expected;
  return ok ? 0 : 1;
}

TEST(CryptoPolicyProcess, ObservedRecordOnlyGains) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(observed_record_child()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pdf_kolim
