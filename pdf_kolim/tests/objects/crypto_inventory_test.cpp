/*
 * Checks the JSON form of algorithm components, the timestamp text and the process-wide record of
 * used algorithms. Component output is compared as whole strings, so key order and spacing are
 * part of what is tested. The record cannot be reset between tests, so the empty document is
 * examined in a child process that reports through its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <pdf_kolim/crypto_inventory.h>

#include "crypto/inventory_time.h"

namespace pdf_kolim {
namespace {

TEST(CryptoInventory, ComponentLayoutHasKeysInByteOrder) {
  EXPECT_EQ(cbom_component(CryptoAlgorithm::Md5).to_json(),
            R"({"bom-ref":"crypto/algorithm/md5","cryptoProperties":{"algorithmProperties":)"
            R"({"certificationLevel":["none"],"classicalSecurityLevel":0,"nistQuantumSecurityLevel":0,)"
            R"("primitive":"hash"},"assetType":"algorithm"},"name":"md5","type":"cryptographic-asset"})");
  EXPECT_EQ(cbom_component(CryptoAlgorithm::MlKem768).to_json(),
            R"({"bom-ref":"crypto/algorithm/ml-kem-768","cryptoProperties":{"algorithmProperties":)"
            R"({"certificationLevel":["fips140-3"],"classicalSecurityLevel":192,"nistQuantumSecurityLevel":0,)"
            R"("primitive":"kdf"},"assetType":"algorithm"},"name":"ml-kem-768","type":"cryptographic-asset"})");
  // Components come back in the order of the input, so index 1 is the second algorithm passed in.
  const CryptoAlgorithm some[] = {CryptoAlgorithm::Rc4, CryptoAlgorithm::Aes256};
  auto list = cbom_components(some);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].object().at("name").to_json(), "\"aes256\"");
}

// The fraction has 0, 3, 6 or 9 digits, whichever is the shortest that loses nothing. 500,000,000
// ns gives .500, 250,000 ns needs .000250, and 7 ns needs all nine.
TEST(CryptoInventory, TimestampFractionUsesFewestDigits) {
  using namespace std::chrono;
  struct Case {
    std::int64_t ns;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {1'700'000'000'000'000'000, "2023-11-14T22:13:20+00:00"},
      {1'700'000'000'500'000'000, "2023-11-14T22:13:20.500+00:00"},
      {1'700'000'000'000'250'000, "2023-11-14T22:13:20.000250+00:00"},
      {1'700'000'000'000'000'007, "2023-11-14T22:13:20.000000007+00:00"},
  };
  for (const auto& c : cases) {
    // The cast converts to the tick of the system clock. The 7 ns case depends on that tick being
    // one nanosecond, since a coarser clock would drop the digit.
    system_clock::time_point t{duration_cast<system_clock::duration>(nanoseconds(c.ns))};
    EXPECT_EQ(crypto::rfc3339_utc(t), c.text);
  }
}

// The observed record is process-wide; check the empty document in a fresh process.
TEST(CryptoInventoryProcess, EmptyBeforeAnyLegacyUse) {
  // The threadsafe style starts the test binary again for the child, so algorithms recorded by
  // earlier tests are not inherited. The order inside the child matters as well: the empty
  // document is read before the first record call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string doc = crypto_cbom();
        const std::regex shape(
            R"(\{"bomFormat":"CycloneDX","components":\[\],"metadata":\{"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00",)"
            R"("tools":\{"components":\[\{"name":"pdf_kolim","type":"application","version":"0\.3\.78"\}\]\}\},"specVersion":"1\.6"\})");
        bool ok = std::regex_match(doc, shape) && crypto_inventory().empty();
        record_algorithm_use(CryptoAlgorithm::Sha256);
        record_algorithm_use(CryptoAlgorithm::Md5);
        ok = ok && crypto_inventory() == "md5,sha256";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pdf_kolim
