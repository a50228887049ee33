/*
 * Runs RE2 matches over a text and builds the replaced copy by hand. The rewrite string is checked
 * once up front, which gives the number of groups to ask RE2 for and lets the later expansion skip
 * its own checks. Matches are pointers into the input, so the result grows in a separate string
 * that is swapped in at the end. The whole-text match shares none of this state and only hands
 * back views.
 */
#include "converters/regex_replace.h"

#include <re2/re2.h>

#include <array>

#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr int kMaxGroups = 10;  // \0 to \9

// 1 + the highest group `rewrite` names, or -1 when it is not well formed.
int groups_named(std::string_view rewrite) {
  int most = 0;
  for (std::size_t i = 0; i < rewrite.size(); ++i) {
    if (rewrite[i] != '\\') continue;
    // Stepping onto the escaped character here keeps the second backslash of a pair from starting
    // a new escape. A lone backslash at the end is refused.
    if (++i == rewrite.size()) return -1;
    const char c = rewrite[i];
    if (c >= '0' && c <= '9') {
      most = std::max(most, c - '0');
    } else if (c != '\\') {
      return -1;
    }
  }
  // At least 1, so the whole match in group 0 is requested even for a rewrite without escapes.
  return most + 1;
}

// Needs a rewrite that groups_named accepted: the character after a backslash is read without a
// bounds check and taken as a digit unless it is a backslash.
void append_rewrite(std::string& out, std::string_view rewrite, const re2::StringPiece* groups) {
  for (std::size_t i = 0; i < rewrite.size(); ++i) {
    if (rewrite[i] != '\\') {
      out.push_back(rewrite[i]);
      continue;
    }
    const char c = rewrite[++i];
    if (c == '\\') {
      out.push_back('\\');
    } else {
      const re2::StringPiece& g = groups[c - '0'];
      if (g.data() != nullptr) out.append(g.data(), g.size());
    }
  }
}

// Bytes of the whole UTF-8 character at `p`, or 1 when none starts there.
std::size_t character_bytes(const char* p, const char* end) {
  const platform::utf8::Sequence seq =
      platform::utf8::sequence_at(reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(end - p));
  // Never 0, so the caller's loop moves on even over malformed bytes.
  return seq.length == 0 ? 1 : seq.length;
}

}  // namespace

int global_replace(std::string& text, const re2::RE2& re, std::string_view rewrite) {
  const int groups = groups_named(rewrite);
  // RE2 reports -1 groups for a pattern that failed to compile, so such a pattern also ends here.
  if (groups < 0 || groups > 1 + re.NumberOfCapturingGroups()) return 0;
  std::array<re2::StringPiece, kMaxGroups> vec;
  // Each search gets the whole text and a start offset, so that anchors and word boundaries still
  // see what precedes the offset.
  const re2::StringPiece whole(text.data(), text.size());
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* last_end = nullptr;
  const bool utf8 = re.options().encoding() == re2::RE2::Options::EncodingUTF8;
  std::string out;
  int count = 0;
  // The end position is tried too, for an empty match there: "x*" replaced by "-" turns "abc" into
  // "-a-b-c-", a count of 4.
  while (p <= end) {
    if (!re.Match(whole, static_cast<std::size_t>(p - text.data()), text.size(), re2::RE2::UNANCHORED, vec.data(),
                  groups))
      break;
    if (p < vec[0].data()) out.append(p, static_cast<std::size_t>(vec[0].data() - p));
    if (vec[0].data() == last_end && vec[0].empty()) {
      // No empty match where the last one ended: step over one character.
      if (p == end) break;
      const std::size_t n = utf8 ? character_bytes(p, end) : 1;
      out.append(p, n);
      p += n;
      continue;
    }
    append_rewrite(out, rewrite, vec.data());
    p = vec[0].data() + vec[0].size();
    last_end = p;
    ++count;
  }
  if (count == 0) return 0;
  if (p < end) out.append(p, static_cast<std::size_t>(end - p));
  text.swap(out);
  return count;
}

bool full_match_groups(std::string_view text, const re2::RE2& re, std::string_view& first,
                       std::string_view& second) {
  if (re.NumberOfCapturingGroups() < 2) return false;
  std::array<re2::StringPiece, 3> vec;
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::ANCHOR_BOTH, vec.data(), 3))
    return false;
  // The views point into the memory of `text` and last only as long as it does. On a false return
  // both outputs keep their old values.
  first = vec[1].data() ? std::string_view(vec[1].data(), vec[1].size()) : std::string_view();
  second = vec[2].data() ? std::string_view(vec[2].data(), vec[2].size()) : std::string_view();
  return true;
}

}  // namespace pdf_kolim
