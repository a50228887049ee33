// The scrubbers: scrub_log_text, scrub_pii, scrub_pii_report,
// scrub_secrets and scrub_secrets_report.
#include <fmt/format.h>

#include "platform/debug_text.h"
#include "py/report_span.h"
#include "py/transform.h"
#include "scan/log_scrub.h"
#include "scan/pii.h"
#include "scan/secrets.h"

namespace krel::bindings {

// Also used outside this file through report_span.h. The offsets are written as given, so the
// caller must already have turned them into code points.
Answer span_to_py_dict(std::string_view kind, unsigned long long start, unsigned long long end) {
  Ref d = Ref::steal(PyDict_New());
  if (!d) return std::unexpected(Failure::pending());
  PY_TRY(type, new_str(kind));
  PY_TRY(s, new_uint(start));
  PY_TRY(e, new_uint(end));
  // The dict takes its own references to the values, so the local ones may drop theirs on return.
  // The order of the calls fixes the order of the keys.
  if (PyDict_SetItemString(d.get(), "type", type.get()) < 0 || PyDict_SetItemString(d.get(), "start", s.get()) < 0 ||
      PyDict_SetItemString(d.get(), "end", e.get()) < 0)
    return std::unexpected(Failure::pending());
  return d;
}

namespace {

// The trailing 1 is the number of required arguments: text must be given, rules may be left out.
const py::Signature k_scrub_log_text{"scrub_log_text", nullptr, {"text", "rules"}, 1};
// The bodies read arguments by position in this table: text is 0, rules 1, salt 2 and families 3.
// Moving an entry here means changing those indices as well.
const py::Signature k_scrub_pii{"scrub_pii", nullptr, {"text", "rules"}, 1, {{"salt", false}, {"families", false}}};
const py::Signature k_scrub_pii_report{
    "scrub_pii_report", nullptr, {"text", "rules"}, 1, {{"salt", false}, {"families", false}}};
const py::Signature k_scrub_secrets{"scrub_secrets", nullptr, {"text", "rules"}, 1, {{"salt", false}}};
const py::Signature k_scrub_secrets_report{"scrub_secrets_report", nullptr, {"text", "rules"}, 1, {{"salt", false}}};

// "('a', 'b')"
template <typename Names>
std::string tuple_text(const Names& names) {
  std::string out = "(";
  for (std::size_t i = 0; i < std::size(names); ++i) out += fmt::format("{}'{}'", i ? ", " : "", names[i]);
  return out + ")";
}

// `listing` is the ready-made text from tuple_text, and the rejected name is quoted for display.
Failure unknown_name(std::string_view what, std::string_view listing, std::string_view name) {
  return py::value_error(fmt::format("{} must be one of {}, not {}", what, listing, platform::debug_quoted(name)));
}

// Looks only at the type and runs before the other arguments are read, so a text of the wrong type
// is reported ahead of a bad rule name.
std::optional<Failure> check_text(const Args& a) {
  if (PyUnicode_Check(a[0])) return std::nullopt;
  return a.noted(0, py::not_instance(a[0], "str"));
}

// There are three outcomes: a failure, success without a salt, and success with one. The callers
// use value_or to put the default in place of a missing salt.
Result<std::optional<std::string_view>> salt_argument(const Args& a, std::size_t i) {
  if (!a.given(i)) return std::optional<std::string_view>{};
  PY_TRY(salt, a.text(i));
  return std::optional<std::string_view>(salt);
}

// The bits of the named rules; `names` lists them in bit order.
template <typename Names>
Result<unsigned> rule_bits(const std::vector<std::string>& given, const Names& names, std::string_view listing) {
  // Position in `names` is the bit number. With the scrub_pii names, ["api_keys", "contact_email"]
  // gives 4 | 1 = 5. A repeated name sets the same bit again, and an empty list gives 0, so no
  // rule is selected.
  unsigned bits = 0;
  for (const std::string& g : given) {
    std::size_t k = 0;
    while (k < std::size(names) && names[k] != g) ++k;
    if (k == std::size(names)) return std::unexpected(unknown_name("rules", listing, g));
    bits |= 1u << k;
  }
  return bits;
}

// ---- scrub_secrets ---------------------------------------------------------

struct SecretsCall {
  // The views own nothing, so the Python arguments and the default salts have to outlive this
  // struct.
  std::string_view text;
  unsigned rules;
  std::string_view salt;
};

Result<SecretsCall> secrets_arguments(const Args& a, const char* function) {
  if (auto bad = check_text(a)) return std::unexpected(std::move(*bad));
  PY_TRY(salt, salt_argument(a, 2));
  unsigned rules = kAllSecretRules;
  if (a.given(1)) {
    PY_TRY(names, extract_name_list(function, "rules", a[1]));
    // Built on the first call that names rules and kept, since the names do not change.
    static const std::string listing = tuple_text(kSecretRuleNames);
    PY_TRY(bits, rule_bits(names, kSecretRuleNames, listing));
    rules = bits;
  }
  // The text is read last, so a str without a UTF-8 form is reported only once salt and rules have
  // been accepted.
  auto view = py::utf8_view(a[0]);
  if (!view) return std::unexpected(Failure::pending());
  return SecretsCall{*view, rules, salt.value_or(kSecretsSalt)};
}

Answer scrub_secrets_body(const Args& a) {
  PY_TRY(call, secrets_arguments(a, "scrub_secrets"));
  // The text comes in through the callback's parameter; only the rules and the salt are taken from
  // `call`, by reference.
  return detached_transform(a[0], [&](std::string_view t) { return scrub_secrets_core(t, call.rules, call.salt); });
}

// `name` is a plain function pointer, so a lambda passed here cannot capture anything.
Answer report_spans(const std::vector<ReportSpan>& spans, std::string_view (*name)(std::uint8_t)) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(spans.size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    PY_TRY(d, span_to_py_dict(name(spans[i].kind), spans[i].start, spans[i].end));
    // PyList_SetItem takes over the reference, hence release(). If a later entry fails, the partly
    // filled list is freed along with the entries it holds.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), d.release());
  }
  return list;
}

// Adds `name: count` to the dict when the count is not zero.
std::optional<Failure> add_count(PyObject* dict, std::string_view name, std::uint64_t count) {
  // A missing key therefore means zero, and a report without findings has an empty dict.
  if (count == 0) return std::nullopt;
  auto v = new_uint(count);
  if (!v) return std::move(v.error());
  // A string_view need not end in a null byte, but PyDict_SetItemString needs a C string.
  const std::string key(name);
  if (PyDict_SetItemString(dict, key.c_str(), v->get()) < 0) return Failure::pending();
  return std::nullopt;
}

// A dict built from (key, value) entries in order.
Answer ordered_dict(std::initializer_list<std::pair<const char*, PyObject*>> entries) {
  Ref d = Ref::steal(PyDict_New());
  if (!d) return std::unexpected(Failure::pending());
  // A null value counts as a pending Python error, so a caller must not pass null without one set.
  // The entries are borrowed, and the dict adds its own references.
  for (const auto& [key, value] : entries)
    if (!value || PyDict_SetItemString(d.get(), key, value) < 0) return std::unexpected(Failure::pending());
  return d;
}

Answer scrub_secrets_report_body(const Args& a) {
  PY_TRY(call, secrets_arguments(a, "scrub_secrets_report"));
  SecretScrubReport report;
  std::vector<ReportSpan> spans;
  {
    // No Python object may be touched in this block. The results are declared outside it so that
    // the dicts can be built from them once the lock is held again.
    py::GilRelease unlocked;
    report = scrub_secrets_report_core(call.text, call.rules, call.salt);
    // The offsets refer to the input, not to the scrubbed text. Python counts code points: "é " is
    // 3 bytes in UTF-8, so a match at byte 3 after it starts at index 2.
    spans = spans_to_codepoints(call.text, report.spans);
  }
  PY_TRY(text, new_str(report.text));
  Ref redacted = Ref::steal(PyDict_New());
  if (!redacted) return std::unexpected(Failure::pending());
  // The counts and kSecretKindNames are parallel, both indexed by kind.
  for (std::size_t k = 0; k < report.counts.size(); ++k)
    if (auto f = add_count(redacted.get(), kSecretKindNames[k], report.counts[k])) return std::unexpected(*f);
  PY_TRY(list, report_spans(spans, [](std::uint8_t k) { return kSecretKindNames[k]; }));
  return ordered_dict({{"text", text.get()}, {"redacted", redacted.get()}, {"spans", list.get()}});
}

// ---- scrub_pii ---------------------------------------------------------------

constexpr std::string_view kPiiRuleNames[] = {"contact_email", "contact_phone", "api_keys"};

struct PiiCall {
  std::string_view text;
  PiiRules rules;
  std::string_view contact_salt;
  std::string_view keys_salt;
};

Result<PiiCall> pii_arguments(const Args& a, const char* function) {
  if (auto bad = check_text(a)) return std::unexpected(std::move(*bad));
  PY_TRY(salt, salt_argument(a, 2));
  // Both lists are extracted before either is checked against the known names, so a malformed
  // families argument is reported before an unknown rule name.
  std::optional<std::vector<std::string>> rule_names, family_names;
  if (a.given(1)) {
    PY_TRY(names, extract_name_list(function, "rules", a[1]));
    rule_names = std::move(names);
  }
  if (a.given(3)) {
    PY_TRY(names, extract_name_list(function, "families", a[3]));
    family_names = std::move(names);
  }
  PiiRules rules;
  if (rule_names) {
    static const std::string listing = tuple_text(kPiiRuleNames);
    PY_TRY(bits, rule_bits(*rule_names, kPiiRuleNames, listing));
    // The bits follow the order of kPiiRuleNames: e-mail is bit 0, phone bit 1, keys bit 2.
    // Reordering that array without these three lines would swap the rules.
    rules.email = bits & 1;
    rules.phone = bits & 2;
    rules.keys = bits & 4;
  }
  if (family_names) {
    // Unlike an empty rules list, which selects nothing, an empty families list is an error.
    if (family_names->empty())
      return std::unexpected(py::value_error("families selects no key families; use None for all or list names"));
    static const std::string listing = tuple_text(kKeyFamilyNames);
    unsigned mask = 0;
    for (const std::string& g : *family_names) {
      std::size_t k = 0;
      while (k < kKeyFamilyNames.size() && kKeyFamilyNames[k] != g) ++k;
      if (k == kKeyFamilyNames.size()) return std::unexpected(unknown_name("families", listing, g));
      mask |= 1u << k;
    }
    // The mask is narrowed to 16 bits, so it has room for at most 16 families.
    rules.families = static_cast<std::uint16_t>(mask);
  }
  auto view = py::utf8_view(a[0]);
  if (!view) return std::unexpected(Failure::pending());
  // A given salt serves both purposes. Without one, contacts and keys each fall back to their own
  // default.
  return PiiCall{*view, rules, salt.value_or(kPiiContactSalt), salt.value_or(kPiiKeysSalt)};
}

Answer scrub_pii_body(const Args& a) {
  PY_TRY(call, pii_arguments(a, "scrub_pii"));
  return detached_transform(
      a[0], [&](std::string_view t) { return scrub_pii_core(t, call.rules, call.contact_salt, call.keys_salt); });
}

// The returned view points into a static array, so it stays valid after the call. The 16 slots
// have to cover the family indices as well as the e-mail and phone kinds.
std::string_view pii_kind_name(std::uint8_t kind) {
  static const auto names = [] {
    std::array<std::string, 16> n;
    for (std::size_t k = 0; k < kKeyFamilyCount; ++k) n[k] = "api_keys:" + std::string(kKeyFamilyNames[k]);
    n[kPiiEmailKind] = "contact_email";
    n[kPiiPhoneKind] = "contact_phone";
    return n;
  }();
  return names[kind];
}

Answer scrub_pii_report_body(const Args& a) {
  PY_TRY(call, pii_arguments(a, "scrub_pii_report"));
  PiiScrubReport report;
  std::vector<ReportSpan> spans;
  {
    // As in the secrets report, only plain C++ data is used until the lock is back.
    py::GilRelease unlocked;
    report = scrub_pii_report_core(call.text, call.rules, call.contact_salt, call.keys_salt);
    spans = spans_to_codepoints(call.text, report.spans);
  }
  PY_TRY(text, new_str(report.text));
  Ref redacted = Ref::steal(PyDict_New());
  Ref skipped = Ref::steal(PyDict_New());
  if (!redacted || !skipped) return std::unexpected(Failure::pending());
  // "api_keys" is the total over the families, which are also listed one by one: 2 keys of one
  // family and 1 of another give 3, 2 and 1. Adding up all values of the dict would count keys
  // twice.
  std::uint64_t keys = 0;
  for (std::uint64_t c : report.replaced) keys += c;
  for (auto [name, count] : {std::pair<std::string_view, std::uint64_t>{"contact_email", report.email_count},
                             {"contact_phone", report.phone_count},
                             {"api_keys", keys}})
    if (auto f = add_count(redacted.get(), name, count)) return std::unexpected(*f);
  for (std::size_t k = 0; k < kKeyFamilyCount; ++k) {
    if (auto f = add_count(redacted.get(), kKeyFamilyNames[k], report.replaced[k])) return std::unexpected(*f);
    // Only key families can appear under "skipped"; there is no such count for e-mail or phone.
    if (auto f = add_count(skipped.get(), kKeyFamilyNames[k], report.skipped[k])) return std::unexpected(*f);
  }
  PY_TRY(list, report_spans(spans, &pii_kind_name));
  return ordered_dict(
      {{"text", text.get()}, {"redacted", redacted.get()}, {"skipped", skipped.get()}, {"spans", list.get()}});
}

// ---- scrub_log_text ----------------------------------------------------------

Answer scrub_log_text_body(const Args& a) {
  if (auto bad = check_text(a)) return std::unexpected(std::move(*bad));
  unsigned rules = kAllLogRules;
  if (a.given(1)) {
    PY_TRY(names, extract_name_list("scrub_log_text", "rules", a[1]));
    // The message lists the rules in documentation order, not bit order.
    static constexpr std::string_view kListed[] = {"pg_detail_lines",          "uri_userinfo",
                                                   "uri_query_creds",          "uri_query_creds_extended",
                                                   "libpq_conninfo_creds",     "secret_tokens"};
    static const std::string listing = tuple_text(kListed);
    // Names are matched against kLogRuleNames, which sets the bits, while kListed only feeds the
    // message. A new rule has to be added to both.
    PY_TRY(bits, rule_bits(names, kLogRuleNames, listing));
    rules = bits;
  }
  return detached_transform(a[0], [&](std::string_view t) { return scrub_log_text_core(t, rules); });
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(scrub_log_text, "scrub_log_text(text, rules=None)",
                      "Drops PostgreSQL DETAIL lines and masks URL passwords, credential parameters and secret "
                      "tokens with \"***\"."),
    KREL_FASTCALL_DEF(scrub_pii, "scrub_pii(text, rules=None, *, salt=None, families=None)",
                      "Replaces API keys, e-mail addresses and phone numbers with salted correlation tokens."),
    KREL_FASTCALL_DEF(scrub_pii_report, "scrub_pii_report(text, rules=None, *, salt=None, families=None)",
                      "scrub_pii() with an account of what was replaced or skipped, and where."),
    KREL_FASTCALL_DEF(scrub_secrets, "scrub_secrets(text, rules=None, *, salt=None)",
                      "Replaces AWS, Slack, Stripe and GitHub tokens and PEM private keys with salted correlation "
                      "tokens."),
    KREL_FASTCALL_DEF(scrub_secrets_report, "scrub_secrets_report(text, rules=None, *, salt=None)",
                      "scrub_secrets() with counts per kind and the replaced spans."),
};

}  // namespace

// The span points at the static table above, so it is valid for the whole run of the program.
std::span<PyMethodDef> scrub_methods() { return kMethods; }

}  // namespace krel::bindings
