/*
 * Holds the Canary language table, builds the recogniser's prompt from it, and finds, downloads
 * and loads the model set. The precision decides both which names are required on disk and which
 * encoder and decoder load opens, so download and load need the same one, as downloadAndLoad
 * ensures. Download hands back the folder without fetching when the models are present; load then
 * opens four models and the tokenizer from it.
 */
#include "Sonetrakit/Canary/CanaryConfig.hpp"

#include <algorithm>

#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

struct LinguaCanary {
  CanaryLanguage caso;
  const char* codice;
  std::int32_t id;
};

// Must stay in the order of CanaryLanguage, because linguaCanary uses the enum value as an index:
// english is 5 and finds the entry with code en and id 64. A new language needs the same place in
// both lists and a larger array size.
constexpr std::array<LinguaCanary, 25> kLingueCanary{{
    {CanaryLanguage::bulgarian, "bg", 46},   {CanaryLanguage::croatian, "hr", 58},
    {CanaryLanguage::czech, "cs", 59},       {CanaryLanguage::danish, "da", 60},
    {CanaryLanguage::dutch, "nl", 62},       {CanaryLanguage::english, "en", 64},
    {CanaryLanguage::estonian, "et", 66},    {CanaryLanguage::finnish, "fi", 70},
    {CanaryLanguage::french, "fr", 71},      {CanaryLanguage::german, "de", 78},
    {CanaryLanguage::greek, "el", 79},       {CanaryLanguage::hungarian, "hu", 89},
    {CanaryLanguage::italian, "it", 99},     {CanaryLanguage::latvian, "lv", 117},
    {CanaryLanguage::lithuanian, "lt", 120}, {CanaryLanguage::maltese, "mt", 127},
    {CanaryLanguage::polish, "pl", 150},     {CanaryLanguage::portuguese, "pt", 151},
    {CanaryLanguage::romanian, "ro", 154},   {CanaryLanguage::russian, "ru", 157},
    {CanaryLanguage::slovak, "sk", 167},     {CanaryLanguage::slovenian, "sl", 168},
    {CanaryLanguage::spanish, "es", 171},    {CanaryLanguage::swedish, "sv", 175},
    {CanaryLanguage::ukrainian, "uk", 192},
}};

// Valid only for the declared languages; the index is not checked.
const LinguaCanary& linguaCanary(CanaryLanguage l) { return kLingueCanary[static_cast<std::size_t>(l)]; }

const AppLogger& registroModelliCanary() {
  // Built on the first call, so it does not depend on the order in which globals are initialised.
  static const AppLogger r("CanaryModels");
  return r;
}

std::vector<std::string> nomiCanary(CanaryPrecision p) {
  const auto s = ModelNames::requiredModelNames(Repo::canary1bV2, CanaryPrecisions::rawValue(p));
  return {s.begin(), s.end()};
}

}  // namespace

const std::vector<CanaryPrecision>& CanaryPrecisions::allCases() {
  static const std::vector<CanaryPrecision> v{CanaryPrecision::int4, CanaryPrecision::fp16, CanaryPrecision::int8};
  return v;
}

std::string CanaryPrecisions::rawValue(CanaryPrecision p) {
  switch (p) {
    case CanaryPrecision::int4: return "int4";
    case CanaryPrecision::fp16: return "fp16";
    case CanaryPrecision::int8: return "int8";
  }
  // Reached only by a value outside the enum. With no default in the switch, compilers that check
  // for it can warn when a new precision is left out.
  return "int4";
}

std::optional<CanaryPrecision> CanaryPrecisions::fromRawValue(const std::string& raw) {
  // Compares against rawValue itself, so parsing and naming cannot drift apart; "FP16" gives
  // nullopt.
  for (auto p : allCases())
    if (rawValue(p) == raw) return p;
  return std::nullopt;
}

std::string CanaryPrecisions::encoderStem(CanaryPrecision p) {
  // int4 is the last branch here and in decoderStem, so a precision added to the enum gets the
  // int4 stems until both are extended.
  return p == CanaryPrecision::fp16 ? "Encoder" : p == CanaryPrecision::int8 ? "EncoderInt8" : "EncoderInt4";
}

std::string CanaryPrecisions::decoderStem(CanaryPrecision p) {
  return p == CanaryPrecision::fp16 ? "Decoder" : p == CanaryPrecision::int8 ? "DecoderInt8" : "DecoderInt4";
}

const std::vector<CanaryLanguage>& CanaryLanguages::allCases() {
  static const std::vector<CanaryLanguage> v = [] {
    // Taken from the table, so the list keeps the enum's order and needs no upkeep of its own.
    std::vector<CanaryLanguage> r;
    for (const auto& l : kLingueCanary) r.push_back(l.caso);
    return r;
  }();
  return v;
}

std::string CanaryLanguages::rawValue(CanaryLanguage l) { return linguaCanary(l).codice; }

std::optional<CanaryLanguage> CanaryLanguages::fromRawValue(const std::string& raw) {
  for (const auto& l : kLingueCanary)
    if (raw == l.codice) return l.caso;
  return std::nullopt;
}

std::int32_t CanaryLanguages::tokenId(CanaryLanguage l) { return linguaCanary(l).id; }

std::vector<std::int32_t> CanaryConfig::promptTokens(CanaryLanguage source, CanaryLanguage target, bool punctuation) {
  // Equal languages pass even outside English: it with it is accepted, and so is en with it, while
  // it with fr throws.
  if (source != CanaryLanguage::english && target != CanaryLanguage::english && source != target)
    throw ASRError::processingFailed("canary-1b-v2 only supports translation to or from English; " +
                                     CanaryLanguages::rawValue(source) + "\u2192" + CanaryLanguages::rawValue(target) +
                                     " is not a trained task");
  // Only places 4 to 6, counted from 0, vary. English to Italian without punctuation gives 16053,
  // 7, 4, 16, 64, 99, 6, 9, 11, 13; English to English with punctuation gives defaultPrompt.
  return {16053, 7, 4, 16, CanaryLanguages::tokenId(source), CanaryLanguages::tokenId(target), punctuation ? 5 : 6,
          9, 11, 13};
}

fs::path CanaryModels::defaultModelsDirectory() { return MLModelConfigurationUtils::defaultModelsDirectory(); }

bool CanaryModels::modelsExist(const fs::path& folder, CanaryPrecision precision) {
  return ModelFolder::modelsExist(folder, nomiCanary(precision));
}

// The coroutine takes its parameters by value, so they stay valid across the suspension at
// co_await.
fondamenta::Compito<fs::path> CanaryModels::download(CanaryPrecision precision, bool force,
                                                     ProgressHandler progressHandler) {
  const fs::path cartella = defaultModelsDirectory() / folderName(Repo::canary1bV2);
  if (force) {
    // Removes the repository's whole folder, along with any other precision kept there. The error
    // code keeps a failed removal from throwing, and the fetch goes ahead regardless.
    std::error_code ec;
    fs::remove_all(cartella, ec);
  } else if (modelsExist(cartella, precision)) {
    registroModelliCanary().info("Canary models already present at: " + cartella.string());
    // The progress handler is not called on this path.
    co_return cartella;
  }
  const std::string grezzo = CanaryPrecisions::rawValue(precision);
  registroModelliCanary().info("Downloading Canary models (" + grezzo + ") from HuggingFace...");
  auto scaricata = co_await ModelFolder::fetchRepository(Repo::canary1bV2, grezzo, std::move(progressHandler));
  registroModelliCanary().info("Successfully downloaded Canary models");
  co_return scaricata;
}

std::shared_ptr<mlcore::Model> CanaryModels::loadModel(const std::string& name, const fs::path& folder,
                                                       const mlcore::ModelConfiguration& config) {
  return ModelFolder::loadModel(name, folder, config, "Canary");
}

CanaryModels CanaryModels::load(const fs::path& folder, CanaryPrecision precision) {
  mlcore::ModelConfiguration a, b, c;
  a.computeUnits = mlcore::ComputeUnits::cpuOnly;
  // Encoder and decoder share this setting: int8 is held to the CPU, while int4 and fp16 may also
  // use the Neural Engine.
  b.computeUnits =
      precision == CanaryPrecision::int8 ? mlcore::ComputeUnits::cpuOnly : mlcore::ComputeUnits::cpuAndNeuralEngine;
  c.computeUnits = mlcore::ComputeUnits::cpuAndNeuralEngine;
  CanaryModels m;
  // If a later step throws, the shared pointers in m release the models already opened.
  m.preprocessor = loadModel("Preprocessor", folder, a);
  m.encoder = loadModel(CanaryPrecisions::encoderStem(precision), folder, b);
  m.decoder = loadModel(CanaryPrecisions::decoderStem(precision), folder, b);
  m.projection = loadModel("Projection", folder, c);
  m.tokenizer = std::make_shared<const Tokenizer>(folder / "vocab.json");
  registroModelliCanary().info("Loaded Canary (encoder/decoder: " + CanaryPrecisions::rawValue(precision) + ")");
  return m;
}

fondamenta::Compito<CanaryModels> CanaryModels::downloadAndLoad(CanaryPrecision precision,
                                                               ProgressHandler progressHandler) {
  // Passing false reuses models already on disk. Loading then runs synchronously inside this
  // coroutine, so it occupies the resuming thread until the tokenizer is built.
  auto cartella = co_await download(precision, false, std::move(progressHandler));
  co_return load(cartella, precision);
}

}  // namespace sonetrakit
