#pragma once
// The cryptographic bill of materials (CycloneDX 1.6 JSON) of the algorithms
// this process has used.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <pdf_kolim/crypto_policy.h>

namespace pdf_kolim {

// A small JSON value; objects keep their keys in byte order.
class CbomValue {
 public:
  using Array = std::vector<CbomValue>;
  using Object = std::map<std::string, CbomValue>;

  CbomValue() : value_(Object{}) {}
  CbomValue(std::int64_t n) : value_(n) {}
  CbomValue(std::string s) : value_(std::move(s)) {}
  CbomValue(const char* s) : value_(std::string(s)) {}
  CbomValue(Array a) : value_(std::move(a)) {}
  CbomValue(Object o) : value_(std::move(o)) {}

  bool is_object() const { return std::holds_alternative<Object>(value_); }
  const Object& object() const { return std::get<Object>(value_); }
  const Array& array() const { return std::get<Array>(value_); }
  // Compact JSON text.
  std::string to_json() const;

 private:
  void write(std::string& out) const;
  std::variant<std::int64_t, std::string, Array, Object> value_;
};

struct CryptoAlgorithmInfo {
  std::string_view primitive;
  std::uint16_t classical_security_level;
  std::string_view certification_level;
};
CryptoAlgorithmInfo crypto_algorithm_info(CryptoAlgorithm algorithm);

inline constexpr std::string_view kPdfKolimVersion = "0.3.78";

CbomValue cbom_component(CryptoAlgorithm algorithm);
std::vector<CbomValue> cbom_components(std::span<const CryptoAlgorithm> algorithms);
// The whole document for the algorithms observed so far; never fails.
std::string crypto_cbom();
// The observed identifiers joined with ",".
std::string crypto_inventory();

}  // namespace pdf_kolim
