/*
 * Assembles the bytes of a small PowerPoint 97 document from the inside out: integers into
 * records, records into containers, containers into one stream. Offsets are taken from the
 * stream's length as it grows, so a block must be appended before anything that points to it. A
 * reader goes the opposite way, from the current-user stream to the edit record, to the persist
 * directory, to the document and slides.
 */
#include "ppt/ppt_builder.h"

#include "builders/cfb_builder.h"

namespace dovrel::testing {

// Little-endian whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
std::string ppt_u32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
  return out;
}

// The header takes 8 bytes, and the stored length leaves them out: a 16-byte body gives a 24-byte
// record.
std::string ppt_record(std::uint16_t ver_inst, std::uint16_t type, std::string_view body) {
  return ppt_u32(ver_inst | (std::uint32_t{type} << 16)) + ppt_u32(static_cast<std::uint32_t>(body.size())) +
         std::string(body);
}

// The low four bits set to 0xF mark a record that holds other records; the instance sits above
// them, so instance 2 gives 0x2F.
std::string ppt_container(std::uint16_t type, std::string_view children, std::uint16_t instance) {
  return ppt_record(static_cast<std::uint16_t>(0xF | (instance << 4)), type, children);
}

std::string ppt_text(std::uint8_t text_type, std::u16string_view text) {
  std::string chars;
  for (char16_t c : text) {
    chars.push_back(static_cast<char>(c & 0xFF));
    chars.push_back(static_cast<char>(c >> 8));
  }
  return ppt_record(0, 3999, std::string(1, static_cast<char>(text_type)) + std::string(3, '\0')) +
         ppt_record(0, 4000, chars);
}

PptStreams build_ppt_streams(const std::vector<PptSlideText>& slides, std::size_t first_listed) {
  // Persist ids: 1 the document, then a slide and a notes page per slide.
  std::string records;
  std::vector<std::uint32_t> offsets;
  std::string slide_list, notes_list;
  std::vector<std::string> bodies;
  for (std::size_t n = 0; n < slides.size(); ++n) {
    const std::uint32_t slide_id = 256 + static_cast<std::uint32_t>(n);
    // Slide n takes id 2 + 2n and its notes the next odd id: 2 and 3, then 4 and 5. A slide
    // without notes leaves its odd id unused.
    const std::uint32_t slide_persist = 2 + 2 * static_cast<std::uint32_t>(n);
    for (std::size_t k = 0; k < (n == 0 ? first_listed : 1); ++k)
      slide_list += ppt_record(0, 1011, ppt_u32(slide_persist) + ppt_u32(0) + ppt_u32(0) + ppt_u32(slide_id));
    if (!slides[n].notes.empty())
      notes_list += ppt_record(0, 1011, ppt_u32(slide_persist + 1) + ppt_u32(0) + ppt_u32(0) + ppt_u32(slide_id));
  }
  // The document can be written first, at offset 0, because its lists name slides by persist id
  // and need no offsets yet.
  const std::string document = ppt_container(1000, ppt_container(4080, slide_list, 0) +
                                                       (notes_list.empty() ? "" : ppt_container(4080, notes_list, 2)));
  std::string stream = document;
  std::string directory_entries;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> persist{{1, 0}};
  for (std::size_t n = 0; n < slides.size(); ++n) {
    const std::uint32_t slide_persist = 2 + 2 * static_cast<std::uint32_t>(n);
    // The offset must be read before the append, while the stream's length is still the start of
    // the new container.
    persist.emplace_back(slide_persist, static_cast<std::uint32_t>(stream.size()));
    stream += ppt_container(1006, (slides[n].title.empty() ? "" : ppt_text(0, slides[n].title)) +
                                      (slides[n].body.empty() ? "" : ppt_text(1, slides[n].body)));
    if (!slides[n].notes.empty()) {
      persist.emplace_back(slide_persist + 1, static_cast<std::uint32_t>(stream.size()));
      stream += ppt_container(1008, ppt_record(0, 1009, ppt_u32(256 + static_cast<std::uint32_t>(n))) +
                                        ppt_text(2, slides[n].notes));
    }
  }
  // Each entry covers a run of one id: the count is in the top 12 bits and the id in the low 20,
  // so id 4 gives 0x00100004.
  for (const auto& [id, offset] : persist) directory_entries += ppt_u32((1u << 20) | id) + ppt_u32(offset);
  const std::uint32_t directory_at = static_cast<std::uint32_t>(stream.size());
  stream += ppt_record(0, 6002, directory_entries);
  const std::uint32_t edit_at = static_cast<std::uint32_t>(stream.size());
  stream += ppt_record(0, 4085, ppt_u32(0) + ppt_u32(0) + ppt_u32(0) + ppt_u32(directory_at) + ppt_u32(1) +
                                    ppt_u32(0) + ppt_u32(0));
  PptStreams out;
  out.document = std::move(stream);
  out.current_user = ppt_u32(0) + ppt_u32(0) + ppt_u32(0) + ppt_u32(0xE391C05Fu) + ppt_u32(edit_at);
  return out;
}

std::string build_ppt_file(const PptStreams& streams, bool with_current_user,
                           const std::vector<std::pair<std::string, std::string>>& extra) {
  CfbBuilder builder;
  builder.stream("PowerPoint Document", streams.document);
  if (with_current_user) builder.stream("Current User", streams.current_user);
  for (const auto& [name, bytes] : extra) builder.stream(name, bytes);
  return builder.build().bytes;
}

}  // namespace dovrel::testing
