/*
 * Recognizes a document's format from its bytes alone. The leading signature sends compound files
 * to a search of their directory names and ZIP files to detect_package, which tries the mimetype
 * entry, the main part's relationship, usual part names, the ODF manifest and the EPUB container,
 * in that order. Once a signature, a readable mimetype entry or a main-part relationship is found,
 * its branch has the last word, even when that is nullopt. Input that cannot be opened gives
 * nullopt too, not an error.
 */
#include "dovrel/detect.h"

#include <algorithm>

#include "package/archive.h"
#include "package/paths.h"
#include "package/relationships.h"
#include "platform/ascii.h"
#include "platform/cfb/compound_file.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace dovrel {
namespace {

constexpr std::string_view kZipSignature("PK\x03\x04", 4);
constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
// The whole marker must lie inside this window, so at most 1019 bytes may come before the five of
// %PDF-.
constexpr std::size_t kPdfWindow = 1024;

std::optional<DocFormat> detect_compound_file(std::string_view data) {
  auto file = platform::cfb::CompoundFile::open(data);
  if (!file) return std::nullopt;
  // The outer loop runs over the entries, so the earliest entry with a listed name decides, not
  // the order of this table. A Word file with an embedded workbook is Doc because its own
  // WordDocument stream sits nearer the root.
  static constexpr std::pair<std::string_view, DocFormat> kStreams[] = {
      {"Book", DocFormat::Spreadsheet},
      {"Workbook", DocFormat::Spreadsheet},
      {"WordDocument", DocFormat::Doc},
      {"PowerPoint Document", DocFormat::Ppt},
  };
  // Breadth-first, so the root's own entries win over embedded storages'.
  for (const platform::cfb::Entry& entry : file->entries().subspan(1))
    for (const auto& [name, format] : kStreams)
      if (platform::ascii::iequal(entry.name, name)) return format;
  return std::nullopt;
}

// The content type [Content_Types].xml gives the main part: its Override,
// else the Default for its extension. Empty when there is neither.
std::string main_part_content_type(const XmlElement& types, std::string_view main_path) {
  // Part names in the content types start with a slash, package paths do not: word/document.xml is
  // looked up as /word/document.xml.
  const std::string part_name = "/" + std::string(main_path);
  for (const XmlElement& o : types.descendants_named(kContentTypesNs, "Override")) {
    const auto name = o.attr_unqualified("PartName");
    if (!name || !platform::ascii::iequal(*name, part_name)) continue;
    if (const auto type = o.attr_unqualified("ContentType")) return std::string(*type);
    // An Override without a ContentType ends this search, and the Default for the extension is
    // tried instead.
    break;
  }
  const std::size_t dot = main_path.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view extension = main_path.substr(dot + 1);
  for (const XmlElement& d : types.descendants_named(kContentTypesNs, "Default")) {
    const auto ext = d.attr_unqualified("Extension");
    if (!ext || !platform::ascii::iequal(*ext, extension)) continue;
    return std::string(d.attr_unqualified("ContentType").value_or(""));
  }
  return {};
}

// Matches by substring so that documents and templates of one family share a test. The ms-excel
// case takes in macro-enabled and binary workbooks, whose types lack spreadsheetml.
std::optional<DocFormat> format_from_content_type(std::string_view content_type) {
  const std::string lowered = platform::ascii::lowered(content_type);
  if (lowered.find("wordprocessingml") != std::string::npos) return DocFormat::Docx;
  if (lowered.find("presentationml") != std::string::npos) return DocFormat::Pptx;
  if (lowered.find("spreadsheetml") != std::string::npos) return DocFormat::Spreadsheet;
  if (lowered.find("ms-excel") != std::string::npos) return DocFormat::Spreadsheet;
  return std::nullopt;
}

// The verdict for an OOXML package whose main part is `main_path`: its
// content type, else its root namespace, else its folder.
std::optional<DocFormat> detect_office_main_part(Package& package, std::string_view main_path) {
  // Two tests because a read can fail, or succeed and hold nothing; both lead on to the next kind
  // of evidence.
  if (auto types = package.read_xml_part("[Content_Types].xml"); types && *types) {
    if (auto f = format_from_content_type(main_part_content_type(**types, main_path))) return f;
  }
  if (auto main = package.read_xml_part(main_path); main && *main) {
    for (const XmlNode& node : (*main)->children) {
      if (const XmlElement* root = node.element()) {
        if (auto f = format_from_root_namespace(root->ns.uri())) return f;
        break;
      }
    }
  }
  if (main_path.starts_with("word/")) return DocFormat::Docx;
  if (main_path.starts_with("ppt/")) return DocFormat::Pptx;
  if (main_path.starts_with("xl/")) return DocFormat::Spreadsheet;
  return std::nullopt;
}

std::optional<DocFormat> detect_package(std::string_view data) {
  auto opened = Package::open(data);
  if (!opened) return std::nullopt;
  Package& package = *opened;

  // An ODF or EPUB mimetype entry decides alone.
  if (auto mimetype = package.read_entry("mimetype"); mimetype && *mimetype) {
    const std::string_view text = (*mimetype)->view();
    // A ZIP whose mimetype is not UTF-8 or names an unlisted type stays unrecognized, even if it
    // holds word/document.xml.
    if (!platform::utf8::is_valid(text)) return std::nullopt;
    return format_from_media_type(platform::unicode::trim_white_space(text));
  }

  if (auto rels = read_relationships(package, "_rels/.rels")) {
    if (const auto main = office_document_path(*rels)) return detect_office_main_part(package, *main);
  }

  // Reached only when the relationships cannot be read or name no main part.
  static constexpr std::pair<std::string_view, DocFormat> kMainParts[] = {
      {"word/document.xml", DocFormat::Docx},
      {"ppt/presentation.xml", DocFormat::Pptx},
      {"xl/workbook.xml", DocFormat::Spreadsheet},
      {"xl/workbook.bin", DocFormat::Spreadsheet},
  };
  for (const auto& [name, format] : kMainParts)
    if (package.has_entry(name)) return format;

  if (auto manifest = package.read_xml_part("META-INF/manifest.xml"); manifest && *manifest) {
    for (const XmlElement& entry : (*manifest)->descendants_named(kManifestNs, "file-entry")) {
      // The entry for "/" stands for the package as a whole, so its media type is the document's.
      // An entry without full-path compares unequal and is skipped.
      if (entry.attr(kManifestNs, "full-path") != "/") continue;
      if (const auto media_type = entry.attr(kManifestNs, "media-type")) {
        return format_from_media_type(platform::unicode::trim_white_space(*media_type));
      }
      break;
    }
  }

  // Comes last, so a media type in an ODF manifest is heard first.
  if (package.has_entry("META-INF/container.xml")) return DocFormat::Epub;
  return std::nullopt;
}

}  // namespace

std::optional<DocFormat> format_from_media_type(std::string_view media_type) {
  // Dropping the nine-character suffix lets a template count as its document type:
  // application/vnd.oasis.opendocument.text-template gives Odt. The comparisons below are exact
  // and case-sensitive, which is why callers trim white space first.
  if (media_type.size() >= 9 && media_type.ends_with("-template")) media_type.remove_suffix(9);
  if (media_type == "application/epub+zip") return DocFormat::Epub;
  if (media_type == "application/vnd.oasis.opendocument.text") return DocFormat::Odt;
  if (media_type == "application/vnd.oasis.opendocument.spreadsheet") return DocFormat::Ods;
  if (media_type == "application/vnd.oasis.opendocument.presentation") return DocFormat::Odp;
  return std::nullopt;
}

std::optional<DocFormat> format_from_root_namespace(std::string_view ns) {
  if (ns == "http://schemas.openxmlformats.org/wordprocessingml/2006/main") return DocFormat::Docx;
  if (ns == "http://schemas.openxmlformats.org/presentationml/2006/main") return DocFormat::Pptx;
  if (ns == "http://schemas.openxmlformats.org/spreadsheetml/2006/main") return DocFormat::Spreadsheet;
  return std::nullopt;
}

std::optional<DocFormat> detect(std::string_view data) {
  if (data.size() >= 5 && data.starts_with("{\\rtf")) return DocFormat::Rtf;
  if (data.size() >= 8 && platform::cfb::has_signature(data)) return detect_compound_file(data);
  if (data.starts_with(kZipSignature)) return detect_package(data);
  if (data.size() < 5) return std::nullopt;
  const std::size_t window = std::min(data.size(), kPdfWindow);
  if (data.substr(0, window).find("%PDF-") != std::string_view::npos) return DocFormat::Pdf;
  return std::nullopt;
}

}  // namespace dovrel
