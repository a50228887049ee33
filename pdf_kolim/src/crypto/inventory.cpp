/*
 * Reports which crypto algorithms the process has used, as a CycloneDX JSON document or as a plain
 * comma-separated list. Both start from the observed bits that record_algorithm_use collects and
 * turn them into algorithms in enumerator order. For the JSON form, each algorithm becomes a
 * component built from its table entry, the components are wrapped with tool data and a timestamp,
 * and the value tree is then written out recursively.
 */
#include <pdf_kolim/crypto_inventory.h>

#include <chrono>

#include <fmt/format.h>

#include "crypto/inventory_time.h"
#include "platform/json_text.h"

namespace pdf_kolim {

std::string CbomValue::to_json() const {
  std::string out;
  write(out);
  return out;
}

namespace {


}  // namespace

// Appends to out instead of returning text, so nested values share one buffer. Strings and object
// keys go through append_string, which keeps quoting in one place. Empty arrays and objects come
// out as [] and {}.
void CbomValue::write(std::string& out) const {
  if (auto n = std::get_if<std::int64_t>(&value_)) {
    out += fmt::format("{}", *n);
  } else if (auto s = std::get_if<std::string>(&value_)) {
    platform::json::append_string(out, *s);
  } else if (auto a = std::get_if<Array>(&value_)) {
    out += '[';
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      (*a)[i].write(out);
    }
    out += ']';
  } else {
    // The last alternative is taken without a test, so a new type added to value_ needs its own
    // branch above or std::get throws here.
    const auto& o = std::get<Object>(value_);
    out += '{';
    bool first = true;
    for (const auto& [key, value] : o) {
      if (!first) out += ',';
      first = false;
      platform::json::append_string(out, key);
      out += ':';
      value.write(out);
    }
    out += '}';
  }
}

CbomValue cbom_component(CryptoAlgorithm algorithm) {
  const auto info = crypto_algorithm_info(algorithm);
  const std::string id(crypto_algorithm_id(algorithm));
  CbomValue::Object properties{
      {"certificationLevel", CbomValue::Array{CbomValue(std::string(info.certification_level))}},
      {"classicalSecurityLevel", CbomValue(std::int64_t{info.classical_security_level})},
      {"nistQuantumSecurityLevel", CbomValue(std::int64_t{0})},
      {"primitive", CbomValue(std::string(info.primitive))},
  };
  return CbomValue::Object{
      {"bom-ref", CbomValue("crypto/algorithm/" + id)},
      {"cryptoProperties",
       CbomValue::Object{{"algorithmProperties", std::move(properties)}, {"assetType", CbomValue("algorithm")}}},
      {"name", CbomValue(id)},
      {"type", CbomValue("cryptographic-asset")},
  };
}

// Yields one component per input, in input order, with duplicates kept.
std::vector<CbomValue> cbom_components(std::span<const CryptoAlgorithm> algorithms) {
  std::vector<CbomValue> out;
  out.reserve(algorithms.size());
  for (auto a : algorithms) out.push_back(cbom_component(a));
  return out;
}

namespace crypto {

std::string rfc3339_utc(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto ns_total = duration_cast<nanoseconds>(now.time_since_epoch());
  // Floor rather than truncation keeps the fraction non-negative before 1970: -0.5 s becomes
  // second -1 plus 500000000 ns. The split into days below relies on the same rounding to get a
  // time of day from 00:00:00 up.
  auto secs = floor<seconds>(ns_total);
  auto frac = (ns_total - secs).count();
  const auto days = floor<std::chrono::days>(secs);
  const year_month_day ymd{sys_days{days}};
  const hh_mm_ss hms{secs - days};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (frac != 0) {
    // The widest unit that divides the fraction evenly sets the digits: 250000000 ns gives .250,
    // 1500000 ns gives .001500 and 1 ns gives .000000001. Leading zeros are padded because they
    // carry the scale.
    if (frac % 1'000'000 == 0)
      out += fmt::format(".{:03}", frac / 1'000'000);
    else if (frac % 1'000 == 0)
      out += fmt::format(".{:06}", frac / 1'000);
    else
      out += fmt::format(".{:09}", frac);
  }
  out += "+00:00";
  return out;
}

}  // namespace crypto

std::string crypto_cbom() {
  // The bits are read once, so an algorithm recorded while the document is being built does not
  // appear in it.
  const auto algorithms = algorithms_from_bits(observed_algorithm_bits());
  auto components = cbom_components(algorithms);
  CbomValue::Object tool{
      {"name", CbomValue("pdf_kolim")},
      {"type", CbomValue("application")},
      {"version", CbomValue(std::string(kPdfKolimVersion))},
  };
  CbomValue::Object doc{
      {"bomFormat", CbomValue("CycloneDX")},
      {"components", CbomValue::Array(std::make_move_iterator(components.begin()),
                                      std::make_move_iterator(components.end()))},
      {"metadata",
       CbomValue::Object{
           {"timestamp", CbomValue(crypto::rfc3339_utc(std::chrono::system_clock::now()))},
           {"tools", CbomValue::Object{{"components", CbomValue::Array{CbomValue(std::move(tool))}}}},
       }},
      {"specVersion", CbomValue("1.6")},
  };
  return CbomValue(std::move(doc)).to_json();
}

// Gives an empty string when nothing has been recorded.
std::string crypto_inventory() {
  std::string out;
  for (auto a : observed_algorithms()) {
    if (!out.empty()) out += ',';
    out += crypto_algorithm_id(a);
  }
  return out;
}

}  // namespace pdf_kolim
