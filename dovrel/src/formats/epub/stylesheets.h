#pragma once
// A chapter's stylesheet rules: its style elements and linked stylesheets
// in document order. Linked sheets are read and parsed once per book.
#include <map>
#include <memory>
#include <string>

#include "dovrel/error.h"
#include "dovrel/xml.h"
#include "package/archive.h"
#include "shared/html/css.h"

namespace dovrel::epub {

class StylesheetCache {
 public:
  // The parsed sheet at `path`; null when the part cannot be read.
  DocResult<std::shared_ptr<const html::StyleSheet>> get(Package& package, const std::string& path);

 private:
  std::map<std::string, std::shared_ptr<const html::StyleSheet>, std::less<>> sheets_;
};

DocResult<void> collect_chapter_rules(const XmlElement& document, std::string_view chapter_path, Package& package,
                                      StylesheetCache& cache, html::RuleSet& rules);

}  // namespace dovrel::epub
