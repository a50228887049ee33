// Filter dispatch, the filter chain and the object-level stream decoding.
#include <array>
#include <type_traits>

#include "filters/decoders.h"
#include "pdf_kolim/filters.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

// Turns a PDF stream object into its decoded bytes. The stream is decrypted first if a decryptor
// is given, then its filter names and parameters are read from its dictionary, and the bytes pass
// through one decoder after another, with a predictor step at the end. A lone Flate filter with a
// declared font program size takes a separate route that makes use of that size. The codecs
// themselves live in the filters namespace; the wrappers here turn their errors into PdfError.
constexpr std::string_view kObjectTarget = "pdf_kolim::object";

// Moves the value out of a codec result, or rewraps the error text as a PdfError decode error. The
// argument is used up either way.
template <typename T>
PdfResult<T> lift(filters::Decoded<T>&& r) {
  if (!r) return std::unexpected(PdfError::decode(std::move(r.error().text)));
  return std::move(*r);
}

enum class FilterKind { Flate, AsciiHex, Ascii85, Lzw, RunLength, Dct, Ccitt, Jbig2, Jpx, Brotli };

struct FilterName {
  std::string_view full;
  std::string_view abbreviation;  // empty when there is none
  FilterKind kind;
};

// Keep the array size equal to the number of rows. A spare entry would be value-initialised to an
// empty full name and the first kind, so an empty filter name would resolve to Flate.
constexpr std::array<FilterName, 10> kFilterNames{{
    {"FlateDecode", "Fl", FilterKind::Flate},
    {"ASCIIHexDecode", "AHx", FilterKind::AsciiHex},
    {"ASCII85Decode", "A85", FilterKind::Ascii85},
    {"LZWDecode", "LZW", FilterKind::Lzw},
    {"RunLengthDecode", "RL", FilterKind::RunLength},
    {"DCTDecode", "DCT", FilterKind::Dct},
    {"CCITTFaxDecode", "CCF", FilterKind::Ccitt},
    {"JBIG2Decode", "", FilterKind::Jbig2},
    {"JPXDecode", "", FilterKind::Jpx},
    {"BrotliDecode", "", FilterKind::Brotli},
}};

// Folds ASCII letters only, so the result does not depend on the locale.
bool equals_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::optional<FilterKind> find_filter(std::string_view name) {
  for (const auto& f : kFilterNames) {
    if (name == f.full || (!f.abbreviation.empty() && name == f.abbreviation)) return f.kind;
  }
  // Exact spellings had their chance above. This second pass ignores case, but for full names
  // only: "flatedecode" is found here, while "fl" matches nothing.
  for (const auto& f : kFilterNames) {
    if (equals_folded(name, f.full)) return f.kind;
  }
  return std::nullopt;
}

// The cap is fixed at construction because the StreamDecoder interface passes only the data to
// decode(). The other capped decoders below work the same way.
class FlateDecoder final : public StreamDecoder {
 public:
  explicit FlateDecoder(std::uint64_t cap) : cap_(cap) {}
  PdfResult<DecodedBytes> decode(ByteSpan data) const override { return decode_flate(cap_, data); }
  std::string_view name() const override { return "FlateDecode"; }

 private:
  std::uint64_t cap_;
};

class LzwDecoder final : public StreamDecoder {
 public:
  LzwDecoder(std::uint64_t cap, int early_change) : cap_(cap), early_change_(early_change) {}
  PdfResult<DecodedBytes> decode(ByteSpan data) const override { return decode_lzw(data, cap_, early_change_); }
  std::string_view name() const override { return "LZWDecode"; }

 private:
  std::uint64_t cap_;
  int early_change_;
};

class RunLengthDecoder final : public StreamDecoder {
 public:
  explicit RunLengthDecoder(std::uint64_t cap) : cap_(cap) {}
  PdfResult<DecodedBytes> decode(ByteSpan data) const override { return decode_run_length(data, cap_); }
  std::string_view name() const override { return "RunLengthDecode"; }

 private:
  std::uint64_t cap_;
};

class BrotliDecoder final : public StreamDecoder {
 public:
  explicit BrotliDecoder(std::uint64_t cap) : cap_(cap) {}
  PdfResult<DecodedBytes> decode(ByteSpan data) const override { return decode_brotli(data, cap_); }
  std::string_view name() const override { return "BrotliDecode"; }

 private:
  std::uint64_t cap_;
};

class Ascii85Decoder final : public StreamDecoder {
 public:
  PdfResult<DecodedBytes> decode(ByteSpan data) const override { return decode_ascii85(data); }
  std::string_view name() const override { return "ASCII85Decode"; }
};

class AsciiHexDecoder final : public StreamDecoder {
 public:
  PdfResult<DecodedBytes> decode(ByteSpan data) const override { return decode_ascii_hex(data); }
  std::string_view name() const override { return "ASCIIHexDecode"; }
};

// Image codecs whose data the chain leaves encoded for the image readers.
class PassThroughDecoder final : public StreamDecoder {
 public:
  // Both members are views, so the text behind them must outlive the decoder. create_decoder
  // passes string literals, which do.
  PassThroughDecoder(std::string_view name, std::string_view log_target) : name_(name), log_target_(log_target) {}
  PdfResult<DecodedBytes> decode(ByteSpan data) const override {
    // An empty target turns the log line off, as for DCTDecode and JPXDecode.
    if (!log_target_.empty()) LOG_DEBUG(log_target_, "{}: Pass-through {} bytes", name_, data.size());
    return DecodedBytes(data.begin(), data.end());
  }
  std::string_view name() const override { return name_; }

 private:
  std::string_view name_;
  std::string_view log_target_;
};

// A key that is missing or not an integer leaves the field at its DecodeParams default, so a
// partly filled dictionary still gives a usable set.
DecodeParams params_from(const Dictionary& dict) {
  DecodeParams p;
  auto read = [&](std::string_view key, std::int64_t& field) {
    if (const Object* v = dict.get(key)) {
      if (auto i = v->as_integer()) field = *i;
    }
  };
  read("Predictor", p.predictor);
  read("Columns", p.columns);
  read("Colors", p.colors);
  read("BitsPerComponent", p.bits_per_component);
  read("EarlyChange", p.early_change);
  return p;
}

// The decoded size an embedded font program's dictionary declares: /Length1
// of a TrueType program, /Length1 + /Length2 + /Length3 of a Type 1 one;
// 0 when there is none or a part is no plausible direct length.
std::uint64_t declared_program_size(const Dictionary& dict) {
  // Limiting each part to 2^40 keeps the sum of three below 2^42, so the unsigned total cannot
  // overflow.
  constexpr std::int64_t kMaxPart = std::int64_t{1} << 40;
  std::uint64_t total = 0;
  for (std::string_view key : {"Length1", "Length2", "Length3"}) {
    const Object* v = dict.get(key);
    if (v == nullptr) {
      // Length1 is required, while the other two may be absent. Length1 5000 alone gives 5000;
      // 1000, 20000 and 500 give 21500; Length2 without Length1 gives 0.
      if (key == "Length1") return 0;
      continue;
    }
    const auto n = v->as_integer();
    if (!n || *n < 0 || *n > kMaxPart) return 0;
    total += static_cast<std::uint64_t>(*n);
  }
  return total;
}

}  // namespace

std::uint64_t max_decompress_bytes() { return filters::max_decompress_bytes(); }

PdfResult<void> check_decompressed_size(std::uint64_t length, std::uint64_t cap) {
  auto r = filters::check_decompressed_size(length, cap);
  if (!r) return std::unexpected(PdfError::decode(std::move(r.error().text)));
  return {};
}

bool looks_like_pdf_content(ByteSpan bytes) { return filters::looks_like_pdf_content(bytes); }
bool contains_text_operator(ByteSpan bytes) { return filters::contains_text_operator(bytes); }

PdfResult<DecodedBytes> decode_flate(std::uint64_t cap, ByteSpan data) { return lift(filters::flate_decode(data, cap)); }
PdfResult<DecodedBytes> decode_lzw(ByteSpan data, std::uint64_t cap, int early_change) {
  return lift(filters::lzw_decode(data, cap, early_change));
}
PdfResult<DecodedBytes> decode_run_length(ByteSpan data, std::uint64_t cap) {
  return lift(filters::run_length_decode(data, cap));
}
PdfResult<DecodedBytes> decode_ascii85(ByteSpan data) { return lift(filters::ascii85_decode(data)); }
PdfResult<DecodedBytes> decode_ascii_hex(ByteSpan data) { return lift(filters::ascii_hex_decode(data)); }
PdfResult<DecodedBytes> decode_brotli(ByteSpan data, std::uint64_t cap) { return lift(filters::brotli_decode(data, cap)); }

// The early change setting is left out because it concerns LZW code widths, not prediction.
PdfResult<DecodedBytes> apply_predictor(ByteSpan data, const DecodeParams& params) {
  filters::PredictorParams p{params.predictor, params.columns, params.colors, params.bits_per_component};
  return lift(filters::predictor_decode(data, p));
}

// Only the LZW case looks at params, which may be null. A predictor is not part of the decoder
// returned here; apply_filter_chain applies it separately.
PdfResult<std::unique_ptr<StreamDecoder>> create_decoder(std::string_view name, const DecodeParams* params) {
  auto kind = find_filter(name);
  if (!kind) return std::unexpected(PdfError(PdfError::UnsupportedFilter{std::string(name)}));
  // Each kind must assign d in the switch. A kind without a case would return a null pointer as a
  // success, and apply_filter_chain dereferences the pointer without testing it.
  std::unique_ptr<StreamDecoder> d;
  switch (*kind) {
    case FilterKind::Flate:
      d = std::make_unique<FlateDecoder>(max_decompress_bytes());
      break;
    case FilterKind::Lzw:
      // Only an explicit 0 selects 0. Null params, or any other value such as 5, give 1.
      d = std::make_unique<LzwDecoder>(max_decompress_bytes(), params && params->early_change == 0 ? 0 : 1);
      break;
    case FilterKind::RunLength:
      d = std::make_unique<RunLengthDecoder>(max_decompress_bytes());
      break;
    case FilterKind::Brotli:
      d = std::make_unique<BrotliDecoder>(max_decompress_bytes());
      break;
    case FilterKind::Ascii85:
      d = std::make_unique<Ascii85Decoder>();
      break;
    case FilterKind::AsciiHex:
      d = std::make_unique<AsciiHexDecoder>();
      break;
    case FilterKind::Dct:
      d = std::make_unique<PassThroughDecoder>("DCTDecode", "");
      break;
    case FilterKind::Jpx:
      d = std::make_unique<PassThroughDecoder>("JPXDecode", "");
      break;
    case FilterKind::Ccitt:
      d = std::make_unique<PassThroughDecoder>("CCITTFaxDecode", "pdf_kolim::decoders::ccitt");
      break;
    case FilterKind::Jbig2:
      d = std::make_unique<PassThroughDecoder>("JBIG2Decode", "pdf_kolim::decoders::jbig2");
      break;
  }
  return d;
}

PdfResult<DecodedBytes> apply_filter_chain(ByteSpan data, const std::vector<std::string>& filters,
                                           const std::optional<DecodeParams>& params) {
  // The first filter reads the caller's bytes in place; each later one the
  // previous output.
  DecodedBytes current;
  ByteSpan input = data;
  // Records that a filter ran. An empty current could not tell this, since a filter may well
  // decode to zero bytes.
  bool decoded = false;
  for (const std::string& name : filters) {
    auto decoder = create_decoder(name, params ? &*params : nullptr);
    if (!decoder) return std::unexpected(std::move(decoder.error()));
    auto next = (*decoder)->decode(input);
    if (!next) return std::unexpected(std::move(next.error()));
    // The old buffer may be what input views, so it is replaced only after decode() has finished
    // reading it. The view must then be renewed on the next line, before another filter runs.
    current = std::move(*next);
    input = current;
    decoded = true;
  }
  // Runs once on the output of the last filter, or on the caller's bytes when the list is empty.
  // Predictor 1 means no prediction.
  if (params && params->predictor != 1) return apply_predictor(input, *params);
  if (!decoded) return DecodedBytes(data.begin(), data.end());
  return current;
}

// Accepts a single name or an array of names and keeps the array order, which is the order of
// decoding. Items that are not names are skipped, and any other kind of object gives an empty
// list.
std::vector<std::string> read_filter_names(const Object& value) {
  std::vector<std::string> names;
  if (const std::string* n = value.as_name()) {
    names.push_back(*n);
  } else if (const Array* a = value.as_array()) {
    for (const Object& item : *a) {
      if (const std::string* n = item.as_name()) names.push_back(*n);
    }
  }
  return names;
}

std::optional<DecodeParams> read_decode_params(const Object* value) {
  if (value == nullptr) return std::nullopt;
  if (const Dictionary* d = value->as_dictionary()) return params_from(*d);
  if (const Array* a = value->as_array()) {
    for (const Object& item : *a) {
      // The first dictionary in the array serves the whole chain, whatever its position. For
      // [null, dictionary with Predictor 12], the null is passed over and 12 is used.
      if (item.is_dictionary() || item.is_stream()) return params_from(*item.dict());
    }
  }
  return std::nullopt;
}

std::optional<DecodeParams> read_xref_decode_params(const Object& value) {
  if (const Dictionary* d = value.as_dictionary()) return params_from(*d);
  if (const Array* a = value.as_array()) {
    // Unlike read_decode_params, only the first element counts: an array starting with null gives
    // no parameters, even if a dictionary follows.
    if (!a->empty() && (*a)[0].is_dictionary()) return params_from(*(*a)[0].as_dictionary());
  }
  return std::nullopt;
}

namespace {

// Out selects the form of the result: a plain byte vector or SharedBytes. Decryption has to come
// before the filters, because they expect the plain encoded data.
template <typename Out>
PdfResult<Out> decode_stream_as(const Object& object, const StreamDecryptor* decryptor, std::uint32_t object_number,
                                std::uint16_t generation) {
  auto as_out = [](DecodedBytes bytes) -> Out {
    if constexpr (std::is_same_v<Out, DecodedBytes>) {
      return bytes;
    } else {
      return platform::SharedBytes(std::move(bytes));
    }
  };
  const Dictionary* dict = nullptr;
  // Stored bytes are read in place; only decrypted ones are held here.
  DecodedBytes plain_bytes;
  ByteSpan data;
  if (const Stream* s = object.as_stream()) {
    dict = &s->dict;
    ByteSpan stored = s->data.span();
    // Two tests are needed: the pointer may be null, and the decryptor it points to may itself
    // test false. In both cases the stored bytes are used as they are.
    if (decryptor != nullptr && *decryptor) {
      LOG_DEBUG(kObjectTarget, "Decrypting stream for object {} {} (length: {} bytes)", object_number, generation,
                stored.size());
      auto plain = (*decryptor)(stored);
      if (!plain) {
        LOG_ERROR(kObjectTarget, "Decryption failed for object {} {}: {}", object_number, generation,
                  plain.error().display());
        return std::unexpected(std::move(plain.error()));
      }
      LOG_DEBUG(kObjectTarget, "Decryption successful: {} bytes", plain->size());
      // plain ends with this block, so its bytes move to the outer variable, which stays alive
      // while data views it.
      plain_bytes = std::move(*plain);
      data = plain_bytes;
    } else {
      data = stored;
    }
  } else if (const Dictionary* d = object.as_dictionary()) {
    // data stays an empty view here, but the dictionary's filters are still applied to it.
    LOG_WARN(kObjectTarget, "Dictionary used where Stream expected, treating as empty stream");
    dict = d;
  } else {
    return std::unexpected(PdfError::invalid_type("Stream", object.type_name()));
  }
  // Gives up the decrypted buffer without a copy, or copies the stored bytes. After the move data
  // must not be read again, so the callers return the result at once.
  auto whole = [&]() -> DecodedBytes {
    if (!plain_bytes.empty()) return std::move(plain_bytes);
    return DecodedBytes(data.begin(), data.end());
  };
  const Object* filter = dict->get("Filter");
  if (filter == nullptr) return as_out(whole());
  std::vector<std::string> names = read_filter_names(*filter);
  // Reached for an empty array or a Filter value without names. DecodeParms is then not read, so
  // no predictor runs.
  if (names.empty()) return as_out(whole());
  std::optional<DecodeParams> params = read_decode_params(dict->get("DecodeParms"));
  // Going through find_filter lets "Fl" and other accepted spellings qualify too. An unknown name
  // compares unequal and falls through to the chain, which reports it as unsupported. A predictor
  // other than 1 also needs the chain, since this route has no predictor step.
  if (names.size() == 1 && find_filter(names[0]) == FilterKind::Flate && (!params || params->predictor == 1)) {
    // A size of 0 means nothing usable was declared, and the ordinary chain does the work.
    if (const std::uint64_t declared = declared_program_size(*dict)) {
      if constexpr (std::is_same_v<Out, DecodedBytes>) {
        return lift(filters::flate_decode_declared(data, max_decompress_bytes(), declared));
      } else {
        return lift(filters::flate_decode_declared_shared(data, max_decompress_bytes(), declared));
      }
    }
  }
  auto chained = apply_filter_chain(data, names, params);
  if (!chained) return std::unexpected(std::move(chained.error()));
  return as_out(std::move(*chained));
}

}  // namespace

PdfResult<DecodedBytes> decode_stream(const Object& object, const StreamDecryptor* decryptor,
                                      std::uint32_t object_number, std::uint16_t generation) {
  return decode_stream_as<DecodedBytes>(object, decryptor, object_number, generation);
}

PdfResult<platform::SharedBytes> decode_stream_shared(const Object& object, const StreamDecryptor* decryptor,
                                                      std::uint32_t object_number, std::uint16_t generation) {
  return decode_stream_as<platform::SharedBytes>(object, decryptor, object_number, generation);
}

}  // namespace pdf_kolim
