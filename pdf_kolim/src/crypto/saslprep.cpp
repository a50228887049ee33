// SASLprep (RFC 4013) through ICU's stringprep profile.
#include <pdf_kolim/security.h>

#include <vector>

#include <unicode/ustring.h>
#include <unicode/usprep.h>

namespace pdf_kolim {

namespace {

// The profile is opened once and shared; ICU allows concurrent use of it.
UStringPrepProfile* saslprep_profile() {
  static UStringPrepProfile* profile = [] {
    UErrorCode status = U_ZERO_ERROR;
    UStringPrepProfile* p = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
    return U_SUCCESS(status) ? p : nullptr;
  }();
  return profile;
}

// UTF-16 buffer wiped on release: it holds the password.
struct WipedUnits {
  std::vector<UChar> units;
  explicit WipedUnits(std::size_t n) : units(n) {}
  ~WipedUnits() { platform::secure_wipe(units.data(), units.size() * sizeof(UChar)); }
};

}  // namespace

SecretBytes prepare_utf8_password(ByteView password) {
  SecretBytes raw(password);
  if (password.empty()) return raw;
  // Far beyond any real password; also keeps the lengths within ICU's int32.
  if (password.size() > 1'000'000) return raw;
  UStringPrepProfile* profile = saslprep_profile();
  if (profile == nullptr) return raw;
  const auto* text = reinterpret_cast<const char*>(password.data());
  const auto length = static_cast<int32_t>(password.size());

  // Strict UTF-8 decoding: any ill-formed sequence keeps the raw bytes.
  UErrorCode status = U_ZERO_ERROR;
  int32_t units_needed = 0;
  u_strFromUTF8(nullptr, 0, &units_needed, text, length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return raw;
  WipedUnits in(static_cast<std::size_t>(units_needed) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(in.units.data(), units_needed + 1, nullptr, text, length, &status);
  if (U_FAILURE(status)) return raw;

  // NFKC and the mappings rarely grow the text; retry once at the reported size.
  WipedUnits out(static_cast<std::size_t>(units_needed) * 2 + 16);
  status = U_ZERO_ERROR;
  int32_t out_len = usprep_prepare(profile, in.units.data(), units_needed, out.units.data(),
                                   static_cast<int32_t>(out.units.size()), USPREP_DEFAULT, nullptr, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR && out_len > 0) {
    WipedUnits bigger(static_cast<std::size_t>(out_len) + 1);
    status = U_ZERO_ERROR;
    out_len = usprep_prepare(profile, in.units.data(), units_needed, bigger.units.data(),
                             static_cast<int32_t>(bigger.units.size()), USPREP_DEFAULT, nullptr, &status);
    std::swap(out.units, bigger.units);
  }
  if (U_FAILURE(status)) return raw;

  status = U_ZERO_ERROR;
  int32_t bytes_needed = 0;
  u_strToUTF8(nullptr, 0, &bytes_needed, out.units.data(), out_len, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return raw;
  SecretBytes prepared(static_cast<std::size_t>(bytes_needed) + 1);
  status = U_ZERO_ERROR;
  u_strToUTF8(reinterpret_cast<char*>(prepared.data()), bytes_needed + 1, nullptr, out.units.data(), out_len, &status);
  if (U_FAILURE(status)) return raw;
  prepared.truncate(static_cast<std::size_t>(bytes_needed));
  return prepared;
}

SecretBytes truncate_password_127(ByteView password) {
  std::size_t len = password.size();
  if (len > 127) {
    len = 127;
    while (len > 0 && (password[len] & 0xC0) == 0x80) --len;
  }
  return SecretBytes(password.first(len));
}

}  // namespace pdf_kolim
