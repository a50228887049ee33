/*
 * Renders a DocError as text by visiting its payload variant. display() builds a readable
 * sentence, while debug() prints the alternative's name with its fields, strings quoted. Both
 * visitors list the alternatives one by one with no catch-all, so a new payload type fails to
 * compile until each has a lambda for it, but the name table in kind_name() has no such check.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dovrel/error.h"
#include "platform/debug_text.h"
#include "platform/overloaded.h"

namespace dovrel {
namespace {

using platform::overloaded;

// "2-4, 7" for pages 2, 3, 4, 7: runs of consecutive numbers.
std::string page_runs(const std::vector<std::uint32_t>& pages) {
  std::string out;
  std::size_t i = 0;
  while (i < pages.size()) {
    // The comparison widens to 64 bits so that a page number of 4294967295 plus 1 does not wrap to
    // 0 and join a run. Only neighbours in the vector are compared, so the pages must arrive in
    // ascending order to collapse; a duplicate starts a new run, and 3, 3 prints as "3, 3".
    std::size_t j = i;
    while (j + 1 < pages.size() && std::uint64_t{pages[j + 1]} == std::uint64_t{pages[j]} + 1) ++j;
    if (!out.empty()) out += ", ";
    if (j == i) out += fmt::format("{}", pages[i]);
    else out += fmt::format("{}-{}", pages[i], pages[j]);
    i = j + 1;
  }
  return out;
}

// Keeps an absent string (None) distinct from a present but empty one, which prints as Some around
// an empty quoted string.
std::string debug_optional(const std::optional<std::string>& text) {
  return text ? "Some(" + platform::debug_quoted(*text) + ")" : std::string("None");
}

}  // namespace

std::string_view DocError::kind_name() const {
  // Indexed by the variant's active alternative, so the order here must match the order of the
  // payload types.
  static constexpr std::string_view kNames[] = {"Unsupported",   "NeedsOcr",    "Malformed", "Encrypted",
                                                "ResourceLimit", "MissingPart", "Io"};
  return kNames[payload_.index()];
}

std::string DocError::display() const {
  return std::visit(
      overloaded{
          [](const Unsupported& p) { return fmt::format("unsupported input: {}", p.text); },
          [](const NeedsOcr& p) {
            // Tested before the "all" case, so a one-page document reads "page 1 of 1 needs OCR".
            if (p.pages.size() == 1) return fmt::format("page {} of {} needs OCR", p.pages[0], p.page_count);
            // Pages 2, 3, 4, 7 of 10 give "pages 2-4, 7 of 10 need OCR". Only the counts are
            // compared: once the list is as long as the document, the numbers are left out.
            if (p.page_count > static_cast<std::uint32_t>(p.pages.size()))
              return fmt::format("pages {} of {} need OCR", page_runs(p.pages), p.page_count);
            return fmt::format("all {} pages need OCR", p.page_count);
          },
          [](const Malformed& p) {
            if (p.part) return fmt::format("malformed document ({}): {}", *p.part, p.detail);
            return fmt::format("malformed document: {}", p.detail);
          },
          [](const Encrypted&) { return std::string("document is encrypted"); },
          [](const ResourceLimit& p) { return fmt::format("resource limit exceeded ({}): {}", p.limit, p.detail); },
          [](const MissingPart& p) { return fmt::format("missing required part: {}", p.part); },
          [](const Io& p) { return fmt::format("io error: {}", p.error.text); },
      },
      payload_);
}

std::string DocError::debug() const {
  using platform::debug_quoted;
  return std::visit(
      overloaded{
          [](const Unsupported& p) { return fmt::format("Unsupported({})", debug_quoted(p.text)); },
          [](const NeedsOcr& p) {
            // Doubled braces are fmt's escape for literal ones. The pages are listed in full here,
            // not folded into runs.
            return fmt::format("NeedsOcr {{ pages: [{}], page_count: {} }}", fmt::join(p.pages, ", "), p.page_count);
          },
          [](const Malformed& p) {
            return fmt::format("Malformed {{ part: {}, detail: {} }}", debug_optional(p.part), debug_quoted(p.detail));
          },
          [](const Encrypted&) { return std::string("Encrypted"); },
          [](const ResourceLimit& p) {
            return fmt::format("ResourceLimit {{ limit: {}, detail: {} }}", debug_quoted(p.limit),
                               debug_quoted(p.detail));
          },
          [](const MissingPart& p) { return fmt::format("MissingPart {{ part: {} }}", debug_quoted(p.part)); },
          [](const Io& p) { return fmt::format("Io({})", p.error.debug()); },
      },
      payload_);
}

}  // namespace dovrel
