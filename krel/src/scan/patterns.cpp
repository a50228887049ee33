/*
 * Finds, counts and replaces literal patterns in UTF-8 text on top of a leftmost-longest matcher.
 * The matcher speaks in byte offsets, which are turned into code points where positions are
 * reported or where a masked value must keep the length of its match. Replacement values are
 * looked up by the pattern index that comes with each match, so values and patterns must stay in
 * the same order. For a compiled set, pair_replacements puts the values into that order before a
 * replacing core runs.
 */
#include "scan/patterns.h"

#include <cstring>
#include <new>

#include <fmt/format.h>

#include "platform/debug_text.h"
#include "platform/utf8.h"

namespace krel {

namespace {

// Tests eight bytes at a time for a set high bit. Without one, byte and code point offsets are the
// same, which lets find_pattern_matches skip the counting.
bool all_ascii(std::string_view t) {
  const char* p = t.data();
  std::size_t n = t.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) & 0x80) return false;
  return true;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the result is right only
// for well-formed text cut at character borders; "é" is two bytes and counts as 1.
std::uint64_t count_chars(const char* p, std::size_t n) {
  std::uint64_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
  return c;
}

std::vector<std::string_view> keys_of(ReplacementPairs pairs) {
  std::vector<std::string_view> keys;
  keys.reserve(pairs.size());
  for (const auto& kv : pairs) keys.push_back(kv.first);
  return keys;
}
std::vector<std::string_view> values_of(ReplacementPairs pairs) {
  std::vector<std::string_view> values;
  values.reserve(pairs.size());
  for (const auto& kv : pairs) values.push_back(kv.second);
  return values;
}

// Appends the first `count` code points of `s`.
void append_prefix_chars(std::string& out, std::string_view s, std::uint64_t count) {
  std::size_t i = 0;
  // Each round takes one lead byte with its continuation bytes, so the cut never splits a
  // character. A shorter `s` is appended whole.
  for (std::uint64_t k = 0; k < count && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  out.append(s.substr(0, i));
}

}  // namespace

std::expected<platform::LeftmostLongest, std::string> build_pattern_matcher(
    std::span<const std::string_view> patterns, std::size_t max_pattern_bytes) {
  return platform::LeftmostLongest::build(patterns, max_pattern_bytes);
}

std::expected<SharedPatternSet, std::string> compile_pattern_set(std::span<const std::string_view> patterns,
                                                                 std::size_t max_pattern_bytes) {
  auto matcher = build_pattern_matcher(patterns, max_pattern_bytes);
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  auto set = std::make_shared<CompiledPatternSet>(CompiledPatternSet{std::move(*matcher), {}, 0});
  set->patterns.assign(patterns.begin(), patterns.end());
  const auto remap = set->automaton.duplicate_remap();
  // An entry that maps to itself is the first of its kind: for {a, b, a} a remap of {0, 1, 0}
  // gives two distinct patterns.
  for (std::size_t i = 0; i < remap.size(); ++i) set->distinct += remap[i] == i;
  return SharedPatternSet(std::move(set));
}

std::vector<PatternMatch> find_pattern_matches(const platform::LeftmostLongest& matcher, std::string_view text) {
  std::vector<PatternMatch> out;
  if (all_ascii(text)) {
    matcher.for_each_match(text, [&](std::size_t s, std::size_t e, std::uint32_t id) { out.push_back({s, e, id}); });
    return out;
  }
  // Code points counted over each gap and match, once.
  std::size_t prev_end = 0;
  std::uint64_t cp = 0;
  // Relies on matches arriving in ascending order without overlap. In "é ab" with the pattern
  // "ab", bytes 3 to 5 become start 0 + 2 = 2 and end 2 + 2 = 4.
  matcher.for_each_match(text, [&](std::size_t s, std::size_t e, std::uint32_t id) {
    const std::uint64_t start = cp + count_chars(text.data() + prev_end, s - prev_end);
    const std::uint64_t end = start + count_chars(text.data() + s, e - s);
    out.push_back({start, end, id});
    cp = end;
    prev_end = e;
  });
  return out;
}

std::expected<std::vector<PatternMatch>, std::string> find_patterns_core(std::span<const std::string_view> patterns,
                                                                         std::string_view text) {
  auto matcher = build_pattern_matcher(patterns);
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  return find_pattern_matches(*matcher, text);
}

std::expected<std::size_t, std::string> count_matches_core(std::span<const std::string_view> patterns,
                                                           std::string_view text) {
  auto matcher = build_pattern_matcher(patterns);
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  return matcher->count(text);
}

// Runs the matcher twice: the first pass only adds up the output size, the second writes, so a
// refused result costs no buffer. `values` needs an entry for every index the matcher can report,
// since values[id] is not checked.
ReplaceOutcome replace_many_core(const platform::LeftmostLongest& matcher, std::span<const std::string_view> values,
                                 std::string_view text, std::size_t ceiling) {
  std::size_t size = 0, prev = 0;
  bool any = false;
  // Saturates at SIZE_MAX, because a sum that wrapped would come out small and pass the ceiling
  // test.
  auto add = [&](std::size_t n) { size = n > SIZE_MAX - size ? SIZE_MAX : size + n; };
  matcher.for_each_match(text, [&](std::size_t s, std::size_t e, std::uint32_t id) {
    add(s - prev);
    add(values[id].size());
    prev = e;
    any = true;
  });
  if (!any) return {ReplaceOutcome::unchanged, {}, 0};
  add(text.size() - prev);
  if (size > ceiling) return {ReplaceOutcome::too_large, {}, size};
  std::string out;
  try {
    // The appends below stay within this size, so they do not allocate again outside the try
    // block.
    out.reserve(size);
  } catch (const std::bad_alloc&) {
    return {ReplaceOutcome::reserve_failed, {}, size};
  }
  prev = 0;
  matcher.for_each_match(text, [&](std::size_t s, std::size_t e, std::uint32_t id) {
    out.append(text.substr(prev, s - prev));
    out.append(values[id]);
    prev = e;
  });
  out.append(text.substr(prev));
  // Values equal to their patterns rebuild the same text, which counts as unchanged too.
  if (out == text) return {ReplaceOutcome::unchanged, {}, 0};
  return {ReplaceOutcome::replaced, std::move(out), 0};
}

// If a key is repeated, the matcher reports its lowest index, so the value of the first pair is
// used.
std::expected<ReplaceOutcome, std::string> replace_many_oneshot(ReplacementPairs pairs, std::string_view text) {
  const auto keys = keys_of(pairs);
  auto matcher = build_pattern_matcher(keys);
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  return replace_many_core(*matcher, values_of(pairs), text);
}

std::string replace_refusal_message(const ReplaceOutcome& outcome) {
  if (outcome.kind == ReplaceOutcome::too_large)
    return fmt::format(
        "replace_many output would be {} bytes: refusing an output above the {}-byte ceiling (docs/api.md); split "
        "the call or shorten the replacement values",
        outcome.size, kMaxReplaceOutputBytes);
  return fmt::format(
      "replace_many could not reserve {} bytes for the output (the allocator refused a reservation under the "
      "ceiling)",
      outcome.size);
}

// Copies by bytes but measures by code points, so each replacement is as long as its match. For a
// match of 5, "ab" with mask '*' becomes "ab***", and "abcdefg" is cut to "abcde".
TextResult replace_masked_core(const platform::LeftmostLongest& matcher, std::span<const std::string_view> values,
                               char32_t mask, std::string_view text) {
  std::string mask_text;
  platform::utf8::append_code_point(mask_text, mask);
  std::vector<std::uint64_t> value_chars(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) value_chars[i] = count_chars(values[i].data(), values[i].size());
  std::string out;
  bool any = false;
  std::size_t prev = 0;
  matcher.for_each_match(text, [&](std::size_t s, std::size_t e, std::uint32_t id) {
    if (!any) {
      out.reserve(text.size());
      any = true;
    }
    out.append(text.substr(prev, s - prev));
    const std::uint64_t len = count_chars(text.data() + s, e - s);
    if (value_chars[id] >= len) {
      append_prefix_chars(out, values[id], len);
    } else {
      out.append(values[id]);
      for (std::uint64_t k = value_chars[id]; k < len; ++k) out.append(mask_text);
    }
    prev = e;
  });
  if (!any) return std::nullopt;
  out.append(text.substr(prev));
  return unless_equal(std::move(out), text);
}

std::expected<TextResult, std::string> replace_masked_oneshot(ReplacementPairs pairs, char32_t mask,
                                                              std::string_view text) {
  const auto keys = keys_of(pairs);
  auto matcher = build_pattern_matcher(keys);
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  return replace_masked_core(*matcher, values_of(pairs), mask, text);
}

std::expected<std::vector<std::string_view>, std::string> pair_replacements(const CompiledPatternSet& set,
                                                                            ReplacementPairs pairs) {
  // One slot per listed pattern, duplicates included; only the index found for a key is filled.
  // The views point to the strings behind `pairs`, which must outlive the result.
  std::vector<std::string_view> values(set.patterns.size());
  std::vector<std::string_view> unknown;
  std::size_t known = 0;
  for (const auto& [key, value] : pairs) {
    const auto index = set.automaton.find_pattern(key);
    if (!index) {
      unknown.push_back(key);
      continue;
    }
    values[*index] = value;
    ++known;  // dict keys are distinct
  }
  // The min keeps the unsigned subtraction from wrapping if repeated keys push `known` above
  // `distinct`. With two distinct patterns and one known key, 2 - 1 = 1 is missing.
  const std::size_t missing = set.distinct - std::min(known, set.distinct);
  if (!unknown.empty() || missing > 0) return std::unexpected(pairing_error_message(unknown, missing));
  return values;
}

std::string pairing_error_message(std::span<const std::string_view> unknown, std::size_t missing) {
  std::string listing;
  // At most three keys are quoted, which bounds the listing: five unknown keys give three and "...
  // and 2 more".
  for (std::size_t i = 0; i < unknown.size() && i < 3; ++i) {
    if (i) listing += ", ";
    listing += platform::debug_quoted(unknown[i]);
  }
  if (unknown.size() > 3) listing += fmt::format(", ... and {} more", unknown.size() - 3);
  return fmt::format(
      "replacements must pair every compiled pattern with a value (no others): unknown keys [{}], {} pattern(s) "
      "missing a value",
      listing, missing);
}

}  // namespace krel
