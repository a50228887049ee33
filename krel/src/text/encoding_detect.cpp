/*
 * Guesses the legacy encoding of a byte string with ICU's charset detector and answers with a
 * WHATWG name. Matches are translated through a fixed table, and those without an entry are
 * skipped; the first one left is the default choice. A top-level-domain hint can move the answer
 * to another encoding that the detector also found, but cannot introduce one it did not. Detector
 * failures, and an input without usable matches, end in windows-1252.
 */
#include "text/encoding_detect.h"

#include <unicode/ucsdet.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace krel {

namespace {

// Returned names are string literals from here or kNames, so callers may keep the pointer and must
// not free it.
constexpr const char* kDefaultEncoding = "windows-1252";

// The detector's names and their WHATWG names; names absent here (the
// Unicode forms, EBCDIC, and the ISO-2022 forms WHATWG maps to
// "replacement") are never answered.
struct NameMap {
  const char* detector;
  const char* whatwg;
};
// Several detector names can share one answer: ISO-8859-9 becomes windows-1254, so it also
// satisfies the tr hint, which is compared after this mapping.
constexpr NameMap kNames[] = {
    {"ISO-8859-1", "windows-1252"}, {"windows-1252", "windows-1252"}, {"ISO-8859-2", "ISO-8859-2"},
    {"windows-1250", "windows-1250"}, {"ISO-8859-5", "ISO-8859-5"},   {"windows-1251", "windows-1251"},
    {"KOI8-R", "KOI8-R"},             {"ISO-8859-6", "ISO-8859-6"},   {"windows-1256", "windows-1256"},
    {"ISO-8859-7", "ISO-8859-7"},     {"windows-1253", "windows-1253"}, {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-8-I", "ISO-8859-8"},   {"windows-1255", "windows-1255"}, {"ISO-8859-9", "windows-1254"},
    {"windows-1254", "windows-1254"}, {"Shift_JIS", "Shift_JIS"},     {"EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", "ISO-2022-JP"},   {"EUC-KR", "EUC-KR"},           {"Big5", "Big5"},
    {"GB18030", "gb18030"},
};

const char* whatwg_name(const char* detector) {
  for (const NameMap& m : kNames)
    if (std::strcmp(m.detector, detector) == 0) return m.whatwg;
  return nullptr;
}

// Encodings a top-level domain makes likely, most likely first.
struct TldPreference {
  const char* tld;
  const char* encodings[3];
};
// Entries must use the spellings of the whatwg column in kNames, such as gb18030 in lower case,
// because strcmp does the matching. Unused slots are null and skipped.
constexpr TldPreference kTldPreferences[] = {
    {"jp", {"Shift_JIS", "EUC-JP", "ISO-2022-JP"}},
    {"cn", {"gb18030", nullptr, nullptr}},
    {"tw", {"Big5", nullptr, nullptr}},
    {"hk", {"Big5", nullptr, nullptr}},
    {"kr", {"EUC-KR", nullptr, nullptr}},
    {"ru", {"windows-1251", "KOI8-R", "ISO-8859-5"}},
    {"ua", {"windows-1251", "KOI8-R", nullptr}},
    {"by", {"windows-1251", nullptr, nullptr}},
    {"bg", {"windows-1251", nullptr, nullptr}},
    {"kz", {"windows-1251", nullptr, nullptr}},
    {"rs", {"windows-1251", "windows-1250", nullptr}},
    {"mk", {"windows-1251", nullptr, nullptr}},
    {"pl", {"windows-1250", "ISO-8859-2", nullptr}},
    {"cz", {"windows-1250", "ISO-8859-2", nullptr}},
    {"sk", {"windows-1250", "ISO-8859-2", nullptr}},
    {"hu", {"windows-1250", "ISO-8859-2", nullptr}},
    {"si", {"windows-1250", "ISO-8859-2", nullptr}},
    {"hr", {"windows-1250", "ISO-8859-2", nullptr}},
    {"ro", {"windows-1250", "ISO-8859-2", nullptr}},
    {"gr", {"windows-1253", "ISO-8859-7", nullptr}},
    {"tr", {"windows-1254", nullptr, nullptr}},
    {"il", {"windows-1255", "ISO-8859-8", nullptr}},
    {"sa", {"windows-1256", "ISO-8859-6", nullptr}},
    {"eg", {"windows-1256", "ISO-8859-6", nullptr}},
    {"ae", {"windows-1256", "ISO-8859-6", nullptr}},
    {"ir", {"windows-1256", nullptr, nullptr}},
};

// The hint: one leading dot dropped, ASCII letters lowercased; empty, or
// holding a dot or a non-ASCII byte, means none.
std::optional<std::string> normalize_hint(std::optional<std::string_view> tld) {
  if (!tld || tld->empty()) return std::nullopt;
  std::string_view t = *tld;
  // Only one dot goes: .JP becomes jp, while ..jp and co.jp still hold a dot and give no hint.
  if (t.front() == '.') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::string out;
  for (char c : t) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x7F || c == '.') return std::nullopt;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return out;
}

const TldPreference* preference_for(const std::optional<std::string>& hint) {
  if (!hint) return nullptr;
  for (const TldPreference& p : kTldPreferences)
    if (*hint == p.tld) return &p;
  return nullptr;
}

// Lets unique_ptr close the detector on every return path after it was opened.
struct DetectorClose {
  void operator()(UCharsetDetector* d) const noexcept { ucsdet_close(d); }
};

}  // namespace

const char* detect_encoding_core(std::string_view raw, std::optional<std::string_view> tld) {
  // Plain ASCII (no escape that could open ISO-2022-JP) reads the same in
  // every candidate.
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != 0x1B; }))
    return kDefaultEncoding;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorClose> det(ucsdet_open(&status));
  if (U_FAILURE(status) || !det) return kDefaultEncoding;
  // ICU takes a 32-bit length, so a longer input is judged by its first 2^31 - 1 bytes.
  const auto len = static_cast<int32_t>(std::min<std::size_t>(raw.size(), INT32_MAX));
  ucsdet_setText(det.get(), raw.data(), len, &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(det.get(), &count, &status);
  // ICU calls do nothing once status holds a failure, so this one test also covers ucsdet_setText.
  if (U_FAILURE(status) || !matches) return kDefaultEncoding;
  const char* best = nullptr;
  int32_t best_conf = 0;
  const TldPreference* pref = preference_for(normalize_hint(tld));
  const char* preferred = nullptr;
  int32_t preferred_conf = 0;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode s = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &s);
    const int32_t conf = ucsdet_getConfidence(matches[i], &s);
    if (U_FAILURE(s) || !name) continue;
    const char* w = whatwg_name(name);
    if (!w) continue;
    // ICU lists matches by falling confidence, so the first with a mapped name is the strongest
    // usable one.
    if (!best) {
      best = w;
      best_conf = conf;
    }
    if (pref && !preferred) {
      // The detector's order picks among the hinted encodings, not their order in the table: for
      // jp, EUC-JP at 40 is taken before Shift_JIS at 30.
      for (const char* e : pref->encodings) {
        if (e && std::strcmp(e, w) == 0) {
          preferred = w;
          preferred_conf = conf;
          break;
        }
      }
    }
  }
  if (!best) return kDefaultEncoding;
  // A hinted encoding wins when the detector finds it at least half as
  // likely as its own first choice.
  if (preferred && preferred_conf > 0 && preferred_conf * 2 >= best_conf) return preferred;
  // With a best of 60, a hinted 30 returns above (60 >= 60) but 29 falls through to here (58 <
  // 60).
  return best;
}

}  // namespace krel
