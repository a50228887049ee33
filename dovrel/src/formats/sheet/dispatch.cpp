/*
 * Looks at the bytes of a workbook to decide which of three readers runs, and returns the result
 * as a model or as Markdown. Both public functions create a SheetOutput of the kind they need, let
 * read_workbook fill it and take the matching result on success. A compound file is tested for
 * first; otherwise the data is opened as a package, and the content of its main part, not the
 * name, picks the reader.
 */
#include "formats/sheet/dispatch.h"

#include <optional>
#include <string>

#include "formats/sheet/xls.h"
#include "formats/sheet/xlsb.h"
#include "formats/sheet/xlsx.h"
#include "package/archive.h"
#include "package/ole.h"
#include "package/paths.h"
#include "package/relationships.h"
#include "platform/cfb/compound_file.h"

namespace dovrel {
namespace {

DocError not_a_workbook() { return DocError::malformed("not a readable workbook container"); }

// Which reader the main part's first significant byte asks for.
enum class MainPart { Xml, Binary, Empty };

// A newline followed by '<' gives Xml. 0xFE and 0xFF can open a UTF-16 byte order mark, so they
// count as XML too. A part holding nothing but white space is Binary, not Empty.
MainPart classify_main_part(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.empty()) return MainPart::Empty;
  for (unsigned char c : bytes) {
    if (c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20) continue;
    return c == '<' || c == 0xFE || c == 0xFF ? MainPart::Xml : MainPart::Binary;
  }
  return MainPart::Binary;
}

// Reads the workbook into `output`, through the reader its container asks for.
DocResult<void> read_workbook(std::string_view data, sheet::SheetOutput& output) {
  if (data.size() >= 8 && platform::cfb::has_signature(data)) {
    // Encryption is the one error reported from here; with any other, read_xls still gets to judge
    // the data.
    if (auto error = ole_container_error(data); error && error->kind() == DocError::Kind::Encrypted)
      return std::unexpected(std::move(*error));
    return sheet::read_xls(data, output);
  }
  auto package = Package::open(data);
  if (!package) {
    if (package.error().kind() == DocError::Kind::Malformed) return std::unexpected(not_a_workbook());
    return std::unexpected(std::move(package.error()));
  }
  auto relationships = read_relationships(*package, "_rels/.rels");
  if (!relationships) return std::unexpected(std::move(relationships.error()));
  std::optional<std::string> main_path = office_document_path(*relationships);
  if (!main_path) {
    // Tried when the relationships name no main part. The XML name wins if both entries exist.
    for (const char* fallback : {"xl/workbook.xml", "xl/workbook.bin"}) {
      if (package->has_entry(fallback)) {
        main_path = fallback;
        break;
      }
    }
  }
  if (!main_path) return std::unexpected(not_a_workbook());
  auto main_part = package->read_entry_capped(*main_path);
  if (!main_part) return std::unexpected(std::move(main_part.error()));
  // The read succeeded but gave no content for this path.
  if (!*main_part) return std::unexpected(not_a_workbook());
  switch (classify_main_part((*main_part)->view())) {
    case MainPart::Empty:
      return std::unexpected(not_a_workbook());
    case MainPart::Xml:
      return sheet::read_xlsx(*package, *main_path, output);
    case MainPart::Binary:
      break;
  }
  return sheet::read_xlsb(*package, *main_path, output);
}

}  // namespace

DocResult<DocumentModel> read_spreadsheet(std::string_view data) {
  sheet::SheetOutput output(sheet::SheetOutput::Kind::Model);
  if (auto read = read_workbook(data, output); !read) return std::unexpected(std::move(read.error()));
  return std::move(output).take_model();
}

DocResult<std::string> spreadsheet_to_markdown(std::string_view data) {
  sheet::SheetOutput output(sheet::SheetOutput::Kind::Markdown);
  if (auto read = read_workbook(data, output); !read) return std::unexpected(std::move(read.error()));
  return std::move(output).take_markdown();
}

}  // namespace dovrel
