/*
 * Loads an LS-EEND model with its metadata and runs it one chunk at a time. LSEENDInput holds the
 * features, the mask and the recurrent LSEENDState, and binds the model's state outputs to those
 * same arrays, so each predict leaves the state ready for the next chunk. The chunks of one stream
 * must therefore pass in order through one input, and its state arrays must be swapped through
 * setState. LSEENDModel keeps the metadata and a lock that runs predictions one by one.
 */
#include "Sonetrakit/Diarizer/LSEENDModel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

const AppLogger& registroLSEEND() {
  static const AppLogger l("LS-EEND Model");
  return l;
}

// Pairs a metadata key with the int member it fills. fromJson and toJson share one table of these,
// so a new integer field needs an entry there to be read and written.
struct Campo {
  const char* chiave;
  int LSEENDMetadata::*intero;
};

const std::vector<Campo>& campiInteri() {
  static const std::vector<Campo> c{
      {"chunk_size", &LSEENDMetadata::chunkSize},
      {"max_speakers", &LSEENDMetadata::maxSpeakers},
      {"sample_rate", &LSEENDMetadata::sampleRate},
      {"max_nspks", &LSEENDMetadata::maxNspks},
      {"hop_length", &LSEENDMetadata::hopLength},
      {"win_length", &LSEENDMetadata::winLength},
      {"n_mels", &LSEENDMetadata::nMels},
      {"context_size", &LSEENDMetadata::contextSize},
      {"subsampling", &LSEENDMetadata::subsampling},
      {"conv_delay", &LSEENDMetadata::convDelay},
      {"n_units", &LSEENDMetadata::nUnits},
      {"n_heads", &LSEENDMetadata::nHeads},
      {"enc_n_layers", &LSEENDMetadata::encNLayers},
      {"dec_n_layers", &LSEENDMetadata::decNLayers},
      {"conv_kernel_size", &LSEENDMetadata::convKernelSize},
  };
  return c;
}

// Drops each underscore and raises the letter after it: enc_n_layers becomes encNLayers.
std::string camel(const std::string& snake) {
  std::string r;
  bool su = false;
  for (char ch : snake) {
    if (ch == '_') {
      su = true;
      continue;
    }
    r += su ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    su = false;
  }
  return r;
}

// Pass azzera as false when the array is fully overwritten before it is read, since it is then not
// cleared.
LSEENDState::Array allineato(std::vector<std::int64_t> forma, bool azzera = true) {
  return ANEMemoryUtils::createAlignedArray(forma, ml::DataType::Float32, azzera);
}

void copiaIn(ml::MultiArray& a, std::span<const float> v) {
  // A non-contiguous array has gaps between its rows, where a plain memcpy would misplace values,
  // so those are set one by one. The caller must have matched the size of v to the array.
  if (a.isContiguous()) {
    std::memcpy(a.data(), v.data(), v.size() * sizeof(float));
    return;
  }
  for (std::size_t i = 0; i < v.size(); ++i) a.setLinear(static_cast<std::int64_t>(i), v[i]);
}

}  // namespace

LSEENDMetadata LSEENDMetadata::fromJson(const std::string& testo) {
  auto j = nlohmann::json::parse(testo);
  if (!j.is_object()) throw fondamenta::Errore("LS-EEND metadata is not a JSON object");
  LSEENDMetadata m;
  for (const auto& c : campiInteri()) {
    if (!j.contains(c.chiave)) throw fondamenta::Errore(std::string("LS-EEND metadata has no key ") + c.chiave);
    const auto& v = j[c.chiave];
    // Refuses 8.0 as well as strings, whereas the frame duration below takes either kind of
    // number.
    if (!v.is_number_integer())
      throw fondamenta::Errore(std::string("LS-EEND metadata key ") + c.chiave + " is not an integer");
    m.*(c.intero) = v.get<int>();
  }
  if (!j.contains("frame_duration_seconds") || !j["frame_duration_seconds"].is_number())
    throw fondamenta::Errore("LS-EEND metadata key frame_duration_seconds is missing or not a number");
  m.frameDurationSeconds = j["frame_duration_seconds"].get<float>();
  return m;
}

// Keys come out in camelCase, so the text is not in the form fromJson reads. The loop skips
// chunk_size because it was written first, and ordered_json keeps the order of insertion.
std::string LSEENDMetadata::toJson() const {
  nlohmann::ordered_json j;
  j["chunkSize"] = chunkSize;
  j["frameDurationSeconds"] = frameDurationSeconds;
  for (const auto& c : campiInteri())
    if (std::string(c.chiave) != "chunk_size") j[camel(c.chiave)] = this->*(c.intero);
  return j.dump();
}

// Zeroed arrays are the state at the start of a session, the same one reset returns to. Shapes
// follow the metadata, so a state fits models with the same sizes.
LSEENDState::LSEENDState(const LSEENDMetadata& m) {
  const std::int64_t H = m.headSize();
  encRetKv = allineato({m.encNLayers, 1, m.nHeads, H, H});
  encRetScale = allineato({m.encNLayers, 1});
  encConvCache = allineato({m.encNLayers, 1, m.convKernelSize, m.nUnits});
  cnnWindow = allineato({1, m.nUnits, 2 * m.convDelay});
  decRetKv = allineato({m.decNLayers, m.maxNspks, m.nHeads, H, H});
  decRetScale = allineato({m.decNLayers, 1});
}

// Makes arrays of its own, so later predictions on the source leave the copy unchanged. Zeroing is
// skipped because copyArray fills them.
LSEENDState LSEENDState::copy() const {
  LSEENDState s;
  for (auto [da, a] : {std::pair{&encRetKv, &s.encRetKv}, std::pair{&encRetScale, &s.encRetScale},
                       std::pair{&encConvCache, &s.encConvCache}, std::pair{&cnnWindow, &s.cnnWindow},
                       std::pair{&decRetKv, &s.decRetKv}, std::pair{&decRetScale, &s.decRetScale}}) {
    *a = allineato((*da)->shape(), false);
    ANEMemoryUtils::copyArray(**da, **a);
  }
  return s;
}

// Writes into the existing arrays, so output bindings made on them stay valid; both states must
// have the same shapes.
void LSEENDState::copyContents(const LSEENDState& o) {
  ANEMemoryUtils::copyArray(*o.encRetKv, *encRetKv);
  ANEMemoryUtils::copyArray(*o.encRetScale, *encRetScale);
  ANEMemoryUtils::copyArray(*o.encConvCache, *encConvCache);
  ANEMemoryUtils::copyArray(*o.cnnWindow, *cnnWindow);
  ANEMemoryUtils::copyArray(*o.decRetKv, *decRetKv);
  ANEMemoryUtils::copyArray(*o.decRetScale, *decRetScale);
}

// Clears in place, because new arrays would need another bindOutputBackings.
void LSEENDState::reset() {
  for (auto* a : {&encRetKv, &encRetScale, &encConvCache, &cnnWindow, &decRetKv, &decRetScale}) fill(**a, 0.0);
}

LSEENDInput::LSEENDInput(const LSEENDMetadata& m, std::optional<LSEENDState> state)
    : state_(state ? std::move(*state) : LSEENDState(m)) {
  melFeatures = allineato({1, m.inputMelFrames(), m.nMels});
  decoderMask = allineato({m.chunkSize});
  // Left uncleared because the model writes it before predict reads it.
  outputProbs = allineato({1, m.chunkSize, m.maxSpeakers}, false);
  bindOutputBackings();
}

// These names must agree with the table in featureValue and with the inputs the model declares.
std::set<std::string> LSEENDInput::featureNames() const {
  return {"features", "enc_kv", "enc_scale", "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale", "valid_mask"};
}

std::optional<ml::FeatureValue> LSEENDInput::featureValue(const std::string& n) const {
  const std::map<std::string, const LSEENDState::Array*> t{
      {"features", &melFeatures},         {"enc_kv", &state_.encRetKv},
      {"enc_scale", &state_.encRetScale}, {"enc_conv_cache", &state_.encConvCache},
      {"cnn_window", &state_.cnnWindow},  {"dec_kv", &state_.decRetKv},
      {"dec_scale", &state_.decRetScale}, {"valid_mask", &decoderMask}};
  auto i = t.find(n);
  if (i == t.end()) return std::nullopt;
  return ml::FeatureValue::make(*i->second);
}

void LSEENDInput::setState(LSEENDState s) {
  state_ = std::move(s);
  // Without this the model would go on writing to the replaced arrays and the new state would not
  // advance.
  bindOutputBackings();
}

// A state output lands in the array that featureValue hands in as the matching input: enc_kv_new
// is written to encRetKv, which is enc_kv for the next chunk.
void LSEENDInput::bindOutputBackings() {
  predictionOptions.outputBackings = {{"probs", outputProbs},
                                      {"enc_kv_new", state_.encRetKv},
                                      {"enc_scale_new", state_.encRetScale},
                                      {"enc_conv_cache_new", state_.encConvCache},
                                      {"cnn_window_new", state_.cnnWindow},
                                      {"dec_kv_new", state_.decRetKv},
                                      {"dec_scale_new", state_.decRetScale}};
}

// Sizes must match exactly, as a short block would leave old frames in the array. When no warmup
// is passed, the zeros in the mask are counted: 0 0 1 1 gives 2.
void LSEENDInput::update(std::span<const float> features, std::span<const float> mask, std::optional<int> warmup) {
  auto controlla = [](std::size_t nuovo, std::int64_t atteso) {
    if (static_cast<std::int64_t>(nuovo) != atteso)
      throw LSEENDError::invalidInputSize(fmt::format("Input size mismatch: new={} expected={}", nuovo, atteso));
  };
  controlla(mask.size(), decoderMask->count());
  copiaIn(*decoderMask, mask);
  controlla(features.size(), melFeatures->count());
  copiaIn(*melFeatures, features);
  warmupFrames = warmup ? *warmup : static_cast<int>(std::count(mask.begin(), mask.end(), 0.0f));
}

LSEENDModel::LSEENDModel(const fs::path& bundle, ml::ComputeUnits computeUnits) {
  ml::ModelConfiguration c;
  c.computeUnits = computeUnits;
  model_ = ml::Model::load(bundle, c);
  const auto& meta = model_->description().metadata;
  // The model carries its own settings as JSON text under this key; without it the shapes of the
  // input and state arrays are unknown.
  auto i = meta.find("config");
  if (meta.empty() || i == meta.end()) throw LSEENDError::initializationFailed("No `config` found in model metadata");
  metadata_ = LSEENDMetadata::fromJson(i->second);
}

std::vector<float> LSEENDModel::predict(LSEENDInput& input) const {
  std::lock_guard g(lock_);
  // Runs even when the whole chunk is warm-up and nothing will be returned, because the state has
  // to advance.
  model_->predict(input, input.predictionOptions);
  const int n = metadata_.chunkSize - input.warmupFrames;
  const int S = metadata_.maxSpeakers;
  if (n < 1 || S < 1) return {};
  const auto& passi = input.outputProbs->strides();
  // Rows are copied with memcpy, which needs the speakers of one frame to lie side by side.
  if (passi.empty() || passi.back() != 1) {
    std::string elenco;
    for (std::size_t k = 0; k < passi.size(); ++k) elenco += (k ? ", " : "") + std::to_string(passi[k]);
    throw LSEENDError::inferenceFailed("Probs innermost stride must be 1. CoreML model produced strides: [" + elenco +
                                       "].");
  }
  // Rows may be padded. With S 10, R 16 and 2 warm-up frames, copying starts at float 32 and
  // advances by 16, taking 10 each time, so the result is packed.
  const auto R = passi.size() >= 2 ? passi[passi.size() - 2] : S;
  std::vector<float> r(static_cast<std::size_t>(n) * static_cast<std::size_t>(S));
  const auto* base = static_cast<const float*>(input.outputProbs->data()) + R * input.warmupFrames;
  for (int f = 0; f < n; ++f)
    std::memcpy(r.data() + static_cast<std::size_t>(f) * S, base + static_cast<std::int64_t>(f) * R,
                static_cast<std::size_t>(S) * sizeof(float));
  return r;
}

fondamenta::Compito<std::shared_ptr<LSEENDModel>> LSEENDModel::load(ModelNames::LSEEND::Variant variant,
                                                                    ModelNames::LSEEND::StepSize stepSize,
                                                                    std::optional<fs::path> cacheDirectory,
                                                                    ml::ComputeUnits computeUnits) {
  const auto cartella = cacheDirectory ? *cacheDirectory : ModelHub::defaultModelsRoot();
  fs::create_directories(cartella);
  const auto repo = ModelNames::LSEEND::repo(variant);
  const auto repoFolder = cartella / folderName(repo);
  const auto file = ModelNames::LSEEND::modelFile(stepSize, variant);
  const auto sotto = subPath(repo);
  const std::string percorso = sotto ? std::string(*sotto) + "/" + file : file;
  const auto url = repoFolder / percorso;
  // A cached model is used without a download. The path is tested again afterwards, since a
  // download can finish without having produced this file.
  if (!fs::exists(url)) {
    registroLSEEND().info("Models not found in cache at " + url.string() + "; downloading " + percorso + "\u2026");
    co_await ModelHub::downloadPath(repo, percorso, repoFolder, DownloadConfig{1800, 1048576, 120, 4});
  }
  if (!fs::exists(url))
    throw LSEENDError::initializationFailed("HF download completed but mlmodelc missing at " + url.string() + ". " +
                                            "Expected HF path: " + file);
  co_return std::make_shared<LSEENDModel>(url, computeUnits);
}

}  // namespace sonetrakit
