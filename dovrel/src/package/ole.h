#pragma once
// What to report when an OOXML reader is handed a compound file instead of
// a ZIP package: an encrypted package (which Office stores as a compound
// file) or a legacy binary document.
#include <optional>
#include <string_view>

#include "dovrel/error.h"
#include "package/archive.h"

namespace dovrel {

// None unless the bytes carry the compound-file signature; then Encrypted
// when the file holds "EncryptionInfo" or "EncryptedPackage", otherwise
// Malformed naming the legacy-format mix-up.
std::optional<DocError> ole_container_error(std::string_view bytes);
// Opens an OOXML package; a compound file gets the report above instead of
// the ZIP reader's error.
DocResult<Package> open_ooxml_package(std::string_view bytes);

}  // namespace dovrel
