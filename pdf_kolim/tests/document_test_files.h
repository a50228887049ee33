/*
 * Builds whole PDF files in memory and returns their bytes as strings. Each function adds its
 * numbered objects to a PdfFixtureBuilder, writes the cross-reference data, then passes the
 * position it got back to startxref before taking the result. Object numbers are written by hand
 * in the references, the /Size values and the encryption keys, so changing one means changing all
 * of them.
 */
#pragma once
// Small generated documents shared by the resolution, page-tree and
// encryption tests.
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "crypto_test_util.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/security.h"

namespace pdf_kolim::testing {

// Three pages under one /Pages node that gives /MediaBox [0 0 612 792] and
// /Rotate 0; page 1 has its own /Rotate 90. `count` is the root's /Count.
inline std::string three_page_classic(std::string_view count = "3") {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // `count` goes in as raw text without a check, so a caller can also ask for a /Count that is
  // wrong or not a number.
  b.object(2, fmt::format("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count {} /MediaBox [0 0 612 792] /Rotate 0 >>",
                          count));
  b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
  b.object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  b.stream_object(6, "", "BT ET");
  // /Size is one more than the highest object number, 6, because object 0 heads the free list.
  auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 7 /Root 1 0 R");
  b.startxref(xref);
  return b.take();
}

// The same pages inside an object stream, found through a compressed
// cross-reference stream.
inline std::string three_page_object_streams() {
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The catalog stays an ordinary object, while the page tree sits inside object 7.
  b.object_stream(7,
                  {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>"},
                   {3, "<< /Type /Page /Parent 2 0 R >>"},
                   {4, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"},
                   {5, "<< /Type /Page /Parent 2 0 R >>"}},
                  true);
  XrefStreamOptions options;
  options.flate = true;
  options.png_up = true;
  // A classic table cannot point into an object stream, so this file needs a cross-reference
  // stream, which is itself object 8; hence /Size 9.
  auto at = b.xref_stream(8, b.pending_rows_with_free_head(), "/Size 9 /Root 1 0 R", options);
  b.startxref(at);
  return b.take();
}

inline std::string hex_of(std::span<const std::uint8_t> bytes) { return pdf_kolim::test::hex(bytes); }

// A standard-security file whose catalog carries /Lang "Hello" encrypted
// with the file key: revision 2 (RC4 40-bit) or 3 (RC4 128-bit).
inline std::string encrypted_with_lang(int revision, std::string_view user, std::string_view owner,
                                      bool with_id = true) {
  // These bytes go into the key, so the trailer must carry the same ones in /ID or a reader would
  // derive another key.
  const std::string id = with_id ? "0123456789abcdef" : "";
  // A revision other than 2 takes the 128-bit form.
  const Algorithm algorithm = revision == 2 ? Algorithm::Rc4_40 : Algorithm::Rc4_128;
  auto enc = build_encryption_for_save(user, owner, -4, true, algorithm, byte_view(id));
  // Throwing stops the calling test at the cause, before a half-built file can fail somewhere less
  // clear.
  if (!enc) throw std::runtime_error(enc.error().display());
  const EncryptDict& d = enc->dictionary;
  // Needs the /O and /P values made above, as both feed the file key. `d` refers into `enc`, which
  // must stay alive until the dictionary is written.
  auto writer = derive_write_handler(user, d.o, d.p, byte_view(id), algorithm, true);
  if (!writer) throw std::runtime_error(writer.error().display());
  // Keys differ by object number: /Lang sits in the catalog, object 1, and the page content is
  // object 5. Renumber either object and its key must follow, or decryption gives garbage.
  SecretBytes key = compute_object_key(*writer, 1, 0);
  auto lang = encrypt_with_key(algorithm, key.span(), byte_view("Hello"));
  if (!lang) throw std::runtime_error(lang.error().display());

  SecretBytes content_key = compute_object_key(*writer, 5, 0);
  auto content = encrypt_with_key(algorithm, content_key.span(), byte_view("BT ET"));
  if (!content) throw std::runtime_error(content.error().display());

  PdfFixtureBuilder b;
  b.object(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /Lang <{}> >>", hex_of(*lang)));
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
  // /O and /U are written as they are, since the strings of the encryption dictionary are not
  // themselves encrypted.
  b.object(4, fmt::format("<< /Filter /Standard /V {} /R {} /Length {} /O <{}> /U <{}> /P {} >>", d.v, d.r,
                          revision == 2 ? 40 : 128, hex_of(d.o), hex_of(d.u), d.p));
  // Built from a pair of iterators, so zero bytes in the encrypted data are kept.
  b.stream_object(5, "", std::string(content->begin(), content->end()));
  auto xref = b.classic_xref(b.pending_rows_with_free_head(),
                             with_id ? fmt::format("/Size 6 /Root 1 0 R /Encrypt 4 0 R /ID [<{0}> <{0}>]",
                                                   hex_of(byte_view(id)))
                                     : std::string("/Size 6 /Root 1 0 R /Encrypt 4 0 R"));
  b.startxref(xref);
  return b.take();
}

}  // namespace pdf_kolim::testing
