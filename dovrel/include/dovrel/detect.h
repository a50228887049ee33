#pragma once
// Format detection by content alone: RTF, the compound files of Word,
// Excel and PowerPoint 97, the ZIP packages (OOXML, ODF, EPUB) and PDF.
#include <optional>
#include <string_view>

#include "dovrel/format.h"

namespace dovrel {

// The format of the whole document `data`, or none. Packages are opened
// and their metadata parsed under the package limits; every error on the
// way only ends the test it hit, so detection itself never fails.
std::optional<DocFormat> detect(std::string_view data);

// An ODF or EPUB media type ("-template" variants included).
std::optional<DocFormat> format_from_media_type(std::string_view media_type);
// The namespace of an OOXML main part's root element.
std::optional<DocFormat> format_from_root_namespace(std::string_view ns);

}  // namespace dovrel
