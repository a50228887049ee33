#pragma once
// A parsed PDF held in memory: the file's bytes, its cross-reference table
// and trailer, and the lock-guarded caches every later pass shares. Created
// only by PdfDocument::from_bytes; immutable after opening apart from what
// sits behind its locks.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pdf_kolim/cache.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/security.h"
#include "pdf_kolim/warnings.h"
#include "pdf_kolim/xref.h"
#include "pdf_kolim/xref_reader.h"
#include "platform/poison_mutex.h"
#include "platform/shared_bytes.h"

namespace pdf_kolim {

struct IccProfile;
struct ExtractedImage;
struct ExtractedPath;
struct PageWords;
struct Word;
struct Rect;
enum class RegionMatch : std::uint8_t;
struct PageClassification;
struct DocumentClassification;
struct ImageSizeFilter;
enum class ImageSamples : std::uint8_t;
struct PageImageOptions;
struct PageImageTarget;
struct Matrix;

struct StructTree;
struct ArticleThread;
struct McidKey;
struct ActualTextIndex;
struct StructureContentEntry;
using StructureContentMap = std::map<std::uint32_t, std::vector<StructureContentEntry>>;
struct ConversionOptions;
struct OrderedSpan;
struct ExtractedTable;
struct TableDetectionConfig;
struct TextLine;
struct OutlineItem;
struct OutlineDest;
struct PageSearchIndex;

struct PdfVersion {
  std::uint8_t major = 1;
  std::uint8_t minor = 4;
  friend constexpr bool operator==(const PdfVersion&, const PdfVersion&) = default;
};

// The version in the eight header bytes "%PDF-M.m". Lenient mode falls back
// to 1.4 with a warning for anything but a wrong prefix; strict mode fails.
PdfResult<PdfVersion> parse_pdf_version(std::string_view header, bool lenient);

// A lock-guarded, bounded, least-recently-used cache of shared handles.
// Handles stay valid after eviction. With a byte budget, entries also carry
// their size and the oldest go until the total fits; a value larger than
// the whole budget is not stored.
template <typename K, typename V, typename Hash = std::hash<K>>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity, std::uint64_t byte_budget = 0)
      : capacity_(capacity), byte_budget_(byte_budget) {}

  // A hit becomes the most recently used key.
  std::shared_ptr<const V> get(const K& key) {
    auto state = lock_or_recover(state_);
    auto it = state->index.find(key);
    if (it == state->index.end()) return nullptr;
    state->order.splice(state->order.end(), state->order, it->second);
    return it->second->value;
  }

  // Inserting a new key into a full cache first drops the least recently
  // used keys until there is room. Returns whether the value was stored.
  bool insert(const K& key, std::shared_ptr<const V> value, std::uint64_t bytes = 0) {
    auto state = lock_or_recover(state_);
    if (byte_budget_ && bytes > byte_budget_) return false;
    if (auto it = state->index.find(key); it != state->index.end()) {
      state->bytes -= it->second->bytes;
      state->order.erase(it->second);
      state->index.erase(it);
    }
    while (!state->order.empty() &&
           (state->order.size() >= capacity_ || (byte_budget_ && state->bytes + bytes > byte_budget_))) {
      state->bytes -= state->order.front().bytes;
      state->index.erase(state->order.front().key);
      state->order.pop_front();
    }
    if (capacity_ == 0) return false;
    state->order.push_back(Entry{key, std::move(value), bytes});
    state->index.emplace(key, std::prev(state->order.end()));
    state->bytes += bytes;
    return true;
  }

  void put(const K& key, std::shared_ptr<const V> value) { insert(key, std::move(value)); }

  // The value a count-bounded cache would drop to make room for a new
  // `key`, dropped now and handed back so that its storage may serve the
  // new value; none when nothing would be dropped.
  std::shared_ptr<const V> take_dropped_for(const K& key) {
    auto state = lock_or_recover(state_);
    if (byte_budget_ || capacity_ == 0 || state->order.size() < capacity_ || state->index.contains(key))
      return nullptr;
    std::shared_ptr<const V> value = std::move(state->order.front().value);
    state->bytes -= state->order.front().bytes;
    state->index.erase(state->order.front().key);
    state->order.pop_front();
    return value;
  }

  void clear() {
    auto state = lock_or_recover(state_);
    state->index.clear();
    state->order.clear();
    state->bytes = 0;
  }
  std::size_t size() {
    auto state = lock_or_recover(state_);
    return state->order.size();
  }
  std::uint64_t bytes() {
    auto state = lock_or_recover(state_);
    return state->bytes;
  }
  std::size_t capacity() const { return capacity_; }

 private:
  struct Entry {
    K key;
    std::shared_ptr<const V> value;
    std::uint64_t bytes = 0;
  };
  using Order = std::list<Entry>;
  struct State {
    Order order;  // least recently used first
    std::unordered_map<K, typename Order::iterator, Hash> index;
    std::uint64_t bytes = 0;
  };
  std::size_t capacity_;
  std::uint64_t byte_budget_;
  platform::PoisonMutex<State> state_;
};

// The page-keyed cache of spans and characters (capacity 8) and of decoded
// page content (capacity 64).
template <typename V>
using PageCache = LruCache<std::size_t, V>;
inline constexpr std::size_t kPageCacheCapacity = 8;

// An object found while scanning a damaged file, kept pinned in the cache.
struct ScannedObject {
  ObjectRef ref;
  Object object;
};

class TextExtractor;
struct TextSpan;
struct RotatedSpans;
struct RotatedFrame;
struct PageAnnotation;
struct Destination;
struct LinkAction;
struct TextChar;
struct TextExtractionConfig;
struct StructuredPage;
struct StructuredPageInput;

// The band of a page that header or footer erasing covers.
enum class PageBand : std::uint8_t { Top = 0, Bottom = 1 };

class PdfDocument {
 public:
  // Opens the whole file given as bytes. Lenient: only an empty file, a
  // header too close to the end of the first 8 KiB and cross-reference data
  // that cannot be read (nor rebuilt) end the open with an error.
  static PdfResult<std::unique_ptr<PdfDocument>> from_bytes(platform::SharedBytes bytes);
  static PdfResult<std::unique_ptr<PdfDocument>> from_bytes(std::string bytes);
  // Reads the file, then opens its bytes; a read failure is an Io error.
  static PdfResult<std::unique_ptr<PdfDocument>> open(const std::filesystem::path& path);

  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // The source bytes: one shared immutable buffer, read by offset.
  const ByteSource& source() const { return source_; }
  const platform::SharedBytes& data() const { return source_.bytes(); }
  const XrefTable& xref() const { return xref_; }
  // Every object number the document knows: those of the cross-reference
  // table and of the object cache, ascending, each once.
  std::vector<std::uint32_t> object_numbers();
  // The trailer dictionary (or a stream whose dictionary serves as one);
  // null when the file had none.
  const Object& trailer() const { return trailer_; }
  const Dictionary* trailer_dict() const { return trailer_.dict(); }
  PdfVersion version() const { return version_; }
  // Where "%PDF-" was found; 0 at the start or when not found.
  std::uint64_t header_offset() const { return header_offset_; }
  // Whether the trailer names an /Encrypt dictionary. An /Encrypt that is
  // found at opening to be no dictionary at all (a damaged object) does not
  // count: such a file is read as unencrypted.
  bool is_encrypted() const;
  // Encrypted and not (yet) opened with a working key. A file whose strings
  // and streams are stored in the clear (only embedded files encrypted) is
  // never locked.
  bool is_locked();

  // Sets up the security handler from /Encrypt and /ID once and tries the
  // empty password.
  PdfResult<void> init_encryption();
  // Tries a caller's password; true when the document is readable (also
  // when there is nothing to unlock). A first success empties the object
  // and page caches so that objects read while locked are read again.
  PdfResult<bool> authenticate(std::string_view password);
  // Not encrypted, or encrypted and holding a working key.
  bool is_unlocked() { return !is_locked(); }
  // Decodes a stream's data, decrypting it first with the document's key
  // (cross-reference and object streams are never decrypted here).
  PdfResult<std::vector<std::uint8_t>> decode_stream(const Object& object, std::uint32_t number,
                                                     std::uint16_t generation);

  // Resolves an indirect object: cache, cross-reference entry, file scan,
  // object-stream sweep. A free or missing object is the null object.
  PdfResult<Object> load_object(ObjectRef ref);
  // Reads the object stored at `offset` (header, body up to "endobj").
  PdfResult<Object> read_object_at(ObjectRef ref, std::uint64_t offset, bool is_retry);
  // Reads object `ref` out of object stream `stream_number`.
  PdfResult<Object> load_compressed_object(ObjectRef ref, std::uint32_t stream_number);
  // Parses every object stream found by scanning the file into the cache;
  // does its work once per document.
  void sweep_object_streams();

  // The document catalog: the trailer's /Root, else a /Type /Catalog
  // object found among the lowest object numbers.
  PdfResult<Object> catalog();
  // The first usable four-component /DestOutputProfile of the catalog's
  // /OutputIntents, computed once; none when there is none.
  std::shared_ptr<const IccProfile> output_intent_profile();
  // The images one Do paints: an image placed by `ctm`, or every image a
  // form draws (at any depth, inline ones too). `visited` is the chain of
  // forms being walked.
  PdfResult<std::vector<ExtractedImage>> extract_image_xobjects(std::string_view name, const Dictionary& xobjects,
                                                                const std::optional<Object>& parent_resources,
                                                                const Matrix& ctm, std::vector<ObjectRef>& visited,
                                                                const ImageSizeFilter& filter);
  // A page's images in drawing order; failing images are left out.
  PdfResult<std::vector<ExtractedImage>> extract_page_images(std::uint64_t index, const ImageSizeFilter& filter);
  // The page's painted paths, forms included; a form that fails is logged
  // and skipped.
  PdfResult<std::vector<ExtractedPath>> extract_paths(std::uint64_t index);
  // The page's words between white space, in reading order, with the
  // flag of words split from the one before without white space.
  PdfResult<PageWords> extract_words(std::uint64_t index);
  // The words that meet `region` under `mode` (`threshold` is read by
  // MinOverlap only), in word order.
  PdfResult<std::vector<Word>> extract_words_in_rect(std::uint64_t index, const Rect& region, RegionMatch mode,
                                                     float threshold);
  // One plain span per word for the table detector: attached words that
  // nearly touch the word before them are glued back on first. `rtl_words`,
  // when given, takes the number of words with right-to-left text.
  PdfResult<std::vector<TextSpan>> table_word_spans(std::uint64_t index, std::size_t* rtl_words = nullptr);
  // The tables a page converter renders in place of their text: the
  // tagged Table elements of the page, else the spatial detector over the
  // page's rulings and words (with a text-only retry when
  // `allow_text_fallback`). Never fails: a failing step gives fewer tables.
  std::vector<ExtractedTable> conversion_tables(std::uint64_t index, std::span<const TextSpan> spans,
                                                const ConversionOptions& options, bool allow_text_fallback);
  // The spatial detector's tables of a page under `config`, with the
  // implausible and prose-like candidates dropped.
  PdfResult<std::vector<ExtractedTable>> extract_tables(std::uint64_t index, const TableDetectionConfig& config);
  // The page's text lines whose box meets `rect` (touching edges do not).
  PdfResult<std::vector<TextLine>> extract_lines_in_rect(std::uint64_t index, const Rect& rect);
  // The page's images (8 x 8 pixels or larger) behind the access check.
  PdfResult<std::vector<ExtractedImage>> extract_images(std::uint64_t index);
  // Whether a page reads from its text layer or needs OCR, with the
  // signals the verdict came from; nothing is rendered.
  PdfResult<PageClassification> classify_page(std::uint64_t index);
  PdfResult<DocumentClassification> classify_document();
  // The Markdown lines of a page's images: data URIs (oversized ones become
  // warnings) or PNG files "page{p}_{i}.png" in the image directory.
  std::string write_page_images(const std::vector<ExtractedImage>& images, std::size_t count,
                                const PageImageOptions& options, std::uint64_t page_index);
  // The targets behind write_page_images, for the other output formats.
  std::vector<PageImageTarget> page_image_targets(const std::vector<ExtractedImage>& images, std::size_t count,
                                                  const PageImageOptions& options, std::uint64_t page_index);
  // An inline image placed by `ctm`.
  PdfResult<ExtractedImage> inline_image_record(const Dictionary& params, std::string_view data, const Matrix& ctm,
                                                const Dictionary* color_space_resources, ImageSamples samples);
  struct MarkInfo {
    bool marked = false;
    bool suspects = false;
    bool user_properties = false;
  };
  PdfResult<MarkInfo> mark_info();
  // A page's dictionary with its inherited attributes filled in.
  PdfResult<Object> get_page(std::uint64_t index);
  // The page's fonts into the extractor's font map by resource name, then
  // cmaps shared between subsets of one font.
  PdfResult<void> load_page_fonts(std::uint64_t index, TextExtractor& extractor);
  // The same for a /Resources value (a dictionary or a reference to one).
  PdfResult<void> load_resource_fonts_into(const Object& resources, TextExtractor& extractor) {
    return load_page_fonts(resources, extractor);
  }
  // One embedded font program per family (the base name without its
  // subset tag), the longest seen, sorted by family; fails only when the
  // page count does.
  PdfResult<std::vector<std::pair<std::string, std::string>>> embedded_font_programs();
  // Per page, resource name to font family; a page whose fonts fail to load
  // gives an empty map.
  PdfResult<std::vector<std::map<std::string, std::string>>> document_fonts();
  // Binds the fonts of a /Resources value through the document's font-set
  // caches, the per-font caches and the process cache.
  PdfResult<void> load_page_fonts(const Object& resources, TextExtractor& extractor);
  // A cheap test before an XObject is loaded: false when the object cache
  // or the object's first 1,024 bytes show it is not a form (remembered).
  bool is_form_xobject(ObjectRef ref);
  // The inherited /MediaBox of a page as (x0, y0, x1, y1).
  PdfResult<std::array<float, 4>> page_media_box(std::uint64_t index);
  // A page whose text mostly runs at a quarter or half turn (and has no
  // /Rotate) gets every span moved into the frame where that text reads
  // upright; the frame is returned with them. Never fails.
  RotatedSpans apply_dominant_rotation(std::uint64_t page_index, std::vector<TextSpan> spans);
  // The visible text of the page's annotations, one annotation per line,
  // appended to `text` (after a line feed when `text` does not end in one).
  // Nothing fails: a problem skips the annotation or the page.
  void append_annotation_text(std::uint64_t page_index, std::string& text);
  // The span texts of an annotation's normal appearance joined by spaces;
  // none when it draws no text.
  std::optional<std::string> appearance_stream_spans(const Dictionary& annotation);
  // One span per visible widget of the page that shows text (its value, a
  // caption, a check mark or its appearance), in /Annots order, with
  // sequence 1,000,000 + the /Annots position; moved into `frame` when one
  // is given. Never fails: what cannot be read gives fewer spans.
  std::vector<TextSpan> form_field_texts(std::uint64_t page, const std::optional<RotatedFrame>& frame);
  // The annotations of a page in /Annots order; entries that cannot be read
  // and direct dictionaries in /Annots are left out. Fails only when the
  // page cannot be found or loaded, or a referenced /Annots cannot be.
  PdfResult<std::vector<PageAnnotation>> get_annotations(std::uint64_t page);
  PdfResult<PageAnnotation> read_annotation(ObjectRef ref);
  // A destination: a name or string (named), an explicit array, or a
  // reference to one; reference chains end after 32 hops or at a repeat.
  PdfResult<Destination> read_destination(const Object& value);
  // The /A value of a link.
  PdfResult<LinkAction> read_link_action(const Object& value);
  // A field attribute from the widget's own value, else from the nearest of
  // at most 10 /Parent levels that holds one of the right kind; the default
  // appearance finally from the document's /AcroForm.
  std::optional<std::string> inherited_field_type(std::optional<std::string> own, const Dictionary& widget);
  std::optional<std::uint32_t> inherited_field_flags(std::optional<std::uint32_t> own, const Dictionary& widget);
  std::optional<std::string> inherited_default_appearance(std::optional<std::string> own, const Dictionary& widget);
  PdfResult<std::uint64_t> page_count();
  // The page count, or 0 when it cannot be determined.
  std::uint64_t page_count_or_zero();
  // Every page's reference in page-tree order (depth first, /Kids in order).
  PdfResult<std::vector<ObjectRef>> page_refs();
  // The reference of page `index` by /Type, answered from one walk of the
  // tree kept for the document's life (damaged branches are skipped).
  PdfResult<ObjectRef> page_ref(std::uint64_t index);
  // /Rotate reduced to 0, 90, 180 or 270.
  PdfResult<std::int32_t> page_rotation(std::uint64_t index);
  // /CropBox normalised and clipped to the media box; the media box when it
  // is absent, unusable or empty after clipping.
  PdfResult<std::array<float, 4>> page_crop_box(std::uint64_t index);
  // A text entry of /Info, trimmed; none when absent, not a string or blank.
  std::optional<std::string> info_string(std::string_view name);
  // One level of indirection followed; the reference itself when it fails.
  Object resolve_shallow(const Object& value);

  // Raw text spans of a page in the extractor's order. Pages that cannot
  // show text are answered without interpreting their content; an encrypted
  // document without a key gives none.
  PdfResult<std::vector<TextSpan>> extract_raw_spans(std::uint64_t index, const TextExtractionConfig& config,
                                                     std::set<std::string> hidden_layers,
                                                     std::set<std::string> colorants);
  // The finished spans of a page, the list every text output starts from:
  // raw spans assembled by compute_page_spans, served from a cache of the
  // 8 most recently used pages. The caller owns the returned copy.
  PdfResult<std::vector<TextSpan>> extract_spans(std::uint64_t index);
  // Crop, repairs, upright boxes, reading order, rotated runs last, erased
  // regions, annotation texts, pagination marks and glyph positions over
  // the raw spans of page `index`. Fails only when the page count does.
  PdfResult<std::vector<TextSpan>> compute_page_spans(std::uint64_t index, std::vector<TextSpan> spans);
  // True when the page (its dictionary given) certainly shows no text.
  bool page_lacks_text_resources(const Object& page);
  // False only when the object cache or the object's first 1 KiB shows it
  // is no form (remembered).
  bool xobject_may_be_form(ObjectRef ref) { return is_form_xobject(ref); }
  // The positioned characters of a page, top to bottom, left to right; one
  // shared list per page from a cache of 8 pages.
  PdfResult<std::shared_ptr<const std::vector<TextChar>>> extract_chars(std::uint64_t index);
  PdfResult<std::vector<TextChar>> extract_raw_chars(std::uint64_t index, std::set<std::string> hidden_layers,
                                                     std::set<std::string> colorants);
  // MCIDs whose marked content carries /ActualText on the page, from its
  // latest raw span extraction.
  std::set<std::uint32_t> actual_text_ids(std::uint64_t index);

  // The structure tree, parsed once per document; null when there is none,
  // it cannot be read, or /MarkInfo declares /Suspects.
  std::shared_ptr<const StructTree> structure_tree();
  // The same tree without the /Suspects check, from the same cache.
  std::shared_ptr<const StructTree> structure_tree_shared();
  // Which content an element's /ActualText replaces or clears, derived once
  // per document; null without a tree or without any such content.
  std::shared_ptr<const ActualTextIndex> structure_tree_index();
  // The document's article threads, read once and shared; empty when it
  // has none or they cannot be read.
  std::shared_ptr<const std::vector<ArticleThread>> article_threads_shared();
  // A copy of `object` in which references are replaced by the objects they
  // name, `depth` levels down (each array, dictionary and reference costs
  // one; at most limits::kMaxResolveDeepDepth). A reference that cannot be
  // loaded stays as it is, with a warning; stream dictionaries are not
  // entered.
  PdfResult<Object> resolve_deep(const Object& object, std::uint32_t depth);
  // The marked-content keys of `page` in structure order, from a content
  // map built once per document from `tree`; empty when the page has none.
  std::vector<McidKey> page_structure_order(const StructTree& tree, std::uint32_t page);
  // That content map, built on first use.
  std::shared_ptr<const StructureContentMap> structure_content_map(const StructTree& tree);

  // The plain text of one page: geometric assembly for untagged documents,
  // structure order for tagged ones, one clean-up for both; the warnings
  // raised meanwhile go into the document's list.
  PdfResult<std::string> extract_text(std::uint64_t index, const ConversionOptions& options);
  // extract_text with the default options.
  PdfResult<std::string> extract_text_default(std::uint64_t index);
  // One page as GitHub-Flavored Markdown; a locked document gives "" and a
  // warn record. The warnings raised meanwhile go into the document's list.
  PdfResult<std::string> to_markdown(std::uint64_t index, const ConversionOptions& options);
  // Every page's Markdown, pages joined by "\n---\n\n"; the first failing
  // page is the failure of the whole call.
  PdfResult<std::string> to_markdown_all(const ConversionOptions& options);
  // The page text conversion behind extract_text, over the page's spans.
  PdfResult<std::string> extract_page_text(std::uint64_t index, std::vector<TextSpan> spans,
                                           const ConversionOptions& options);
  // The document's kept structured warnings, oldest first; the list is
  // left empty.
  std::vector<StructuredWarning> take_structured_warnings();
  // One page as plain text: structure order on tagged documents, else the
  // page's spans in reading order with its tables through the plain-text
  // converter. A locked document gives "" and a warn record.
  PdfResult<std::string> to_plain_text(std::uint64_t index, const ConversionOptions& options);
  // Every page's plain text joined by "\n\n---\n\n"; the first failing
  // page is the failure of the whole call.
  PdfResult<std::string> to_plain_text_all(const ConversionOptions& options);
  // Every page's extract_text joined by form feeds; a failing page is
  // logged and left empty, so page k still follows the k-th form feed.
  PdfResult<std::string> extract_all_text();
  // Puts each element's /ActualText in place of the content it covers, once,
  // and removes the rest of that content from the span list.
  void structure_content_pass(std::uint64_t index, std::vector<TextSpan>& spans);
  // The same over ordered elements; positions are renumbered afterwards.
  void apply_actual_text(std::uint64_t index, std::vector<OrderedSpan>& elements);
  // Each element gets the URI of the first link annotation of the page
  // whose rectangle overlaps its box (strictly), turned into `frame` when
  // the page's text was moved into one.
  void attach_link_annotations(std::uint64_t index, std::vector<OrderedSpan>& elements,
                               const std::optional<RotatedFrame>& frame);
  // The page's text in structure-tree order; untagged content follows.
  std::string extract_text_structure_order(std::uint64_t index, std::vector<TextSpan> spans, bool keep_artifacts);

  // The page's spans in reading order for the structured output: cropped,
  // erased regions removed, ActualText applied.
  PdfResult<std::vector<TextSpan>> structured_page(std::uint64_t index);
  // Those spans with the page size (the media box's upper-right corner).
  PdfResult<StructuredPageInput> structured_page_input(std::uint64_t index);
  // The page as typed regions, with list labels and sections taken from
  // the structure tree.
  PdfResult<StructuredPage> extract_structured(std::uint64_t index, bool flag);
  // One page as an HTML fragment: semantic elements, or positioned blocks
  // with `preserve_layout`; a locked document gives "" and a warn record.
  // The warnings raised meanwhile go into the document's list.
  PdfResult<std::string> to_html(std::uint64_t index, const ConversionOptions& options);
  // Every page's HTML, each inside "<div class=\"page\" data-page=\"n\">";
  // the first failing page is the failure of the whole call.
  PdfResult<std::string> to_html_all(const ConversionOptions& options);
  // A stream object with its data decrypted and /Length set to match, for
  // writing it out again; anything else, cross-reference and object
  // streams, and every object of an unencrypted document come back as
  // they are.
  PdfResult<Object> decrypt_stream_object(Object object, std::uint32_t number, std::uint16_t generation);
  // Marks the page's spans in the top or bottom 15 % of the page for
  // erasure; later span and text reads leave them out.
  PdfResult<void> erase_page_band(std::uint64_t index, PageBand band);
  // Records one erased region (x0, y0, x1, y1) of a page and drops the
  // cached finished spans and search indexes so that the next read honours
  // it.
  PdfResult<void> add_erase_region(std::uint64_t index, const std::array<float, 4>& region);
  // Empties the cache of finished page spans.
  void forget_page_spans();
  // add_erase_region for a box (x, y, width, height).
  PdfResult<void> add_erase_rect(std::uint64_t index, const Rect& rect);
  // Erases the band's tagged pagination artifacts on every page; without
  // any, the text that repeats in the band (top or bottom 15 % of the media
  // box) at one place on at least ceil(threshold x pages) pages. The
  // threshold is clamped to [0, 1]. Returns the regions registered.
  PdfResult<std::uint64_t> remove_headers_footers(PageBand band, float threshold);
  // Both bands; a threshold outside [0, 1] is refused.
  PdfResult<std::uint64_t> remove_artifacts(float threshold);
  // The page's spans prepared for search, built once until the next erasure.
  PdfResult<std::shared_ptr<const PageSearchIndex>> prepare_search(std::uint64_t index);
  // Empties the cache of search indexes.
  void forget_search_indexes();

  // The outline's top-level items with their subtrees; absent when the
  // document has no usable outline or no top-level item could be read. An
  // item that cannot be read is left out with its subtree.
  PdfResult<std::optional<std::vector<OutlineItem>>> outline();
  // One outline item: its title ("(No Title)" when unreadable), where /Dest
  // or the /D of /A leads, and its children.
  PdfResult<OutlineItem> read_outline_item(ObjectRef ref);
  // A destination (array, name, string or a reference to one) as a page
  // index, or as the name when the name leads to no page; absent when it
  // leads nowhere.
  PdfResult<std::optional<OutlineDest>> resolve_outline_dest(const Object& value);
  // The page a named destination leads to.
  PdfResult<std::optional<std::uint64_t>> named_destination_page(std::string_view name);

  // Lock-guarded state; take these through lock_or_recover.
  platform::PoisonMutex<ObjectCache>& object_cache() { return object_cache_; }
  platform::PoisonMutex<std::optional<SecurityHandler>>& security_handler() { return security_handler_; }
  // The indirect /Encrypt dictionary, which is never decrypted itself.
  platform::PoisonMutex<std::optional<ObjectRef>>& encrypt_ref() { return encrypt_ref_; }
  // Object number to byte offset, from a scan of the file.
  using OffsetMap = std::unordered_map<std::uint32_t, std::uint64_t>;
  platform::PoisonMutex<std::optional<OffsetMap>>& offset_map() { return offset_map_; }
  // Where a scan of the file found the header of object `ref.id` (line
  // starts only, first header wins). The map is built on the first call
  // and kept; ObjectNotFound when it lacks the number.
  PdfResult<std::uint64_t> rebuild_offset_map(ObjectRef ref);
  // Page index to page dictionary, filled by one walk of the page tree.
  platform::PoisonMutex<std::unordered_map<std::size_t, Object>>& page_cache() { return page_cache_; }
  std::atomic<bool>& page_walk_done() { return page_walk_done_; }
  platform::PoisonMutex<bool>& objstm_sweep_done() { return objstm_sweep_done_; }
  // Page index to regions (x0, y0, x1, y1) erased by header, footer and
  // artifact removal.
  using EraseRegions = std::unordered_map<std::size_t, std::vector<std::array<float, 4>>>;
  platform::PoisonMutex<EraseRegions>& erase_regions() { return erase_regions_; }
  // Bytes of decoded XObject content held for path and image extraction.
  std::atomic<std::uint64_t>& decoded_xobject_bytes() { return decoded_xobject_bytes_; }
  StructuredWarnings& warning_list() { return structured_warnings_; }
  // The thread's pending records are moved into the document first.
  std::vector<StructuredWarning> structured_warnings();
  // Held by the outermost object load of a thread from its cache miss to its
  // return; taken before every other document lock.
  platform::PoisonMutex<std::monostate>& load_lock() { return load_lock_; }

  // The decoded bytes of a page's content: every /Contents stream in order
  // (each element of an array followed by a line feed), through a cache of
  // 64 pages and 128 MiB.
  PdfResult<std::string> page_content_data(std::uint64_t index);
  // The same bytes without a copy: the cache's own buffer (a buffer of its
  // own when the page is not cached).
  PdfResult<std::shared_ptr<const std::string>> page_content_shared(std::uint64_t index);

  // The fingerprint of the font object `ref` (see fonts/font_fingerprint.h),
  // computed once per document; none when the object cannot be loaded.
  std::optional<std::uint64_t> cached_font_fingerprint(ObjectRef ref);

  // Per-document state of the passes above the object layer (font,
  // XObject, page content, span and character caches, structure data,
  // search index, ...): one value of each type T, default-constructed on
  // first use and alive as long as the document. T guards its own contents.
  template <typename T>
  T& state() {
    std::lock_guard lock(state_mutex_);
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

 private:
  PdfDocument() = default;
  friend struct DocumentBuilder;

  ByteSource source_;
  XrefTable xref_;
  Object trailer_;
  PdfVersion version_;
  std::uint64_t header_offset_ = 0;

  platform::PoisonMutex<ObjectCache> object_cache_;
  platform::PoisonMutex<std::optional<SecurityHandler>> security_handler_;
  platform::PoisonMutex<std::optional<ObjectRef>> encrypt_ref_;
  std::atomic<bool> encrypt_unusable_{false};
  platform::PoisonMutex<std::optional<OffsetMap>> offset_map_;
  platform::PoisonMutex<std::unordered_map<std::size_t, Object>> page_cache_;
  std::atomic<bool> page_walk_done_{false};
  platform::PoisonMutex<bool> objstm_sweep_done_;
  platform::PoisonMutex<EraseRegions> erase_regions_;
  std::atomic<std::uint64_t> decoded_xobject_bytes_{0};
  StructuredWarnings structured_warnings_;
  platform::PoisonMutex<std::monostate> load_lock_;

  std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace pdf_kolim
