/*
 * Transcribes audio with an encoder model and a decoder that keeps its key/value cache outside the
 * model. loadModels() checks the decoder's declared shapes and records the cache length and
 * element type, which later size the caches, masks and token budget. For each window the path is
 * mel features, runEncoder(), then generateTokens(), which feeds one token per step and passes the
 * returned caches into the next. Audio over 35 s is cut into overlapping windows whose token lists
 * are merged before a single conversion to text.
 */
#include "Sonetrakit/Cohere/CoherePipeline.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "Fondamenta/Testo/Utf8.hpp"
#include "Piattaforma/Calcolo/Mezza.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;


namespace {
// Added to attention scores, with 0 for open positions. It must fit a half float, whose largest
// magnitude is 65504, because the masks may be Float16.
constexpr float kMascherato = -10000.0f;
// Written into 32-bit logits only; a half float could not hold it.
constexpr float kBandito = -1e9f;
// At 16 kHz a window is 35 s and the step 30 s, so neighbours share 80000 samples (5 s). 3500 mel
// frames are 560000 samples at hop 160, and 438 is the encoder length that a full 3500-frame input
// maps to. These values depend on each other and must change together.
constexpr int kFinestra = 560000, kPasso = 480000, kQuadri = 3500, kBande = 128, kQuadriEncoder = 438;

double adesso() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Fills [inizio, fine) of a contiguous array with `valore`.
void riempi(ml::MultiArray& a, std::int64_t inizio, std::int64_t fine, float valore) {
  if (inizio >= fine) return;
  // Raw pointers need contiguous storage; the half-float pattern is converted once and then
  // copied. Other layouts and types go element by element below.
  if (a.isContiguous() && a.dataType() == ml::DataType::Float16) {
    std::fill(static_cast<std::uint16_t*>(a.data()) + inizio, static_cast<std::uint16_t*>(a.data()) + fine,
              piattaforma::calcolo::floatAMezza(valore));
  } else if (a.isContiguous() && a.dataType() == ml::DataType::Float32) {
    std::fill(static_cast<float*>(a.data()) + inizio, static_cast<float*>(a.data()) + fine, valore);
  } else {
    for (std::int64_t i = inizio; i < fine; ++i) a.setLinear(i, valore);
  }
}

// Writes element 0 only, so the shape must hold exactly one element, as the callers' {1} and {1,
// 1} do.
std::shared_ptr<ml::MultiArray> intero(std::vector<std::int64_t> forma, std::int32_t valore) {
  auto a = ml::MultiArray::make(std::move(forma), ml::DataType::Int32);
  static_cast<std::int32_t*>(a->data())[0] = valore;
  return a;
}

// Trims spaces, tabs and the other Unicode space separators from both ends.
std::string spogliaOrizzontale(std::string s) {
  static const char* separatori[] = {" ",  "\t", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                     "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                     "\u202F", "\u205F", "\u3000"};
  // Separators can be mixed in any order, so passes repeat until one removes nothing: a tab behind
  // a no-break space may only be reached on the next pass.
  bool tolto = true;
  while (tolto && !s.empty()) {
    tolto = false;
    for (const char* p : separatori) {
      const std::size_t n = std::strlen(p);
      if (s.size() >= n && s.compare(0, n, p) == 0) { s.erase(0, n); tolto = true; }
      // Matching whole encoded separators is enough in valid UTF-8: each begins with a lead byte,
      // so a match at the end cannot start inside another character.
      if (s.size() >= n && s.compare(s.size() - n, n, p) == 0) { s.erase(s.size() - n); tolto = true; }
    }
  }
  return s;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would never end.
std::string sostituisci(std::string s, std::string_view da, std::string_view a) {
  for (std::size_t p = s.find(da); p != std::string::npos; p = s.find(da, p + a.size())) s.replace(p, da.size(), a);
  return s;
}
}  // namespace

// Built on first use and shared by all callers; C++ makes the initialisation of a local static
// thread-safe.
const AppLogger& CoherePipeline::logger() {
  static const AppLogger r("CoherePipeline");
  return r;
}

std::string CoherePipeline::variantName(DecoderVariant v) {
  switch (v) {
    case DecoderVariant::v3: return "v3";
    case DecoderVariant::v2: return "v2";
    case DecoderVariant::v1: return "v1";
  }
  return {};
}

// v1 has no version suffix in its file name, so the name cannot be put together from
// variantName().
std::string CoherePipeline::fileName(DecoderVariant v) {
  switch (v) {
    case DecoderVariant::v3: return "cohere_decoder_cache_external_v3.mlmodelc";
    case DecoderVariant::v2: return "cohere_decoder_cache_external_v2.mlmodelc";
    case DecoderVariant::v1: return "cohere_decoder_cache_external.mlmodelc";
  }
  return {};
}

std::string CoherePipeline::computeUnitsLabel(ComputeUnits u) {
  switch (u) {
    case ComputeUnits::cpuOnly: return "cpu-only";
    case ComputeUnits::cpuAndGPU: return "cpu-gpu";
    case ComputeUnits::all: return "all";
    case ComputeUnits::cpuAndNeuralEngine: return "cpu-ane";
  }
  return "unknown";
}

// ---- Decoder inputs and token text ----

void CoherePipeline::zeroFill(MultiArray& a) {
  // Zero is all zero bits in these three types, so clearing bytes is enough; other types or
  // strided arrays are set through their linear index.
  if (a.isContiguous() && (a.dataType() == DataType::Float16 || a.dataType() == DataType::Float32 ||
                           a.dataType() == DataType::Int32)) {
    std::memset(a.data(), 0, static_cast<std::size_t>(a.count()) * ml::elementSize(a.dataType()));
    return;
  }
  for (std::int64_t i = 0; i < a.count(); ++i) a.setLinear(i, 0);
}

// Masks the encoder frames that come from padding. With length 438 and validLength 100, positions
// 100 to 437 get the mask value and 0 to 99 stay open. A validLength at or over length masks
// nothing, and a negative one masks everything.
std::shared_ptr<ml::MultiArray> CoherePipeline::makeCrossAttentionMask(int length, int validLength,
                                                                       DataType dataType) {
  auto a = MultiArray::make({1, 1, 1, length}, dataType);
  zeroFill(*a);
  if (validLength >= length) return a;
  riempi(*a, std::max(0, std::min(length, validLength)), length, kMascherato);
  return a;
}

// Lets step `position` see cache slots 0 to `position`. The non-static form grows by one element
// per step and needs no masked values. The static form keeps the cache's length and masks the
// slots not yet written: position 3 of 108 masks 4 to 107.
std::shared_ptr<ml::MultiArray> CoherePipeline::makeSelfAttentionMask(int position, int cacheLength, bool isStatic,
                                                                      DataType dataType) {
  if (!isStatic) {
    auto a = MultiArray::make({1, 1, 1, position + 1}, dataType);
    zeroFill(*a);
    return a;
  }
  auto a = MultiArray::make({1, 1, 1, cacheLength}, dataType);
  zeroFill(*a);
  if (position + 1 < cacheLength) riempi(*a, std::max(position + 1, 0), cacheLength, kMascherato);
  return a;
}

// Gives the sampling code one 32-bit format whatever type the model returns; the index in the
// result is the element's linear index.
std::vector<float> CoherePipeline::floatArray(const MultiArray& a) {
  std::vector<float> v(static_cast<std::size_t>(a.count()));
  if (a.isContiguous() && a.dataType() == DataType::Float16) {
    piattaforma::calcolo::mezzaAFloat(static_cast<const std::uint16_t*>(a.data()), v.data(), v.size());
  } else if (a.isContiguous() && a.dataType() == DataType::Float32) {
    std::memcpy(v.data(), a.data(), v.size() * sizeof(float));
  } else {
    for (std::int64_t i = 0; i < a.count(); ++i) v[i] = static_cast<float>(a[i]);
  }
  return v;
}

void CoherePipeline::applyRepetitionPenalty(std::vector<float>& logits, const std::vector<int>& tokens,
                                            float penalty) {
  if (penalty == 1.0f || tokens.empty()) return;
  // A set, so a token that occurs several times is penalised once; ids outside the logits are
  // dropped here to keep the indexing below in bounds.
  std::set<int> visti;
  for (int id : tokens)
    if (id >= 0 && static_cast<std::size_t>(id) < logits.size()) visti.insert(id);
  // The sign decides the operation so that a penalty above 1 lowers both kinds of score: with
  // penalty 2, a logit of 3 becomes 1.5 and -3 becomes -6.
  for (int id : visti) logits[id] = logits[id] >= 0 ? logits[id] / penalty : logits[id] * penalty;
}

// Bans each token that would complete an n-gram already present in `tokens`. With size 3 and
// tokens 5 6 7 5 6, the tail 5 6 also stands at the start, followed by 7, so 7 is banned. Size 1
// bans every token in the list, and sizes below 1 turn the rule off.
void CoherePipeline::banRepeatedNgrams(std::vector<float>& logits, const std::vector<int>& tokens, int size) {
  const std::size_t n = static_cast<std::size_t>(std::max(size, 0));
  // The size test must come first: for size 0 the unsigned n - 1 would wrap. The second test keeps
  // the tail iterator below inside the list.
  if (size < 1 || tokens.size() < n - 1) return;
  std::set<int> banditi;
  if (n == 1) {
    banditi.insert(tokens.begin(), tokens.end());
  } else {
    const auto coda = tokens.end() - static_cast<std::ptrdiff_t>(n - 1);
    // The bound requires a follower, which also keeps the tail from matching itself.
    for (std::size_t i = 0; i + n - 1 < tokens.size(); ++i)
      if (std::equal(coda, tokens.end(), tokens.begin() + static_cast<std::ptrdiff_t>(i)))
        banditi.insert(tokens[i + n - 1]);
  }
  for (int id : banditi)
    if (id >= 0 && static_cast<std::size_t>(id) < logits.size()) logits[id] = kBandito;
}

// Recognises byte pieces such as <0xE2>, which gives 226. The length, prefix and closing bracket
// must match exactly; other pieces are ordinary text.
std::optional<std::uint8_t> CoherePipeline::byteValue(const std::string& piece) {
  if (piece.size() != 6 || piece.compare(0, 3, "<0x") != 0 || piece.back() != '>') return std::nullopt;
  std::string cifre = piece.substr(3, 2);
  const char* inizio = cifre.data();
  if (*inizio == '+') ++inizio;  // a sign the standard parser takes
  int valore = 0;
  const auto [fine, err] = std::from_chars(inizio, cifre.data() + cifre.size(), valore, 16);
  // from_chars also takes a minus sign, so negative results have to be refused here, and the end
  // check refuses a pair with only one valid digit.
  if (err != std::errc() || fine != cifre.data() + cifre.size() || valore < 0 || valore > 255) return std::nullopt;
  return static_cast<std::uint8_t>(valore);
}

// Joins vocabulary pieces into text. Byte pieces are collected first, because one character can be
// spread over several of them: <0xE2><0x82><0xAC> is a single euro sign and would be broken if
// each byte were repaired alone. A text piece or the end of the list flushes the collected bytes.
std::string CoherePipeline::decodeText(const std::vector<int>& tokenIds, const std::map<int, std::string>& vocabulary) {
  if (tokenIds.empty()) return "";
  std::string testo, byte;
  auto svuota = [&] {
    testo += fondamenta::testo::riparaUtf8(byte);
    byte.clear();
  };
  for (int id : tokenIds) {
    // Ids 0 to 4 (the reserved ids, the end marker and one prompt tag) never become text. Skipped
    // ids do not flush, so bytes on both sides of one still join.
    if (id < 5) continue;
    const auto it = vocabulary.find(id);
    if (it == vocabulary.end() || it->second.empty() || it->second.starts_with("<|")) continue;
    if (const auto b = byteValue(it->second)) {
      byte.push_back(static_cast<char>(*b));
    } else {
      svuota();
      testo += it->second;
    }
  }
  svuota();
  // The word marker U+2581 becomes a space before trimming, so the one in front of the first word
  // disappears too.
  return spogliaOrizzontale(sostituisci(std::move(testo), "\u2581", " "));
}

// Joins two token lists at the longest run common to the end of E and the start of L. With E = 1 2
// 3 4 5 6 9, L = 8 3 4 5 6 7 and minMatch 4, the run 3 4 5 6 is found; E is kept up to its end and
// L continues behind it, giving 1 2 3 4 5 6 7. The 9 and 8, on the far sides of the run, are
// dropped.
std::vector<int> CoherePipeline::mergeWindowTokens(const std::vector<int>& E, const std::vector<int>& L,
                                                   int maxOverlap, int minMatch) {
  if (E.empty()) return L;
  if (L.empty()) return E;
  const std::size_t m = static_cast<std::size_t>(std::max(maxOverlap, 0));
  const std::vector<int> A(E.end() - static_cast<std::ptrdiff_t>(std::min(m, E.size())), E.end());
  const std::vector<int> B(L.begin(), L.begin() + static_cast<std::ptrdiff_t>(std::min(m, L.size())));
  // One row of the common-substring table is enough: riga[j] is the length of the run ending at
  // A[i - 1] and B[j - 1], and it needs only the diagonal value from the previous row.
  std::vector<int> riga(B.size() + 1, 0);
  int migliore = 0;
  std::size_t fineA = 0, fineB = 0;
  for (std::size_t i = 1; i <= A.size(); ++i) {
    int precedente = 0;  // the diagonal neighbour of the row before
    for (std::size_t j = 1; j <= B.size(); ++j) {
      const int sopra = riga[j];
      riga[j] = A[i - 1] == B[j - 1] ? precedente + 1 : 0;
      precedente = sopra;
      // Among runs of equal length the one ending later in A wins, which discards fewer tokens
      // from E.
      if (riga[j] > migliore || (riga[j] == migliore && riga[j] > 0 && i > fineA)) {
        migliore = riga[j];
        fineA = i;
        fineB = j;
      }
    }
  }
  std::vector<int> unita(E);
  // Falls back to plain concatenation when the run is too short to trust as the overlap, or when
  // the join would discard or skip more than maxOverlap tokens in total (the tail of E plus L up
  // to the run's end).
  if (migliore < minMatch || A.size() - fineA + fineB > m) {
    unita.insert(unita.end(), L.begin(), L.end());
    return unita;
  }
  unita.resize(E.size() - (A.size() - fineA));
  unita.insert(unita.end(), L.begin() + static_cast<std::ptrdiff_t>(fineB), L.end());
  return unita;
}

// The returned index is used directly as a token id; an empty vector gives 0.
int CoherePipeline::argmax(const std::vector<float>& scores) {
  // A plain loop: the first index of the largest value wins, as the vector
  // maximum search would give.
  int migliore = 0;
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (scores[i] > scores[migliore]) migliore = static_cast<int>(i);
  return migliore;
}

// ---- Loading ----

std::int64_t CoherePipeline::dimensionSize(const std::vector<std::int64_t>& shape,
                                           const ml::ShapeConstraint* constraint, int index) {
  // An index outside the shape yields 0, which probeCacheLength() treats as an empty cache.
  if (index < 0 || static_cast<std::size_t>(index) >= shape.size()) return 0;
  if (!constraint) return shape[index];
  switch (constraint->type) {
    case ml::ShapeConstraint::Type::enumerated: {
      // With a list of permitted shapes the largest size on this axis counts; shapes of too low a
      // rank are passed over, and if none is left the default shape decides.
      std::optional<std::int64_t> massimo;
      for (const auto& s : constraint->enumeratedShapes)
        if (s.size() > static_cast<std::size_t>(index)) massimo = std::max(massimo.value_or(s[index]), s[index]);
      return massimo.value_or(shape[index]);
    }
    case ml::ShapeConstraint::Type::range:
      if (constraint->sizeRanges.size() > static_cast<std::size_t>(index)) {
        // The pair is a start and a length, so the largest size is start + length - 1: start 1 and
        // length 108 give 108.
        const auto [posizione, lunghezza] = constraint->sizeRanges[index];
        return posizione + lunghezza - 1;
      }
      return shape[index];
    case ml::ShapeConstraint::Type::unspecified: return shape[index];
  }
  return shape[index];
}

// Reads the slot count from axis 2 of k_cache_0, the axis generateTokens() sizes with cacheLength.
// v1 is accepted on that alone. The other variants must also declare an attention_mask whose last
// axis has the same length, so a model that doesn't fit its variant fails at load and not in the
// middle of decoding.
int CoherePipeline::probeCacheLength(const Model& decoder, DecoderVariant variant, const std::string& path) {
  const auto* k = decoder.description().input("k_cache_0");
  if (!k || k->type != ml::FeatureType::multiArray || k->shape.size() != 4)
    throw CohereAsrError::decodingFailed("Decoder at " + path + " is not cache-external (missing rank-4 k_cache_0).");
  const auto slot = dimensionSize(k->shape, &k->constraint, 2);
  if (slot < 1)
    throw CohereAsrError::decodingFailed("Decoder at " + path + " declares an empty KV cache (k_cache_0 shape " +
                                         ml::shapeText(k->shape) + ").");
  const int cacheLength = static_cast<int>(slot);
  if (variant == DecoderVariant::v1) return cacheLength;
  const auto* m = decoder.description().input("attention_mask");
  if (m && m->type == ml::FeatureType::multiArray && !m->shape.empty() &&
      dimensionSize(m->shape, &m->constraint, static_cast<int>(m->shape.size()) - 1) == cacheLength)
    return cacheLength;
  throw CohereAsrError::decodingFailed("Decoder at " + path + ": static attention_mask length does not match the " +
                                       std::to_string(cacheLength) + "-slot KV cache (variant " +
                                       variantName(variant) + ").");
}

// Maps token ids to pieces from a JSON object with numeric keys. A value that is not a string
// rejects the whole file, while a key that is not an integer is only skipped. Malformed JSON
// leaves as the JSON library's own exception, not as a CohereAsrError.
std::map<int, std::string> CoherePipeline::loadVocabulary(const fs::path& folder) {
  const auto bytes = readBoundedFile(folder / "vocab.json");
  if (!bytes) throw fondamenta::Errore("Cannot read " + (folder / "vocab.json").string());
  const auto j = nlohmann::json::parse(*bytes);
  if (!j.is_object()) throw CohereAsrError::modelNotFound("Invalid vocab.json format");
  for (const auto& [chiave, valore] : j.items())
    if (!valore.is_string()) throw CohereAsrError::modelNotFound("Invalid vocab.json format");
  std::map<int, std::string> v;
  for (const auto& [chiave, valore] : j.items()) {
    std::string_view c = chiave;
    // from_chars takes no plus sign, so it is removed first; "+-5" must then be skipped, or it
    // would be read as -5.
    if (c.starts_with('+')) {
      c.remove_prefix(1);
      if (c.starts_with('-')) continue;
    }
    std::int64_t id = 0;
    // Parsed as 64 bits and checked against int afterwards, so an oversized key is skipped and not
    // narrowed to another id. The end pointer check refuses keys such as "12a".
    const auto [fine, err] = std::from_chars(c.data(), c.data() + c.size(), id);
    if (c.empty() || err != std::errc() || fine != c.data() + c.size())
      continue;
    if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) continue;
    v[static_cast<int>(id)] = valore.get<std::string>();
  }
  logger().info("Loaded vocabulary with " + std::to_string(v.size()) + " tokens");
  return v;
}

namespace {
// The compiled bundle, or the package beside it compiled for this load only.
std::shared_ptr<ml::Model> caricaModello(const fs::path& bundle, const ml::ModelConfiguration& c) {
  auto pacchetto = bundle;
  pacchetto.replace_extension(".mlpackage");
  // The compiled bundle wins when both exist. With neither, the plain load below is attempted and
  // reports the failure.
  if (!fs::exists(bundle) && fs::exists(pacchetto)) return ml::Model::loadCompilingTemporarily(pacchetto, c);
  return ml::Model::load(bundle, c);
}
}  // namespace

CoherePipeline::LoadedModels CoherePipeline::loadModels(const fs::path& encoderDirectory,
                                                        const fs::path& decoderDirectory,
                                                        const fs::path& vocabularyDirectory, DecoderVariant variant,
                                                        std::optional<ComputeUnits> computeUnits,
                                                        std::optional<ComputeUnits> encoderComputeUnits,
                                                        std::optional<ComputeUnits> decoderComputeUnits) {
  LoadedModels m;
  m.decoderVariant = variant;
  // The model's own setting comes first, then the shared one, then the default.
  m.encoderComputeUnits = encoderComputeUnits.value_or(computeUnits.value_or(defaultEncoderComputeUnits));
  m.decoderComputeUnits = decoderComputeUnits.value_or(computeUnits.value_or(defaultDecoderComputeUnits));
  ml::ModelConfiguration ce, cd;
  ce.computeUnits = m.encoderComputeUnits;
  cd.computeUnits = m.decoderComputeUnits;
  const auto encoderURL = encoderDirectory / "cohere_encoder.mlmodelc";
  const auto decoderURL = decoderDirectory / fileName(variant);
  auto pacchettoDecoder = decoderURL;
  pacchettoDecoder.replace_extension(".mlpackage");
  // Checked before the encoder is loaded, so a missing decoder fails without that cost.
  if (!fs::exists(decoderURL) && !fs::exists(pacchettoDecoder))
    throw CohereAsrError::modelNotFound("Decoder not found at " + decoderURL.string() + " (variant: " +
                                        variantName(variant) + ").");
  logger().info("Loading encoder from " + encoderURL.string() + " (" + computeUnitsLabel(m.encoderComputeUnits) + ")");
  m.encoder = caricaModello(encoderURL, ce);
  logger().info("Loading decoder from " + decoderURL.string() + " (" + computeUnitsLabel(m.decoderComputeUnits) + ")");
  m.decoder = caricaModello(decoderURL, cd);
  // Must precede the reads below: it throws unless k_cache_0 exists with rank 4. The element type
  // is taken from the same input, so the caches and masks are created in the type the model
  // declares.
  m.cacheLength = probeCacheLength(*m.decoder, variant, decoderURL.string());
  const auto* k = m.decoder->description().input("k_cache_0");
  m.cacheDataType = k ? k->dataType : DataType::Float16;
  logger().info("Decoder " + variantName(variant) + ": " + std::to_string(m.cacheLength) + "-slot KV cache");
  m.vocabulary = loadVocabulary(vocabularyDirectory);
  return m;
}

// ---- Transcription ----

int CoherePipeline::encoderOutputLength(int validMelFrames, int encoderFrames, int melFrames,
                                        int encoderFramesPerInput) {
  // Scales mel frames to encoder frames and rounds up, so a partly filled last frame counts: 1000
  // of 3500 frames give 1000 * 438 / 3500 = 125.14, hence 126. The result is capped at
  // encoderFrames but is at least 1.
  const double quota = std::ceil(static_cast<double>(validMelFrames) * encoderFramesPerInput / melFrames);
  return std::max(1, std::min(encoderFrames, static_cast<int>(quota)));
}

// Copies the mel into the fixed 1 x 128 x 3500 input and returns the hidden states with the number
// of frames that carry audio. Rows must already be padded to 3500; extra rows or frames are
// ignored. The model gets the unpadded count separately as feature_length.
std::pair<std::shared_ptr<ml::MultiArray>, int> CoherePipeline::runEncoder(const std::vector<std::vector<float>>& mel,
                                                                           int validFrames,
                                                                           const Model& encoder) const {
  if (mel.size() < kBande)
    throw CohereAsrError::encodingFailed("Encoder input needs " + std::to_string(kBande) + " mel rows, got " +
                                         std::to_string(mel.size()));
  auto ingresso = MultiArray::make({1, kBande, kQuadri}, DataType::Float32);
  auto* dati = static_cast<float*>(ingresso->data());
  for (int r = 0; r < kBande; ++r) {
    if (mel[r].size() < kQuadri)
      throw CohereAsrError::encodingFailed("Encoder input needs " + std::to_string(kQuadri) +
                                           " frames per mel row, got " + std::to_string(mel[r].size()));
    std::copy_n(mel[r].begin(), kQuadri, dati + static_cast<std::ptrdiff_t>(r) * kQuadri);
  }
  ml::DictionaryFeatureProvider in({{"input_features", ml::FeatureValue::make(ingresso)},
                                    {"feature_length", ml::FeatureValue::make(intero({1}, validFrames))}});
  const auto out = encoder.predict(in);
  const auto h = out->featureValue("hidden_states");
  if (!h || h->type() != ml::FeatureType::multiArray)
    throw CohereAsrError::encodingFailed("Encoder output missing 'hidden_states'");
  auto stati = h->multiArray();
  const int frames = stati->shape().size() > 1 ? static_cast<int>(stati->shape()[1]) : 0;
  return {stati, encoderOutputLength(validFrames, frames, kQuadri, kQuadriEncoder)};
}

// Greedy decoding, one token per step: the prompt is fed first, then each chosen token becomes the
// next input. The flag in the result is true when the step limit ended the loop and false when the
// end token did; the end token itself is not returned.
std::pair<std::vector<int>, bool> CoherePipeline::generateTokens(
    const std::shared_ptr<MultiArray>& encoderHiddenStates, int encoderLength, CohereAsrConfig::Language language,
    int budget, int noRepeatNgramSize, const Model& decoder, float repetitionPenalty, int cacheLength,
    DataType cacheDataType, bool hasStaticAttentionMask) const {
  constexpr int strati = CohereAsrConfig::decoderLayers;
  // Filled in the order k0, v0, k1, v1 and so on; the cache update below relies on it when it
  // computes 2 * k + j.
  std::vector<std::string> nomi;
  std::map<std::string, std::shared_ptr<MultiArray>> cache;
  for (int l = 0; l < strati; ++l)
    for (const char* p : {"k_cache_", "v_cache_"}) {
      nomi.push_back(p + std::to_string(l));
      auto a = MultiArray::make({1, CohereAsrConfig::decoderHeads, cacheLength, CohereAsrConfig::headDim},
                                cacheDataType);
      zeroFill(*a);
      cache[nomi.back()] = a;
    }
  const int frames = encoderHiddenStates->shape().size() > 1 ? static_cast<int>(encoderHiddenStates->shape()[1]) : 0;
  // The encoder length is fixed for the window, so one mask serves all steps, unlike the
  // self-attention mask, which depends on the step.
  const auto incrociata = makeCrossAttentionMask(frames, encoderLength, cacheDataType);
  const auto prompt = CohereAsrConfig::decoderPrompt(language);
  constexpr int P = CohereAsrConfig::promptLength;
  // The step that feeds the last prompt token already yields the first new token, hence the - 1: a
  // budget of 99 needs 10 + 99 - 1 = 108 steps. The cache caps this, since each step takes one
  // slot.
  const int limite = std::min(cacheLength, P + budget - 1);
  if (limite <= 0) return {{}, true};
  std::vector<int> nutriti, generati;
  int dato = prompt[0];
  for (int s = 0;; ++s) {
    std::map<std::string, ml::FeatureValue> in{
        {"input_id", ml::FeatureValue::make(intero({1, 1}, dato))},
        {"position_id", ml::FeatureValue::make(intero({1, 1}, s))},
        {"encoder_hidden_states", ml::FeatureValue::make(encoderHiddenStates)},
        {"cross_attention_mask", ml::FeatureValue::make(incrociata)},
        {"attention_mask",
         ml::FeatureValue::make(makeSelfAttentionMask(s, cacheLength, hasStaticAttentionMask, cacheDataType))}};
    for (const auto& n : nomi) in.emplace(n, ml::FeatureValue::make(cache[n]));
    const auto out = decoder.predict(ml::DictionaryFeatureProvider(std::move(in)));
    const auto l = out->featureValue("logits");
    if (!l || l->type() != ml::FeatureType::multiArray)
      throw CohereAsrError::decodingFailed("Decoder output missing 'logits'");
    auto punteggi = floatArray(*l->multiArray());
    applyRepetitionPenalty(punteggi, nutriti, repetitionPenalty);
    banRepeatedNgrams(punteggi, nutriti, noRepeatNgramSize);
    const int scelta = argmax(punteggi);
    nutriti.push_back(dato);
    // While the prompt lasts, the model's choice is discarded and the next prompt token is fed.
    // From step P - 1 on, the choice counts.
    if (s < P - 1) {
      dato = prompt[s + 1];
    } else {
      if (scelta == CohereAsrConfig::SpecialTokens::endOfSequence) return {generati, false};
      generati.push_back(scelta);
      dato = scelta;
    }
    for (int k = 0; k < strati; ++k)
      for (int j = 0; j < 2; ++j) {
        const auto& n = nomi[2 * k + j];
        const auto nuova = out->featureValue(n + "_out");
        if (!nuova || nuova->type() != ml::FeatureType::multiArray)
          throw CohereAsrError::decodingFailed("Missing updated cache for layer " + std::to_string(k));
        // The updated cache becomes the next step's input under the name without "_out"; without
        // this the decoder would forget the earlier tokens.
        cache[n] = nuova->multiArray();
      }
    // Tested after the token was stored, so the last permitted step still contributes its token.
    if (s + 1 == limite) return {generati, true};
  }
}

namespace {
// Tokens that fit behind the prompt: 108 slots leave 108 - 10 + 1 = 99, the + 1 because the last
// prompt step already produces one. A caller's limit can only lower this, and a negative one
// counts as 0.
int bilancio(int cacheLength, std::optional<int> maxNewTokens) {
  int b = std::max(0, cacheLength - CohereAsrConfig::promptLength + 1);
  if (maxNewTokens) b = *maxNewTokens < 0 ? 0 : std::min(b, *maxNewTokens);
  return b;
}

void avvisoLimite(int budget, int cacheLength) {
  CoherePipeline::logger().warning("Window hit the " + std::to_string(budget) + "-token decode cap without EOS (" +
                                   std::to_string(cacheLength) + "-slot cache); trailing speech in this window was dropped.");
}

std::string dueDecimali(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", x);
  return b;
}
}  // namespace

CoherePipeline::TranscriptionResult CoherePipeline::transcribeSingleWindow(
    const std::vector<float>& audio, const LoadedModels& models, CohereAsrConfig::Language language,
    std::optional<int> maxNewTokens, float repetitionPenalty, int noRepeatNgramSize) const {
  const double inizio = adesso();
  auto o = melExtractor_->compute(audio);
  auto [mel, validi] = CohereMelSpectrogram::padOrTrim(std::move(o.mel), o.validFrames, kQuadri);
  // Happens with fewer than 160 samples, which don't fill one hop.
  if (validi <= 0) throw CohereAsrError::invalidInput("Audio too short to extract mel features");
  TranscriptionResult r;
  double t = adesso();
  const auto [stati, lunghezza] = runEncoder(mel, validi, *models.encoder);
  r.encoderSeconds = adesso() - t;
  const int budget = bilancio(models.cacheLength, maxNewTokens);
  // The timer restarts here so that the budget arithmetic and encoder time stay out of
  // decoderSeconds.
  t = adesso();
  auto [ids, limite] = generateTokens(stati, lunghezza, language, budget, noRepeatNgramSize, *models.decoder,
                                      repetitionPenalty, models.cacheLength, models.cacheDataType,
                                      hasStaticAttentionMask(models.decoderVariant));
  r.decoderSeconds = adesso() - t;
  if (limite) avvisoLimite(budget, models.cacheLength);
  r.text = decodeText(ids, models.vocabulary);
  // Moved only after decodeText() has read the ids.
  r.tokenIds = std::move(ids);
  r.cappedWindows = limite ? 1 : 0;
  r.totalSeconds = adesso() - inizio;
  return r;
}

// Audio up to one window takes the single-window path. Longer audio is decoded in windows of 35 s
// starting 30 s apart: 1000000 samples give 0 to 560000 and 480000 to 1000000. maxNewTokens
// applies to each window, not to the whole recording.
CoherePipeline::TranscriptionResult CoherePipeline::transcribe(const std::vector<float>& audio,
                                                               const LoadedModels& models,
                                                               CohereAsrConfig::Language language,
                                                               std::optional<int> maxNewTokens,
                                                               float repetitionPenalty, int noRepeatNgramSize) const {
  if (audio.size() <= static_cast<std::size_t>(kFinestra))
    return transcribeSingleWindow(audio, models, language, maxNewTokens, repetitionPenalty, noRepeatNgramSize);
  const double inizio = adesso();
  TranscriptionResult r;
  const std::size_t n = audio.size();
  for (std::size_t k = 0;; ++k) {
    const std::size_t da = kPasso * k, a = std::min(n, da + kFinestra);
    const std::vector<float> pezzo(audio.begin() + static_cast<std::ptrdiff_t>(da),
                                   audio.begin() + static_cast<std::ptrdiff_t>(a));
    auto o = melExtractor_->compute(pezzo);
    auto [mel, validi] = CohereMelSpectrogram::padOrTrim(std::move(o.mel), o.validFrames, kQuadri);
    if (validi <= 0) throw CohereAsrError::invalidInput("Audio too short to extract mel features");
    double t = adesso();
    const auto [stati, lunghezza] = runEncoder(mel, validi, *models.encoder);
    const double enc = adesso() - t;
    const int budget = bilancio(models.cacheLength, maxNewTokens);
    t = adesso();
    auto [ids, limite] = generateTokens(stati, lunghezza, language, budget, noRepeatNgramSize, *models.decoder,
                                        repetitionPenalty, models.cacheLength, models.cacheDataType,
                                        hasStaticAttentionMask(models.decoderVariant));
    const double dec = adesso() - t;
    if (limite) {
      avvisoLimite(budget, models.cacheLength);
      ++r.cappedWindows;
    }
    r.encoderSeconds += enc;
    r.decoderSeconds += dec;
    logger().debug("Window " + std::to_string(k) + " [" + std::to_string(da / 16000) + "s-" +
                   std::to_string(a / 16000) + "s]: " + std::to_string(ids.size()) + " tokens, encoder " +
                   dueDecimali(enc) + "s, decoder " + dueDecimali(dec) + "s" + (limite ? " (hit decode cap)" : ""));
    // The shared 5 s are decoded twice, so the repeated tokens are removed by matching up to 48
    // tokens at the seam, with a run of at least 4. The first window meets an empty list and is
    // taken as it is.
    r.tokenIds = mergeWindowTokens(r.tokenIds, ids, 48, 4);
    // Stops as soon as a window reaches the end. A further window therefore starts only if more
    // than 80000 samples remain from its start, so it is never too short for mel features.
    if (da + kFinestra >= n) break;
  }
  // Decoded once from the merged ids, so spaces and byte pieces at the seams come out as they do
  // inside a window; trimming each window's text would lose the space between them.
  r.text = decodeText(r.tokenIds, models.vocabulary);
  r.totalSeconds = adesso() - inizio;
  return r;
}

}  // namespace sonetrakit
