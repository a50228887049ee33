// The output passes on arbitrary bytes: head metadata from a head's source,
// the reflow at small widths, plain text and the outline. Never a crash;
// text that is valid UTF-8; every entry of a head's front matter on one
// line; outline links that point inside the node list and agree both ways.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converter/head_metadata.h"
#include "platform/utf8.h"
#include "vornet/convert.h"
#include "wrapper/utils.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void check_front_matter(std::string_view block) {
  require(block.starts_with("---\n") && block.ends_with("\n---\n"));
  std::string_view entries = block.substr(4, block.size() - 9);
  while (!entries.empty()) {
    const std::size_t lf = entries.find('\n');
    const std::string_view line = entries.substr(0, lf);
    require(line.find(": ") != std::string_view::npos && line.find('\r') == std::string_view::npos);
    entries = lf == std::string_view::npos ? std::string_view() : entries.substr(lf + 1);
  }
}

void check_structure(const vornet::DocumentStructure& d) {
  for (std::size_t i = 0; i < d.nodes.size(); ++i) {
    const auto& n = d.nodes[i];
    if (n.parent) {
      require(*n.parent < i);
      bool listed = false;
      for (auto c : d.nodes[*n.parent].children) listed = listed || c == i;
      require(listed);
    }
    for (auto c : n.children) require(c > i && c < d.nodes.size() && d.nodes[c].parent == i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);

  vornet::HtmlOptions metadata;
  const auto block = vornet::metadata_from_head_source(raw, std::pair{size / 7, size}, metadata);
  if (block) {
    require(platform::utf8::is_valid(*block));
    check_front_matter(*block);
  }

  const std::string text = platform::utf8::decode_lossy(raw);
  vornet::HtmlOptions wrap;
  wrap.wrap = true;
  wrap.wrap_width = size % 13;
  wrap.extract_metadata = size % 2 == 0;
  const std::string wrapped = vornet::finalize_markdown(text, wrap);
  require(platform::utf8::is_valid(wrapped));
  require(wrapped.empty() || wrapped.back() == '\n');

  vornet::HtmlOptions plain;
  plain.output_format = vornet::OutputFormat::Plain;
  plain.exclude_selectors = {"div.x", "[[["};
  plain.max_depth = size % 40;
  plain.skip_images = size % 3 == 0;
  if (const auto r = vornet::convert(raw, plain); r && r->content)
    require(platform::utf8::is_valid(*r->content));

  vornet::HtmlOptions outline;
  outline.collect_structure = true;
  outline.wrap = size % 2 == 1;
  outline.wrap_width = 20;
  if (const auto r = vornet::convert(raw, outline); r) {
    if (r->document) check_structure(*r->document);
  }
  return 0;
}
