// Reading /Encrypt and choosing the ciphers of the standard security handler.
#include <pdf_kolim/security.h>

#include <fmt/format.h>
#include <platform/log.h>

#include "crypto/context.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kLogEncryption = "pdf_kolim::encryption";
constexpr std::string_view kLogHandler = "pdf_kolim::encryption::handler";

// An absent entry and one of the wrong type both give nullopt, so callers report either as
// missing. The bytes are copied out, leaving the result independent of the dictionary.
std::optional<std::vector<std::uint8_t>> string_entry(const Dictionary& d, std::string_view key) {
  const Object* o = d.get(key);
  const std::string* s = o ? o->as_string() : nullptr;
  if (!s) return std::nullopt;
  return std::vector<std::uint8_t>(s->begin(), s->end());
}

std::optional<std::int64_t> integer_entry(const Dictionary& d, std::string_view key) {
  const Object* o = d.get(key);
  return o ? o->as_integer() : std::nullopt;
}

std::optional<std::string> name_entry(const Dictionary& d, std::string_view key) {
  const Object* o = d.get(key);
  const std::string* n = o ? o->as_name() : nullptr;
  if (!n) return std::nullopt;
  return *n;
}

// /CF → <filter name> → /CFM, when every step holds (no references followed).
std::optional<std::string> crypt_filter_method(const Dictionary& d, std::string_view filter_name) {
  // Each level may be absent or of another type; the chain then stops with nullopt, which
  // crypt_filter_cipher reads as no method given.
  const Object* cf = d.get("CF");
  const Dictionary* filters = cf ? cf->dict() : nullptr;
  if (!filters) return std::nullopt;
  const Object* filter = filters->get(filter_name);
  const Dictionary* filter_dict = filter ? filter->dict() : nullptr;
  if (!filter_dict) return std::nullopt;
  return name_entry(*filter_dict, "CFM");
}

PdfError unsupported_version(const EncryptDict& d) {
  return PdfError::unsupported(fmt::format("Unsupported encryption version V={}, R={}", d.v, d.r));
}

// The cipher of one crypt filter of a V 4 or V 5 dictionary, given the
// filter name when /StmF or /StrF named one. A named Identity filter and the
// None method leave data in the clear; without a name (or a /CFM) the
// cipher follows V.
Algorithm crypt_filter_cipher(const EncryptDict& d, const std::optional<std::string>& filter_name,
                              const std::optional<std::string>& method, bool log) {
  // The two clear-text cases come before the test on V, so they hold for V 4 and V 5 alike.
  // Identity is decided by the filter name alone, whatever method was found.
  if (filter_name && *filter_name == "Identity") return Algorithm::None;
  if (method && *method == "None") return Algorithm::None;
  // With V 5 the method name no longer matters once None is ruled out: even a /CFM of AESV2 gives
  // AES-256 here.
  if (d.v == 5) return Algorithm::Aes256;
  if (!method || *method == "AESV2") return Algorithm::Aes128;
  if (*method == "V2") {
    if (log) LOG_INFO(kLogEncryption, "V=4 R={}: CFM=V2 → RC4-128", d.r);
    return Algorithm::Rc4_128;
  }
  if (log) LOG_WARN(kLogEncryption, "V=4 R={}: unknown CFM '{}', falling back to AES-128", d.r, *method);
  return Algorithm::Aes128;
}

}  // namespace

// Both ciphers must be None: a handler that leaves streams in the clear but still encrypts strings
// does not count.
bool only_embedded_files_encrypted(const SecurityHandler& handler) {
  return handler.algorithm == Algorithm::None && handler.string_algorithm == Algorithm::None;
}

std::string_view algorithm_name(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::None: return "None";
    case Algorithm::Rc4_40: return "RC4_40";
    case Algorithm::Rc4_128: return "Rc4_128";
    case Algorithm::Aes128: return "Aes128";
    case Algorithm::Aes256: return "Aes256";
  }
  // Reached only by a value outside the enumerators, since the switch covers each case without a
  // default.
  return "None";
}

// Reads the entries without judging whether V and R are supported; stream_cipher does that later.
// /Filter, /V, /R, /O, /U and /P are required, and the first one missing in that order decides the
// error. The remaining entries are optional and keep their defaults when absent or of the wrong
// type.
PdfResult<EncryptDict> parse_encrypt_dict(const Object& value) {
  const Dictionary* d = value.dict();
  if (!d) return std::unexpected(PdfError::invalid_pdf("Encrypt entry is not a dictionary"));
  EncryptDict out;

  auto filter = name_entry(*d, "Filter");
  if (!filter) return std::unexpected(PdfError::invalid_pdf("Encrypt dictionary missing /Filter"));
  out.filter = std::move(*filter);
  auto v = integer_entry(*d, "V");
  if (!v) return std::unexpected(PdfError::invalid_pdf("Encrypt dictionary missing /V"));
  // A negative number wraps to a large unsigned one, so /V -1 becomes 4294967295 and is later
  // refused as an unsupported version.
  out.v = static_cast<std::uint32_t>(*v);
  auto r = integer_entry(*d, "R");
  if (!r) return std::unexpected(PdfError::invalid_pdf("Encrypt dictionary missing /R"));
  out.r = static_cast<std::uint32_t>(*r);
  auto o = string_entry(*d, "O");
  if (!o) return std::unexpected(PdfError::invalid_pdf("Encrypt dictionary missing /O"));
  out.o = std::move(*o);
  auto u = string_entry(*d, "U");
  if (!u) return std::unexpected(PdfError::invalid_pdf("Encrypt dictionary missing /U"));
  out.u = std::move(*u);
  auto p = integer_entry(*d, "P");
  if (!p) return std::unexpected(PdfError::invalid_pdf("Encrypt dictionary missing /P"));
  // Only the low 32 bits count: /P 4294967292 and /P -4 are the same flags.
  out.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*p));

  out.sub_filter = name_entry(*d, "SubFilter");
  if (auto length = integer_entry(*d, "Length")) out.length = static_cast<std::uint32_t>(*length);
  // The outer test is for a boolean being present, not for its value, so an explicit false is
  // stored and a non-boolean entry leaves the default alone.
  if (const Object* em = d->get("EncryptMetadata"); em && em->as_bool()) out.encrypt_metadata = *em->as_bool();
  out.oe = string_entry(*d, "OE");
  out.ue = string_entry(*d, "UE");
  out.perms = string_entry(*d, "Perms");

  // Crypt filters are read for V 4 and V 5 only; for other versions these fields stay empty and
  // the cipher comes from V.
  if (out.v == 4 || out.v == 5) {
    out.stream_filter = name_entry(*d, "StmF");
    out.string_filter = name_entry(*d, "StrF");
    // The fallback name serves only this lookup. stream_filter itself stays empty, so
    // crypt_filter_cipher can still tell a missing /StmF from one that names Identity.
    out.crypt_filter_method = crypt_filter_method(*d, out.stream_filter.value_or("Identity"));
    if (out.string_filter) out.string_filter_method = crypt_filter_method(*d, *out.string_filter);
  }
  return out;
}

namespace {

// Picks the stream cipher from V, with R only checked or logged. V 1 and V 2 fix the cipher
// themselves, while V 4 and V 5 go through the crypt filter. The log flag lets
// determine_string_algorithm repeat the choice without writing the same lines twice.
PdfResult<Algorithm> stream_cipher(const EncryptDict& d, bool log) {
  switch (d.v) {
    case 1:
      if (log && d.r != 2) LOG_WARN(kLogEncryption, "Non-standard encryption V=1, R={}, using RC4-40", d.r);
      return Algorithm::Rc4_40;
    case 2:
      if (log && d.r != 3) LOG_WARN(kLogEncryption, "Non-standard encryption V=2, R={}, using RC4-128", d.r);
      return Algorithm::Rc4_128;
    case 4: return crypt_filter_cipher(d, d.stream_filter, d.crypt_filter_method, log);
    case 5:
      // V 5 is accepted only with R 5 or 6; another revision is refused, unlike V 1 and V 2, where
      // an unexpected R is just logged.
      if (d.r == 5 || d.r == 6) return crypt_filter_cipher(d, d.stream_filter, d.crypt_filter_method, log);
      return std::unexpected(unsupported_version(d));
    default: return std::unexpected(unsupported_version(d));
  }
}

}  // namespace

PdfResult<Algorithm> determine_algorithm(const EncryptDict& d) { return stream_cipher(d, true); }

// Strings follow the stream cipher unless a V 4 or V 5 dictionary names a filter in /StrF. With
// /StmF naming an AESV2 filter and /StrF naming Identity, streams get AES-128 and strings None.
PdfResult<Algorithm> determine_string_algorithm(const EncryptDict& d) {
  auto stream = stream_cipher(d, false);
  // An unsupported version fails here too, so the crypt filter below is consulted only for
  // combinations that stream_cipher accepted.
  if (!stream) return stream;
  if ((d.v != 4 && d.v != 5) || !d.string_filter) return stream;
  // Log only when /StrF names another filter than /StmF (else the line was written).
  const bool log = d.string_filter != d.stream_filter;
  return crypt_filter_cipher(d, d.string_filter, d.string_filter_method, log);
}

// Parses the dictionary, settles both ciphers and then applies the MD5 gates, so a malformed or
// unsupported dictionary is reported before any provider or policy refusal. The handler comes back
// without a file key being set here; decrypt_object_data refuses it until authentication supplies
// one.
PdfResult<SecurityHandler> open_security_handler(const Object& encrypt, std::vector<std::uint8_t> file_identifier) {
  auto dict = parse_encrypt_dict(encrypt);
  if (!dict) return std::unexpected(std::move(dict.error()));
  auto algorithm = determine_algorithm(*dict);
  if (!algorithm) return std::unexpected(std::move(algorithm.error()));
  auto string_algorithm = determine_string_algorithm(*dict);
  if (!string_algorithm) return std::unexpected(std::move(string_algorithm.error()));
  LOG_INFO(kLogHandler, "PDF is encrypted with {} (V={}, R={})", algorithm_name(*algorithm), dict->v, dict->r);

  // Revisions 2 to 4 derive keys with MD5: the provider and the policy must
  // both allow it before any password is tried.
  const CryptoProvider& provider = crypto::provider();
  const bool legacy = provider.supports_legacy();
  // The gate goes by R and not by the cipher, because it is the key derivation that needs MD5: an
  // R 4 document using AES-128 is held to it as well.
  if (dict->r <= 4) {
    if (!legacy)
      return std::unexpected(PdfError::invalid_pdf(fmt::format(
          "active CryptoProvider '{}' rejects PDF Standard Security R={} (R≤4 requires MD5; FIPS 140-3 forbids "
          "MD5). Re-encrypt the document at R=6 (AES-256) or build pdf_kolim without the 'fips' feature so the "
          "default '{}' provider stays active.",
          provider.name(), dict->r, kDefaultCryptoProviderName)));
    // Recorded after the provider has accepted MD5 but before the policy is asked, so a document
    // the policy refuses still puts MD5 in the inventory.
    record_algorithm_use(CryptoAlgorithm::Md5);
    const SecurityPolicy& policy = crypto::policy();
    if (!policy.allows(CryptoAlgorithm::Md5, CryptoUse::Read))
      return std::unexpected(PdfError::invalid_pdf(fmt::format(
          "active crypto SecurityPolicy (mode={}) forbids opening PDF Standard Security R={} (R≤4 requires MD5 key "
          "derivation, denied for read). Set a 'compat' crypto policy to read legacy-encrypted documents.",
          policy_mode_name(policy.mode), dict->r)));
  }

  // The dictionary is moved only now, after the error texts and the log line have used it. The
  // ciphers live in their own results and are unaffected by the move.
  SecurityHandler handler;
  handler.dictionary = std::move(*dict);
  handler.file_identifier = std::move(file_identifier);
  handler.algorithm = *algorithm;
  handler.string_algorithm = *string_algorithm;
  return handler;
}

}  // namespace pdf_kolim
