/*
 * Reads slides, notes and pictures out of a PowerPoint compound file. The Current User stream
 * leads to a chain of edits, whose persist directories map ids to stream offsets; through them the
 * slide lists of the document container are walked in order, masters first, then slides, then
 * notes. When that path gives no slide list, the main stream is walked from its start instead.
 * Both ways feed one PptCollector, whose sections are closed by flush_and_close and finally joined
 * by finish_ppt_document, which places notes behind the slide with the same id.
 */
#include "formats/ppt/entry.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "dovrel/limits.h"
#include "formats/ppt/collector.h"
#include "package/cfb.h"
#include "platform/log.h"
#include "shared/assets.h"
#include "shared/le_bytes.h"
#include "shared/officeart/blip.h"

namespace dovrel {
namespace ppt {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::ppt";
constexpr std::uint16_t kDocumentContainer = 1000, kSlide = 1006, kSlideAtom = 1007, kNotes = 1008, kNotesAtom = 1009,
                        kSlidePersistAtom = 1011, kMainMaster = 1016, kHandout = 4041, kSlideListWithText = 4080,
                        kUserEditAtom = 4085, kPersistDirectoryAtom = 6002, kCryptSession = 12052;
constexpr std::uint64_t kPictureCap = 0x8000000;
// The edit cap also ends a chain that runs in a circle, such as two edits naming each other.
constexpr std::size_t kMaxEdits = 100, kMaxPictureRecords = 100'000;

// `body` is a view into the stream, so the stream bytes must outlive the record. A low nibble of
// 0xF in `ver_inst` marks a container; the upper twelve bits are the instance.
struct Record {
  std::uint16_t ver_inst = 0, type = 0;
  std::string_view body;
  bool container() const { return (ver_inst & 0xF) == 0xF; }
};

// The complete record at `at` of `data`, if any.
std::optional<Record> record_at(std::string_view data, std::uint64_t at) {
  // The first test keeps the subtraction from wrapping below zero. With 20 bytes and `at` 8, 12
  // bytes remain, so the header fits and the body may hold at most 4.
  if (at > data.size() || data.size() - at < 8) return std::nullopt;
  const std::uint32_t length = *le_u32(data, at + 4);
  if (length > data.size() - at - 8) return std::nullopt;
  return Record{*le_u16(data, at), *le_u16(data, at + 2), data.substr(at + 8, length)};
}

// Calls `visit` for each complete child in order; stops at the first incomplete one.
template <typename Visit>
void for_each_child(std::string_view body, Visit&& visit) {
  std::uint64_t pos = 0;
  while (auto r = record_at(body, pos)) {
    // The position moves on before the visit, and a visitor ends the loop early by returning
    // false.
    pos += 8 + r->body.size();
    if (!visit(*r)) return;
  }
}

using PersistDirectory = std::unordered_map<std::uint32_t, std::uint32_t>;

// The list entry whose text is still being gathered; a `slide_id` of 0 means that it has none.
struct PersistRef {
  bool present = false;
  std::uint32_t persist_id = 0, slide_id = 0;
};

// The type check rejects an offset that leads to a complete record of another kind, so callers
// handle a wrong entry just like an absent one.
std::optional<Record> persisted(const PersistDirectory& directory, std::string_view stream, std::uint32_t id,
                                std::uint16_t type) {
  const auto hit = directory.find(id);
  if (hit == directory.end()) return std::nullopt;
  auto r = record_at(stream, hit->second);
  if (!r || r->type != type) return std::nullopt;
  return r;
}

// Looks at direct children only and returns the first match.
std::optional<Record> first_child(std::string_view body, std::uint16_t type) {
  std::optional<Record> found;
  for_each_child(body, [&](const Record& r) {
    if (r.type != type) return true;
    found = r;
    return false;
  });
  return found;
}

class Reader {
 public:
  Reader(PptCollector& c, std::string_view stream) : c_(c), stream_(stream) {}

  // The order is fixed: open text may add pending items, and pending items must reach `current`
  // before it is moved away. A section without blocks is dropped along with its id. The notes mark
  // is taken from `in_notes` at this moment, so callers change that flag only after closing what
  // came before.
  void flush_and_close(bool has_id, std::uint32_t id) {
    ppt_text_runs(c_);
    flush_pending_list_items(c_.current, c_.pending);
    if (c_.current.empty()) return;
    c_.sections.push_back(SlideSection{std::move(c_.current), has_id, id, c_.in_notes});
    c_.current.clear();
  }

  // The count lives in the collector and so runs across all walks of a document, not per slide. It
  // starts again at zero when read_ppt replaces the collector for raw order.
  DocResult<void> count_record() {
    if (++c_.record_count > limits::kMaxRecords.value)
      return std::unexpected(DocError::resource_limit(
          limits::kMaxRecords, fmt::format("record stream exceeds {} records", limits::kMaxRecords.value)));
    return {};
  }

  DocResult<void> depth_exceeded() {
    return std::unexpected(DocError::resource_limit(
        limits::kMaxRecordDepth, fmt::format("record nesting exceeds {}", limits::kMaxRecordDepth.value)));
  }

  // Depth-first over `data` with an explicit frame stack. `outer` frames are
  // held by enclosing raw-order notes walks and count against the limit.
  DocResult<void> walk_records(std::string_view data, std::size_t outer = 0) {
    std::vector<std::pair<std::string_view, std::uint64_t>> stack{{data, 0}};
    while (!stack.empty()) {
      // These are references into the stack, which a push can invalidate. The position is
      // therefore moved past the record before its body is pushed, and the parent later resumes
      // behind that child.
      auto& [body, pos] = stack.back();
      const auto r = record_at(body, pos);
      // The end of a body and a truncated record look alike here: both close this level, and the
      // walk goes on in the parent.
      if (!r) {
        stack.pop_back();
        continue;
      }
      pos += 8 + r->body.size();
      if (auto counted = count_record(); !counted) return counted;
      if (!r->container()) {
        handle_text_atom(c_, r->type, r->body);
        continue;
      }
      if (r->type == kNotes) {
        // Outside raw order, notes pages are reached through their own slide list, so reading them
        // here would give their text twice.
        if (!c_.raw_order) continue;
        // In raw order a notes page whose atom starts with a negative number, for example
        // 0x80000001 read as signed, is left out.
        if (const auto atom = first_child(r->body, kNotesAtom))
          if (atom->body.size() >= 4 && static_cast<std::int32_t>(*le_u32(atom->body, 0)) < 0) continue;
        // A nested walk holds the frames below it: notes inside notes
        // cannot nest past the same limit.
        if (outer + stack.size() >= limits::kMaxRecordDepth.value) return depth_exceeded();
        // Slide text gathered so far is closed first, or it would be counted as notes. Raw-order
        // sections carry no id, so their notes are not matched to slides and follow after all
        // slide text.
        flush_and_close(false, 0);
        c_.in_notes = true;
        if (auto walked = walk_records(r->body, outer + stack.size()); !walked) return walked;
        flush_and_close(false, 0);
        c_.in_notes = false;
        continue;
      }
      // A slide list of instance 0 has a `ver_inst` of 15 at most, while instance 1 starts at 16.
      // Only instance 0 is entered, which keeps the master and notes lists out of the slide text.
      if (r->type == kMainMaster || r->type == kHandout || (r->type == kSlideListWithText && r->ver_inst > 15))
        continue;
      if (r->type == kCryptSession) {
        c_.crypt_session = true;
        continue;
      }
      if (outer + stack.size() >= limits::kMaxRecordDepth.value) return depth_exceeded();
      stack.emplace_back(r->body, 0);
    }
    return {};
  }

  // Adds the text of the container to what the list itself already supplied, and returns whether
  // the section has an id and which. For a slide that is the id from the list; for notes it is the
  // first field of the notes atom, later compared with the slide ids.
  DocResult<std::pair<bool, std::uint32_t>> walk_persist_container(const PersistRef& ref,
                                                                  const PersistDirectory& directory,
                                                                  std::uint16_t expected, bool notes) {
    if (!ref.present) return std::pair{false, 0u};
    const auto container = directory.empty() ? std::nullopt : persisted(directory, stream_, ref.persist_id, expected);
    // Without a container the text from the list still stands. A slide keeps its id so that notes
    // can find it, whereas notes have lost the atom that would name their slide.
    if (!container) return std::pair{ref.slide_id != 0 && !notes, ref.slide_id};
    std::uint32_t id = ref.slide_id;
    bool has_id = id != 0;
    if (notes) {
      const auto atom = first_child(container->body, kNotesAtom);
      if (atom && atom->body.size() >= 4) {
        id = *le_u32(atom->body, 0);
        has_id = id != 0;
      } else {
        has_id = false;
      }
    }
    if (auto walked = walk_records(container->body); !walked) return std::unexpected(std::move(walked.error()));
    return std::pair{has_id, id};
  }

  // Must run before the text of the slide is closed, because ppt_text_runs reads the current
  // master at that point. Index 0 is set first and remains the fallback when the slide, its atom
  // or a matching master id is not found.
  void select_master(const PersistDirectory& directory, std::uint32_t persist_id) {
    c_.current_master = 0;
    const auto slide = persisted(directory, stream_, persist_id, kSlide);
    if (!slide || c_.masters.empty()) return;
    const auto atom = first_child(slide->body, kSlideAtom);
    if (!atom || atom->body.size() < 16) return;
    const std::uint32_t master_id = *le_u32(atom->body, 12);
    for (std::size_t i = 0; i < c_.masters.size(); ++i)
      if (c_.masters[i].first == master_id) {
        c_.current_master = i;
        return;
      }
  }

  // Works one entry behind: an entry is finished when the next one appears or the list ends. For
  // entry A, text a, entry B, text b, meeting B walks the container of A and closes A with text a;
  // the end of the list does the same for B.
  DocResult<void> walk_slide_list(std::string_view list, const PersistDirectory& directory, std::uint16_t expected,
                                  bool notes) {
    PersistRef ref;
    // A persist id named again within the list adds nothing: one large
    // slide must not convert over and over.
    std::unordered_set<std::uint32_t> seen, warned;
    std::uint64_t pos = 0;
    while (const auto r = record_at(list, pos)) {
      pos += 8 + r->body.size();
      if (r->type == kSlidePersistAtom) {
        auto pair = walk_persist_container(ref, directory, expected, notes);
        if (!pair) return std::unexpected(std::move(pair.error()));
        flush_and_close(pair->first, pair->second);
        // Set after the flush, so the section just closed keeps the mark under which it was read.
        c_.in_notes = notes;
        if (r->body.size() < 4) {
          ref = PersistRef{};
          if (!notes) c_.current_master = 0;
          continue;
        }
        // An entry body under 16 bytes has no slide id field and is read as having id 0.
        ref = PersistRef{true, *le_u32(r->body, 0), r->body.size() >= 16 ? *le_u32(r->body, 12) : 0u};
        if (!seen.insert(ref.persist_id).second) {
          if (warned.insert(ref.persist_id).second) LOG_WARN(kTarget, "skipping repeated slide {}", ref.persist_id);
          // Clearing the entry keeps its container from being walked again. Text that follows it
          // in the list is still collected, but closes without an id.
          ref = PersistRef{false, 0, 0};
          continue;
        }
        if (!notes) select_master(directory, ref.persist_id);
        continue;
      }
      if (auto counted = count_record(); !counted) return counted;
      if (!r->container()) {
        handle_text_atom(c_, r->type, r->body);
        continue;
      }
      if (r->type == kNotes || r->type == kMainMaster || r->type == kHandout ||
          (r->type == kSlideListWithText && r->ver_inst > 15))
        continue;
      if (r->type == kCryptSession) {
        c_.crypt_session = true;
        continue;
      }
      if (auto walked = walk_records(r->body); !walked) return walked;
    }
    // No further entry follows to finish the last slide, so it is done here.
    auto pair = walk_persist_container(ref, directory, expected, notes);
    if (!pair) return std::unexpected(std::move(pair.error()));
    flush_and_close(pair->first, pair->second);
    return {};
  }

 private:
  PptCollector& c_;
  std::string_view stream_;
};

// Compares type and instance in one word and ignores the version nibble. Type 4080 is 0x0FF0, so
// instance 2 matches 0x0FF00020 to 0x0FF0002F. read_ppt asks for 0 for slides, 1 for masters and 2
// for notes.
std::optional<std::string_view> find_slide_list(std::string_view document, std::uint32_t instance) {
  std::optional<std::string_view> found;
  for_each_child(document, [&](const Record& r) {
    const std::uint32_t word = r.ver_inst | (std::uint32_t{r.type} << 16);
    const std::uint32_t low = 0x0FF00000u + instance * 0x10;
    if (word < low || word > low + 0xF) return true;
    found = r.body;
    return false;
  });
  return found;
}

// The persist directory and document persist id; none sends to raw order.
std::optional<std::pair<PersistDirectory, std::optional<std::uint32_t>>> read_persist_directory(
    std::string_view stream, std::string_view current_user) {
  if (current_user.size() < 20) return std::nullopt;
  PersistDirectory directory;
  std::optional<std::uint32_t> doc_ref;
  std::uint32_t offset = *le_u32(current_user, 16);
  for (std::size_t edits = 0; edits < kMaxEdits && offset != 0; ++edits) {
    const auto edit = record_at(stream, offset);
    if (!edit || edit->type != kUserEditAtom || edit->body.size() < 16) return std::nullopt;
    // The first edit in the chain that is long enough names the document; later ones do not
    // replace it.
    if (!doc_ref && edit->body.size() >= 20) doc_ref = *le_u32(edit->body, 16);
    if (const auto dir = record_at(stream, *le_u32(edit->body, 12));
        dir && dir->type == kPersistDirectoryAtom && dir->body.size() >= 4) {
      std::uint64_t pos = 0;
      while (dir->body.size() - pos >= 4) {
        const std::uint32_t head = *le_u32(dir->body, pos);
        pos += 4;
        // The upper 12 bits are a count, the lower 20 the first id: 0x00300005 is followed by
        // three offsets, for ids 5, 6 and 7.
        const std::uint32_t count = head >> 20, start = head & 0xFFFFF;
        for (std::uint32_t k = 0; k < count; ++k, pos += 4) {
          const auto at = le_u32(dir->body, pos);
          // A count that runs past the record makes the whole directory unusable rather than
          // partly filled, and read_ppt goes to raw order.
          if (!at) return std::nullopt;
          // emplace does not overwrite, so for an id named by several edits the offset met first
          // wins over those further down the chain.
          directory.emplace(start + k, *at);
        }
      }
    }
    const std::uint32_t next = *le_u32(edit->body, 8);
    if (next == offset) break;
    offset = next;
  }
  return std::pair{std::move(directory), doc_ref};
}

std::vector<Block> finish_ppt_document(PptCollector& c) {
  // Closes leftover text before pointers into `sections` are taken below, since adding a section
  // could move the others. Only the collector is used here, so the stream can be empty.
  Reader(c, {}).flush_and_close(false, 0);
  std::vector<Block> out;
  std::vector<SlideSection*> notes;
  for (auto& s : c.sections)
    if (s.is_notes) notes.push_back(&s);
  std::vector<bool> used(notes.size());
  for (auto& s : c.sections) {
    if (s.is_notes) continue;
    std::move(s.blocks.begin(), s.blocks.end(), std::back_inserter(out));
    if (!s.has_id) continue;
    // A slide takes all unused notes with its id. `used` keeps notes from being written a second
    // time, with blocks already moved out, when two slides share an id.
    for (std::size_t k = 0; k < notes.size(); ++k)
      if (!used[k] && notes[k]->has_id && notes[k]->id == s.id) {
        out.emplace_back(Quote{std::move(notes[k]->blocks)});
        used[k] = true;
      }
  }
  // Notes that matched no slide are kept, at the end of the document.
  for (std::size_t k = 0; k < notes.size(); ++k)
    if (!used[k]) out.emplace_back(Quote{std::move(notes[k]->blocks)});
  return out;
}

DocResult<void> read_pictures(const platform::cfb::CompoundFile& file, AssetStore& assets) {
  auto pictures = read_cfb_stream(file, "Pictures");
  // A presentation without this stream simply has no pictures; that is not an error.
  if (!pictures) return {};
  const std::string_view data = *pictures;
  std::uint64_t pos = 0;
  // The number counts skipped records too, so an asset name reflects the place in the stream: if
  // the second record is unsupported, the third is still pictures/3.
  for (std::size_t number = 1; number <= kMaxPictureRecords; ++number) {
    const auto r = record_at(data, pos);
    if (!r) break;
    pos += 8 + r->body.size();
    std::optional<officeart::DecodedBlip> blip;
    if (r->type == officeart::kFbse) {
      if (r->body.size() >= 34) {
        // The picture record sits behind 36 fixed bytes and a gap given by the byte at 33. With 10
        // there, it starts at 46; an offset past the end finds no record and the entry is skipped.
        const std::uint64_t at = 36 + static_cast<unsigned char>(r->body[33]);
        if (const auto inner = record_at(r->body, at))
          blip = officeart::decode_blip(inner->ver_inst, inner->type, inner->body, kPictureCap);
      }
    } else {
      blip = officeart::decode_blip(r->ver_inst, r->type, r->body, kPictureCap);
    }
    if (!blip) {
      LOG_DEBUG(kTarget, "skipping unsupported Pictures record 0x{:04X}", r->type);
      continue;
    }
    auto added = assets.add(std::string(blip->mime_type), fmt::format("pictures/{}.{}", number, blip->extension),
                            blip->bytes);
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return {};
}

}  // namespace
}  // namespace ppt

// Fails when the compound file or its main stream cannot be read, when encryption is signalled, or
// when a limit is hit. An unusable persist directory is no failure but leads to raw order.
DocResult<DocumentModel> read_ppt(std::string_view data) {
  using namespace ppt;
  auto file = platform::cfb::CompoundFile::open(data);
  if (!file) return std::unexpected(DocError::malformed("not an OLE2 compound file: " + file.error().text));
  auto stream_bytes = read_cfb_stream(*file, "PowerPoint Document");
  if (!stream_bytes) return std::unexpected(std::move(stream_bytes.error()));
  const std::string_view stream = *stream_bytes;
  std::string current_user;
  if (auto cu = read_cfb_stream(*file, "Current User")) current_user = std::move(*cu);
  // A missing or shorter Current User stream passes this test, and with fewer than 20 bytes it
  // also leaves no persist directory.
  if (current_user.size() >= 16 && *le_u32(current_user, 12) == 0xF3D1C4DFu) return std::unexpected(DocError::encrypted());

  PptCollector collector;
  Reader reader(collector, stream);
  bool done = false;
  if (auto persist = read_persist_directory(stream, current_user)) {
    const auto& [directory, doc_ref] = *persist;
    const auto document =
        doc_ref && !directory.empty() ? persisted(directory, stream, *doc_ref, kDocumentContainer) : std::nullopt;
    const auto slides = document ? find_slide_list(document->body, 0) : std::nullopt;
    if (slides) {
      // Masters are loaded before any slide is walked, since select_master searches them and
      // ppt_text_runs takes default styles from them.
      if (const auto masters = find_slide_list(document->body, 1))
        for_each_child(*masters, [&](const Record& r) {
          if (r.type == kSlidePersistAtom && r.body.size() >= 16)
            if (const auto master = persisted(directory, stream, *le_u32(r.body, 0), kMainMaster))
              collector.masters.emplace_back(*le_u32(r.body, 12), read_main_master(master->body));
          return true;
        });
      if (collector.masters.empty()) {
        std::vector<std::uint32_t> offsets;
        for (const auto& [id, offset] : directory) offsets.push_back(offset);
        // The directory has no fixed order. Sorting by offset makes the result repeatable, which
        // matters because the first master found serves as the default.
        std::sort(offsets.begin(), offsets.end());
        for (std::uint32_t offset : offsets)
          if (const auto r = record_at(stream, offset); r && r->type == kMainMaster)
            collector.masters.emplace_back(0, read_main_master(r->body));
      }
      if (auto walked = reader.walk_slide_list(*slides, directory, kSlide, false); !walked)
        return std::unexpected(std::move(walked.error()));
      if (const auto notes = find_slide_list(document->body, 2))
        if (auto walked = reader.walk_slide_list(*notes, directory, kNotes, true); !walked)
          return std::unexpected(std::move(walked.error()));
      done = true;
    }
  }
  if (!done) {
    LOG_WARN(kTarget, "ppt persist directory unusable; recovering text in raw stream order");
    // The reader holds a reference to this object, so assigning a fresh value resets the state it
    // works on.
    collector = PptCollector{};
    collector.raw_order = true;
    if (auto walked = reader.walk_records(stream); !walked) return std::unexpected(std::move(walked.error()));
    reader.flush_and_close(false, 0);
  }

  AssetStore assets;
  // Once a walk has met a crypt session record, the pictures are left out while the text is kept.
  if (!collector.crypt_session)
    if (auto pictures = read_pictures(*file, assets); !pictures) return std::unexpected(std::move(pictures.error()));
  DocumentModel model;
  model.blocks = finish_ppt_document(collector);
  model.assets = assets.take_assets();
  return model;
}

}  // namespace dovrel
