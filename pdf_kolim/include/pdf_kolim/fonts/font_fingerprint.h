#pragma once
// 64-bit fingerprints of font dictionaries: two font objects share one
// loaded record when their fingerprints agree. The digest covers the
// entries that decide codes, glyphs, Unicode and widths, and the stored
// bytes of the embedded programs and of the ToUnicode and CIDToGIDMap
// streams. SipHash-1-3 with a zero key (stream bytes enter as their
// XXH3-64 digest).
#include <cstdint>

#include "pdf_kolim/object.h"
#include "platform/siphash.h"

namespace pdf_kolim {

class PdfDocument;

// A kind byte and the value; references are not followed, stream data
// is left out.
void hash_object_value(const Object& value, platform::SipHasher13& hasher);
// The stored (undecoded) data of a stream or of a Reference to one:
// its length twice (8 bytes each) and the XXH3-64 of the bytes; anything
// else adds nothing.
void hash_stream_data(PdfDocument& doc, const Object& value, platform::SipHasher13& hasher);
// For each of /FontFile, /FontFile2, /FontFile3 present: `tag`, 0, 1 or 2,
// and the stream data. A descriptor that is no non-empty dictionary adds nothing.
void hash_font_files(PdfDocument& doc, const Object& descriptor, std::uint8_t tag, platform::SipHasher13& hasher);

// The first stage of the fingerprint: the entries of the font dictionary
// itself, nothing loaded. Equal fingerprints have equal dictionary hashes,
// so fonts whose dictionary hashes differ need no full fingerprint to tell
// them apart.
std::uint64_t font_dictionary_hash(const Object& font);
// The same for the font object `ref` of `doc`, kept for the document: its
// fingerprint (PdfDocument::cached_font_fingerprint) starts from it instead
// of hashing the dictionary again.
std::uint64_t cached_font_dictionary_hash(PdfDocument& doc, ObjectRef ref, const Object& font);

// Never fails; references that do not load are left out.
std::uint64_t font_fingerprint(PdfDocument& doc, const Object& font);
// Loads what font_fingerprint loads, in the same order, hashing nothing:
// a font that needs no fingerprint still meets the document's objects (and
// their warnings) as it did when every font took one.
void load_fingerprint_objects(PdfDocument& doc, const Object& font);

}  // namespace pdf_kolim
