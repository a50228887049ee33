/*
 * Tries the bytes as a ZIP package first and looks for a compound file only after that fails, so a
 * package that opens never pays for the check.
 */
#include "package/ole.h"

#include "platform/cfb/compound_file.h"

namespace dovrel {
std::optional<DocError> ole_container_error(std::string_view bytes) {
  if (!platform::cfb::has_signature(bytes)) return std::nullopt;
  // Bytes with the signature that do not open as a compound file skip the lookup and still end as
  // Malformed.
  if (auto file = platform::cfb::CompoundFile::open(bytes)) {
    for (std::string_view name : {"EncryptionInfo", "EncryptedPackage"}) {
      const platform::cfb::Entry* entry = file->find(name);
      if (entry && entry->kind == platform::cfb::EntryKind::Stream) return DocError::encrypted();
    }
  }
  return DocError::malformed("OLE compound document where an OOXML package was expected (legacy binary format?)");
}

DocResult<Package> open_ooxml_package(std::string_view bytes) {
  auto opened = Package::open(bytes);
  if (!opened) {
    if (auto ole = ole_container_error(bytes)) return std::unexpected(std::move(*ole));
  }
  return opened;
}

}  // namespace dovrel
