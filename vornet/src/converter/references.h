#pragma once
// Reference-style link definitions: equal (destination, title) pairs share
// one number, numbered from 1 in order of first use, and are written once
// at the end of the document.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/cow_text.h"

namespace vornet {

class ReferenceCollector {
 public:
  struct Entry {
    std::string url;
    std::optional<std::string> title;
    std::uint64_t number;
  };

  // The pair's number; a new pair is appended with the next number.
  std::uint64_t register_reference(std::string_view url, std::optional<std::string_view> title);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::map<std::pair<std::string, std::optional<std::string>>, std::uint64_t, std::less<>> index_;
};

// Every backslash doubled, then a backslash before every double quote; the
// title itself when it holds neither.
CowText escape_link_title(std::string_view title);

// One line per entry: "[n]: url" and, with a title, ' "title"'. Empty
// without entries.
std::string render_reference_definitions(const std::vector<ReferenceCollector::Entry>& entries);

}  // namespace vornet
