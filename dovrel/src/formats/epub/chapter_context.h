#pragma once
// One chapter's answers to the XHTML conversion: links into the book become
// fragment targets named after chapter paths, images become assets.
#include <set>
#include <string>

#include "package/archive.h"
#include "shared/assets.h"
#include "shared/html/blocks.h"

namespace dovrel::epub {

using ChapterSet = std::set<std::string, std::less<>>;

class EpubChapterContext : public html::HtmlResolver {
 public:
  EpubChapterContext(std::string chapter_path, Package& package, AssetStore& assets, const ChapterSet& chapters)
      : chapter_path_(std::move(chapter_path)), package_(package), assets_(assets), chapters_(chapters) {}

  std::optional<LinkTarget> resolve_link(std::string_view href) override;
  DocResult<std::optional<ImageSource>> resolve_image(std::string_view src) override;
  std::string anchor_id(std::string_view id) override;

 private:
  std::string chapter_path_;
  Package& package_;
  AssetStore& assets_;
  const ChapterSet& chapters_;
};

}  // namespace dovrel::epub
