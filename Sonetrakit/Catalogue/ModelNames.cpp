/*
 * Model file names are built here by plain string work: given a Repo and an optional variant
 * string, requiredModelNames returns the set of names for that repository, with the per-family
 * namespaces supplying the pieces. Depending on the family, the variant is matched against raw
 * values, prefixes or fixed words, used directly as a file name, or ignored. Enumerators and their
 * strings sit in separate switches and lists, so adding one means updating each of them. The one
 * outside input is an environment variable read by Orvatts::defaultPlacement.
 */
#include "Sonetrakit/Catalogue/ModelNames.hpp"

#include <cctype>
#include <cstdlib>
#include <initializer_list>

namespace sonetrakit {

namespace {

// The views are copied into the set, so the result does not depend on the lifetime of the
// arguments; repeated names collapse into one.
NameSet nomiInsieme(std::initializer_list<std::string_view> nomi) {
  NameSet s;
  for (auto n : nomi) s.emplace(n);
  return s;
}

template <class C>
void nomiAggiungi(NameSet& s, const C& nomi) {
  for (const auto& n : nomi) s.emplace(n);
}

// substr from 0 never throws and shortens itself when s is shorter than p, so the comparison is
// then simply false.
bool nomiIniziaCon(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool nomiFinisceCon(std::string_view s, std::string_view p) {
  // The size test must come first: for a shorter s the subtraction would wrap and substr would
  // throw.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// The case whose raw value is exactly `v` (rawValue found by argument lookup).
template <class E>
std::optional<E> nomiDaGrezzo(std::initializer_list<E> casi, std::string_view v) {
  // The match is case-sensitive, so "INT8" finds nothing. Only the listed cases are tried: an
  // enumerator left out of a caller's list cannot be parsed even if rawValue knows it.
  for (auto c : casi)
    if (rawValue(c) == v) return c;
  return std::nullopt;
}

std::string nomiBundle(std::string_view stem) { return std::string(stem) + ".mlmodelc"; }

// These two lists drive both the variant lookup in requiredModelNames and LocalVQE::allModelFiles;
// a value missing here is never matched or listed.
constexpr LocalVqeVariant kNomiVqeVarianti[] = {LocalVqeVariant::v13, LocalVqeVariant::v12};
constexpr LocalVqeChunk kNomiVqeBlocchi[] = {LocalVqeChunk::realtime16ms, LocalVqeChunk::batch256ms};

// Each of these two-way choices gives its second string for any value but the one tested, so a
// third enumerator would silently share a name until it gets its own branch. The version in this
// stem has to agree with nomiVqeVersione.
std::string_view nomiVqeStem(LocalVqeVariant v) {
  return v == LocalVqeVariant::v12 ? "localvqe-v1.2-1.3M" : "localvqe-v1.3-4.8M";
}
std::string_view nomiVqeVersione(LocalVqeVariant v) { return v == LocalVqeVariant::v12 ? "v1.2" : "v1.3"; }
std::string_view nomiVqeBlocco(LocalVqeChunk c) { return c == LocalVqeChunk::realtime16ms ? "16ms" : "256ms"; }

// The three "unified" families: decoder, joint, vocabulary, metadata, and the
// offline encoder (full precision with the suffix "fp16") for variants that
// begin with "offline".
NameSet nomiUnificati(const std::optional<std::string>& variante, std::string_view decoder, std::string_view joint,
                      std::string_view encoder, std::string_view encoderInt8) {
  NameSet s = nomiInsieme({decoder, joint, "vocab.json", "metadata.json"});
  // "offline-fp16" selects the full precision encoder and any other "offline…" the int8 one. With
  // no variant, or another prefix, the set holds the four shared files and no encoder.
  if (variante && nomiIniziaCon(*variante, "offline"))
    s.emplace(nomiFinisceCon(*variante, "fp16") ? encoder : encoderInt8);
  return s;
}

// The audio part is in every result. "recognition" adds the backbone, "coreai" adds the codec, and
// "coreai-recognition" adds nothing; any other value, or none, takes backbone, codec and depth
// together.
NameSet nomiLfm3(const std::optional<std::string>& variante) {
  namespace L = ModelNames::LFM3Audio;
  NameSet backbone;
  for (auto stem : L::backboneStems) backbone.insert(L::coreMLFile(stem));
  backbone.insert(L::coreMLFile(L::headStem));
  NameSet audio = nomiInsieme({L::tokenizer, L::config, L::embedTokens});
  audio.insert(L::coreMLFile(L::audioEncoderStem));
  NameSet codec = nomiInsieme({L::codebookEmbedding, L::codecHead});
  codec.insert(L::coreMLFile(L::codecDecoderStem));
  NameSet depth = nomiInsieme({L::depthTables});
  depth.insert(L::coreMLFile(L::depthDecoderStem));
  NameSet s = audio;
  if (variante == "recognition") {
    // merge moves the elements out of the source set, which is fine as each source is a local used
    // once.
    s.merge(backbone);
  } else if (variante == "coreai") {
    s.merge(codec);
  } else if (variante == "coreai-recognition") {
  } else {
    s.merge(backbone);
    s.merge(codec);
    s.merge(depth);
  }
  return s;
}

// The text encoder, duration predictor, vocoder and two configuration files are common; the
// variant changes only the vector estimator. "dyn-int8" asks for one file with suffix "int8",
// "ane-int8" for three with fixed lengths, and anything else for the default estimator.
NameSet nomiSupertonic(const std::optional<std::string>& variante) {
  namespace S = ModelNames::Supertonic3;
  NameSet s = nomiInsieme({S::textEncoder, S::durationPredictor, S::vocoder, S::ttsConfig, S::unicodeIndexer});
  if (variante && nomiIniziaCon(*variante, "dyn-")) {
    // substr(4) drops the four-character prefix "dyn-", as it does "ane-" below; a prefix of
    // another length would need another offset.
    s.insert(S::vectorEstimatorFile(variante->substr(4), std::nullopt));
  } else if (variante && nomiIniziaCon(*variante, "ane-")) {
    for (int l : {128, 256, 512}) s.insert(S::vectorEstimatorFile(variante->substr(4), l));
  } else {
    s.emplace(S::vectorEstimator);
  }
  return s;
}

// Every language shares the models and the vocabulary; callers pass only what differs, such as the
// voice file.
NameSet nomiKokoroAne(std::initializer_list<std::string_view> altri) {
  NameSet s = nomiInsieme(altri);
  nomiAggiungi(s, ModelNames::KokoroAne::models);
  s.emplace(ModelNames::KokoroAne::vocabulary);
  return s;
}

}  // namespace

// These strings are also the variant values that requiredModelNames accepts for Repo::parakeetV3.
std::string_view rawValue(ParakeetEncoderPrecision p) {
  switch (p) {
    case ParakeetEncoderPrecision::int8: return "int8";
    case ParakeetEncoderPrecision::int8V2: return "int8-v2";
    case ParakeetEncoderPrecision::int4: return "int4";
  }
  // Reached only by a value that matches no enumerator, for instance after a cast; the result is
  // then an empty view.
  return {};
}

// Inverse of rawValue. The list has to name each precision again, or a new one would have a string
// that cannot be read back.
std::optional<ParakeetEncoderPrecision> parakeetEncoderPrecisionFromRawValue(std::string_view v) {
  return nomiDaGrezzo({ParakeetEncoderPrecision::int8, ParakeetEncoderPrecision::int8V2, ParakeetEncoderPrecision::int4},
                      v);
}

// int8 and int8V2 have separate files, so the two cannot stand in for each other when looking on
// disk.
std::string_view encoderFileName(ParakeetEncoderPrecision p) {
  switch (p) {
    case ParakeetEncoderPrecision::int8: return ModelNames::ASR::encoder;
    case ParakeetEncoderPrecision::int8V2: return ModelNames::ASR::encoderV2;
    case ParakeetEncoderPrecision::int4: return ModelNames::ASR::encoderInt4;
  }
  return {};
}

std::string_view rawValue(PocketTtsModelPlacement p) {
  switch (p) {
    case PocketTtsModelPlacement::gpu: return "gpu";
    case PocketTtsModelPlacement::ane: return "ane";
    case PocketTtsModelPlacement::aneState: return "ane-state";
  }
  return {};
}

// Inverse of the rawValue above; unknown text gives nullopt and the choice of a default is left to
// the caller.
std::optional<PocketTtsModelPlacement> pocketTtsModelPlacementFromRawValue(std::string_view v) {
  return nomiDaGrezzo({PocketTtsModelPlacement::gpu, PocketTtsModelPlacement::ane, PocketTtsModelPlacement::aneState},
                      v);
}

std::string_view rawValue(ChatterboxNanoOutputCapacity c) {
  return c == ChatterboxNanoOutputCapacity::standard ? "standard" : "extended";
}

std::optional<ChatterboxNanoOutputCapacity> chatterboxNanoOutputCapacityFromRawValue(std::string_view v) {
  return nomiDaGrezzo({ChatterboxNanoOutputCapacity::standard, ChatterboxNanoOutputCapacity::extended}, v);
}

// The vocoder size is twice the flow size for both capacities, 500 with 1000 and 1000 with 2000.
// Both numbers end up in file names, so changing one here changes which file is requested.
int flowSize(ChatterboxNanoOutputCapacity c) { return c == ChatterboxNanoOutputCapacity::standard ? 500 : 1000; }
int vocoderSize(ChatterboxNanoOutputCapacity c) { return c == ChatterboxNanoOutputCapacity::standard ? 1000 : 2000; }

namespace ModelNames {

namespace LFM3Audio {
std::string coreMLFile(std::string_view stem) { return "coreml/" + std::string(stem) + ".mlmodelc"; }
std::string coreAIBundle(std::string_view stem) { return "coreai/" + std::string(stem) + ".aimodel"; }
// The bundle is a directory, so its three files are listed one by one: stem "x" gives
// "coreai/x.aimodel/main.mlirb", then main.hash and metadata.json beside it.
std::vector<std::string> coreAIBundleFiles(std::string_view stem) {
  std::string b = coreAIBundle(stem);
  return {b + "/main.mlirb", b + "/main.hash", b + "/metadata.json"};
}
}  // namespace LFM3Audio

namespace LocalVQE {
// v12 with realtime16ms gives "localvqe-v1.2-1.3M-16ms.mlmodelc", while its key from variantKey is
// the shorter "v1.2-16ms". requiredModelNames maps the key to the file by trying each pair.
std::string fileName(LocalVqeVariant v, LocalVqeChunk c) {
  return std::string(nomiVqeStem(v)) + "-" + std::string(nomiVqeBlocco(c)) + ".mlmodelc";
}
std::string variantKey(LocalVqeVariant v, LocalVqeChunk c) {
  return std::string(nomiVqeVersione(v)) + "-" + std::string(nomiVqeBlocco(c));
}
std::string_view rawValue(LocalVqeVariant v) { return nomiVqeVersione(v); }
std::string_view rawValue(LocalVqeChunk c) { return nomiVqeBlocco(c); }
// Two versions times two chunk sizes, four files, with v13 before v12.
std::vector<std::string> allModelFiles() {
  std::vector<std::string> v;
  for (auto var : kNomiVqeVarianti)
    for (auto c : kNomiVqeBlocchi) v.push_back(fileName(var, c));
  return v;
}
}  // namespace LocalVQE

namespace ParakeetUnified {
// The configuration text goes into the name unchanged, and only the int8 form carries a suffix.
// requiredModelNames lists the offline encoders alone, not these.
std::string streamingEncoderFile(std::string_view configuration, bool fullPrecision) {
  return "parakeet_unified_encoder_streaming_" + std::string(configuration) +
         (fullPrecision ? ".mlmodelc" : "_int8.mlmodelc");
}
std::string offlineEncoderFile(bool fullPrecision) {
  return fullPrecision ? "parakeet_unified_encoder.mlmodelc" : "parakeet_unified_encoder_int8.mlmodelc";
}
}  // namespace ParakeetUnified

namespace Sortformer {
std::string_view rawValue(ModelPrecision p) { return p == ModelPrecision::fp16 ? "fp16" : "palettized"; }
// "palettized" and "fp16" are the only accepted strings; they equal the last part of the path that
// folder returns.
std::optional<ModelPrecision> modelPrecisionFromRawValue(std::string_view v) {
  return nomiDaGrezzo({ModelPrecision::fp16, ModelPrecision::palettized}, v);
}
std::string_view folder(ModelPrecision p) { return p == ModelPrecision::fp16 ? "v3/fp16" : "v3/palettized"; }
// The file stems do not follow the enumerator names (balanced is "Low", highContext is "High"), so
// the mapping has to be spelled out case by case.
std::string_view modelName(Variant v) {
  switch (v) {
    case Variant::fastV2: return "Sortformer_v2";
    case Variant::fastV2_1: return "Sortformer_v2.1";
    case Variant::balancedV2: return "SortformerNvidiaLow_v2";
    case Variant::balancedV2_1: return "SortformerNvidiaLow_v2.1";
    case Variant::highContextV2: return "SortformerNvidiaHigh_v2";
    case Variant::highContextV2_1: return "SortformerNvidiaHigh_v2.1";
    case Variant::efficientV2_1: return "SortformerEfficient_v2.1";
  }
  return {};
}
// Built once on first use and returned by reference, so callers may keep the reference. A variant
// added to modelName must be added here too, or allModelFiles leaves it out.
const std::vector<Variant>& allVariants() {
  static const std::vector<Variant> tutte = {Variant::fastV2,        Variant::fastV2_1,        Variant::balancedV2,
                                             Variant::balancedV2_1,  Variant::highContextV2,   Variant::highContextV2_1,
                                             Variant::efficientV2_1};
  return tutte;
}
// fp16 with fastV2_1 gives "v3/fp16/Sortformer_v2.1.mlmodelc".
std::string modelFile(ModelPrecision precision, Variant variant) {
  return std::string(folder(precision)) + "/" + std::string(modelName(variant)) + ".mlmodelc";
}
std::string modelFile(Variant variant) { return modelFile(ModelPrecision::fp16, variant); }
std::string offlineModelFile(ModelPrecision precision) {
  return std::string(folder(precision)) + "/" + std::string(offlineStem) + ".mlmodelc";
}
// Covers the fp16 folder only; palettized files and the offline model are not in this list.
std::vector<std::string> allModelFiles() {
  std::vector<std::string> v;
  for (auto var : allVariants()) v.push_back(modelFile(ModelPrecision::fp16, var));
  return v;
}
}  // namespace Sortformer

namespace LSEEND {
constexpr Variant kLseendVarianti[] = {Variant::ami, Variant::callhome, Variant::dihard2, Variant::dihard3};
constexpr StepSize kLseendPassi[] = {StepSize::step100ms, StepSize::step200ms, StepSize::step300ms,
                                     StepSize::step400ms, StepSize::step500ms};
std::string_view description(Variant v) {
  switch (v) {
    case Variant::ami: return "ls_eend_ami";
    case Variant::callhome: return "ls_eend_ch";
    case Variant::dihard2: return "ls_eend_dih2";
    case Variant::dihard3: return "ls_eend_dih3";
  }
  return {};
}
// The result type has no empty value, so an unmatched variant falls back to the dihard3
// repository.
Repo repo(Variant v) {
  switch (v) {
    case Variant::ami: return Repo::lseendAmi;
    case Variant::callhome: return Repo::lseendCallHome;
    case Variant::dihard2: return Repo::lseendDihard2;
    case Variant::dihard3: return Repo::lseendDihard3;
  }
  return Repo::lseendDihard3;
}
// The enumerator's number counts hundreds of milliseconds: value 3 gives "3" + "00ms" = "300ms".
std::string description(StepSize s) { return std::to_string(static_cast<int>(s)) + "00ms"; }
std::optional<StepSize> stepSizeFromRawValue(int v) {
  // The range is checked before the cast, because static_cast would accept any number: 0 and 6
  // give nullopt, 1 to 5 pass.
  if (v < 1 || v > 5) return std::nullopt;
  return static_cast<StepSize>(v);
}
std::string modelName(StepSize s, Variant v) { return std::string(description(v)) + "_" + description(s); }
// The step appears twice, as folder and as the end of the stem: value 2 with dihard2 gives
// "200ms/ls_eend_dih2_200ms.mlmodelc".
std::string modelFile(StepSize s, Variant v) { return description(s) + "/" + modelName(s, v) + ".mlmodelc"; }
std::vector<std::string> modelFiles(StepSize s, Variant v) { return {modelFile(s, v)}; }
// Four variants times five steps, 20 paths, with all the steps of one variant together.
std::vector<std::string> allModelFiles() {
  std::vector<std::string> r;
  for (auto v : kLseendVarianti)
    for (auto s : kLseendPassi) r.push_back(modelFile(s, v));
  return r;
}
}  // namespace LSEEND

namespace PocketTTS {
std::string_view flowStepFile(bool secondVersion) { return secondVersion ? flowlmStepV2 : flowlmStep; }
// The mimi decoder and the constants are needed in every placement. gpu and ane each add a
// prefill, a step and the fused flow decoder, while aneState has one model in their place.
// secondVersion changes the step file for gpu only.
NameSet requiredModels(bool secondVersion, PocketTtsModelPlacement placement) {
  switch (placement) {
    case PocketTtsModelPlacement::gpu:
      return nomiInsieme({condPrefill, flowStepFile(secondVersion), flowDecoderFused, mimiDecoder, constants});
    case PocketTtsModelPlacement::ane:
      return nomiInsieme({condPrefillAne, flowlmStepAne, flowDecoderFused, mimiDecoder, constants});
    case PocketTtsModelPlacement::aneState:
      return nomiInsieme({pocketState, mimiDecoder, constants});
  }
  return {};
}
}  // namespace PocketTTS

namespace StyleTTS2 {
// The count must equal a bucket size exactly; nothing is rounded up, and a count that is not
// listed gives an empty set. Callers with a real token count have to pick the bucket first.
NameSet bucketModels(int tokenCount) {
  for (int b : bucketSizes)
    if (b == tokenCount)
      return {"bert_fp16_t" + std::to_string(b) + ".mlmodelc",
              "fused_diffusion_sampler_fp16_t" + std::to_string(b) + ".mlmodelc"};
  return {};
}
}  // namespace StyleTTS2

namespace Supertonic3 {
// The length always precedes the suffix: length 256 with suffix "int8" gives
// "VectorEstimator_v2_L256_int8".
std::string vectorEstimatorName(const std::optional<std::string>& suffix, std::optional<int> length) {
  std::string n = "VectorEstimator_v2";
  if (length) n += "_L" + std::to_string(*length);
  if (suffix) n += "_" + *suffix;
  return n;
}
std::string vectorEstimatorFile(const std::optional<std::string>& suffix, std::optional<int> length) {
  std::string f = vectorEstimatorName(suffix, length) + ".mlmodelc";
  // Only the plain estimator lies at the top level; as soon as a suffix or a length is given the
  // file is looked for under variantsFolder.
  if (!suffix && !length) return f;
  return std::string(variantsFolder) + "/" + f;
}
}  // namespace Supertonic3

namespace Ombrel {
std::string synthesizerFile(int size) { return "synthesizer_f" + std::to_string(size) + ".mlmodelc"; }
}  // namespace Ombrel

namespace Orvatts {
// The variable is read again on every call, so a change during the run takes effect. Surrounding
// white space and case are ignored: " ANE\n" gives "ane". Unset, empty or unknown values give
// "gpu".
std::string defaultPlacement() {
  const char* v = std::getenv("SONETRAKIT_ORVATTS_VARIANT");
  if (v) {
    std::string_view s = v;
    auto spazio = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && spazio(s.front())) s.remove_prefix(1);
    while (!s.empty() && spazio(s.back())) s.remove_suffix(1);
    std::string basso;
    // The cast to unsigned char is required, since tolower is undefined for negative char values
    // such as the bytes of non-ASCII text.
    for (char c : s) basso += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (basso == "gpu" || basso == "ane") return basso;
  }
  return "gpu";
}
// The placement is used as a folder name as given, so "ane" yields "ane/TextEncoder.mlmodelc".
// Only the text encoder and the decoder depend on it; the two vocoders, tokens and configuration
// are shared.
NameSet requiredModels(std::string_view placement) {
  std::string p(placement);
  return {p + "/TextEncoder.mlmodelc", p + "/FmDecoder.mlmodelc", std::string(vocoder282), std::string(vocoder555),
          std::string(tokens), std::string(config)};
}
}  // namespace Orvatts

namespace ChatterboxNano {
// Standard capacity gives "FlowMean-N500-fp16.mlmodelc" here and "HiFT-T1000-fp16.mlmodelc" from
// vocoderFile; use the same capacity for both so that the sizes match.
std::string flowFile(ChatterboxNanoOutputCapacity c) {
  return "FlowMean-N" + std::to_string(flowSize(c)) + "-fp16.mlmodelc";
}
std::string vocoderFile(ChatterboxNanoOutputCapacity c) {
  return "HiFT-T" + std::to_string(vocoderSize(c)) + "-fp16.mlmodelc";
}
}  // namespace ChatterboxNano

// Each case decides for itself what the variant means. Families that compare it with fixed words
// fall back to a default set on an unknown value, and others never look at it. Comparing an empty
// optional with a string is false, so no variant takes the same default path.
NameSet requiredModelNames(Repo repo, const std::optional<std::string>& variant) {
  const auto& v = variant;
  switch (repo) {
    case Repo::qorS1Forms: return nomiInsieme({QorS1Forms::model});
    case Repo::vad: return nomiInsieme({VAD::model});
    case Repo::localVqe: {
      for (auto var : kNomiVqeVarianti)
        for (auto c : kNomiVqeBlocchi)
          if (v && LocalVQE::variantKey(var, c) == *v) return {LocalVQE::fileName(var, c)};
      // An unknown key is treated like no key: the result is every file rather than an empty set.
      auto tutti = LocalVQE::allModelFiles();
      return NameSet(tutti.begin(), tutti.end());
    }
    case Repo::parakeetV3: {
      auto precisione = v ? parakeetEncoderPrecisionFromRawValue(*v) : std::nullopt;
      // A missing or unrecognised precision ends up as int8.
      return nomiInsieme({ASR::preprocessor, encoderFileName(precisione.value_or(ParakeetEncoderPrecision::int8)),
                          ASR::decoder, ASR::jointV3});
    }
    // These repositories share one file layout; parakeetV2 below differs only in its joint model.
    case Repo::parakeetNerix:
    case Repo::parakeetUltra:
    case Repo::tarsil2:
    case Repo::tarsil25:
    case Repo::vask3:
    case Repo::vask3Clean: return nomiInsieme({ASR::preprocessor, ASR::encoder, ASR::decoder, ASR::jointV3});
    case Repo::parakeetV2: return nomiInsieme({ASR::preprocessor, ASR::encoder, ASR::decoder, ASR::joint});
    case Repo::parakeetCtc110m:
    case Repo::parakeetCtc06b: return nomiInsieme({CTC::melSpectrogram, CTC::audioEncoder});
    case Repo::senseVoiceSmall: {
      std::string_view modello = v == "int8"   ? SenseVoice::modelInt8
                                 : v == "fp32" ? SenseVoice::modelFp32
                                               : SenseVoice::model;
      return nomiInsieme({SenseVoice::preprocessor, modello});
    }
    case Repo::nemotron35TranscribeLite:
      return nomiInsieme({NemotronTranscribeLite::encoder, NemotronTranscribeLite::ctcHead,
                          NemotronTranscribeLite::vocabulary, NemotronTranscribeLite::melWindow,
                          NemotronTranscribeLite::melFilterbank});
    case Repo::lfm3Audio: return nomiLfm3(v);
    case Repo::lfm3AudioCoreAI: {
      auto f = LFM3Audio::coreAIBundleFiles(LFM3Audio::coreAIAudioStem);
      NameSet s(f.begin(), f.end());
      // The depth decoder is left out only for "recognition"; no variant at all includes it.
      if (v != "recognition") nomiAggiungi(s, LFM3Audio::coreAIBundleFiles(LFM3Audio::coreAIDepthDecoderStem));
      return s;
    }
    case Repo::campPlus: return nomiInsieme({CampPlus::preprocessor, CampPlus::model});
    case Repo::fsmnVad: return nomiInsieme({FsmnVad::preprocessor, FsmnVad::model});
    case Repo::paraformerLargeZh:
      return nomiInsieme({ParaformerZh::preprocessor, ParaformerZh::encoder, ParaformerZh::encoderInt8,
                          ParaformerZh::cifAlphas, ParaformerZh::decoder, ParaformerZh::decoderInt8});
    case Repo::parakeetJa: return nomiInsieme({TDTJa::preprocessor, TDTJa::encoder, TDTJa::decoder, TDTJa::joint});
    case Repo::parakeetEou160:
    case Repo::parakeetEou320:
    case Repo::parakeetEou1280:
      return nomiInsieme({ParakeetEOU::encoder, ParakeetEOU::decoder, ParakeetEOU::joint, ParakeetEOU::vocabulary});
    case Repo::nemotronStreaming2240:
    case Repo::nemotronStreaming1120:
    case Repo::nemotronStreaming560: {
      namespace N = NemotronStreaming;
      return nomiInsieme({N::preprocessor, N::encoderInt8, N::decoder, N::joint, N::decoderJoint, N::tokenizer,
                          N::metadata});
    }
    case Repo::parakeetUnified:
      // The full precision name is passed before the int8 one, in the parameter order of
      // nomiUnificati; swapped, the two precisions would be exchanged without an error.
      return nomiUnificati(v, ParakeetUnified::decoder, ParakeetUnified::joint, ParakeetUnified::offlineEncoderFile(true),
                           ParakeetUnified::offlineEncoderFile(false));
    case Repo::nemotronUnified:
      return nomiUnificati(v, NemotronUnified::decoder, NemotronUnified::joint, NemotronUnified::encoder,
                           NemotronUnified::encoderInt8);
    case Repo::nemotronMultilingual: {
      namespace N = NemotronMultilingualStreaming;
      return nomiInsieme({N::preprocessor, N::encoder, N::decoder, N::joint, N::decoderJoint, N::decoderJointNoEncProj,
                          N::jointNoEncProjBatched});
    }
    case Repo::diarizer:
      if (v == "offline")
        return nomiInsieme({OfflineDiarizer::segmentation, OfflineDiarizer::fbank, OfflineDiarizer::embedding,
                            OfflineDiarizer::pldaRho, OfflineDiarizer::pldaParameters});
      return nomiInsieme({Diarizer::segmentation, Diarizer::embedding});
    case Repo::kokoro: return nomiInsieme({G2P::encoder, G2P::decoder, G2P::vocabulary});
    case Repo::kokoroAne: return nomiKokoroAne({KokoroAne::voiceHeart});
    case Repo::kokoroAneZh: return nomiKokoroAne({KokoroAne::voiceZh, KokoroAne::g2pw});
    case Repo::kokoroAneJa: return nomiKokoroAne({KokoroAne::voiceJa});
    case Repo::sortformer: {
      // The variant is itself the file path, such as a result of modelFile, and is returned
      // without being compared with the known names.
      if (v) return {*v};
      auto f = Sortformer::allModelFiles();
      return NameSet(f.begin(), f.end());
    }
    case Repo::nemotron3Diarization:
      if (v) return {*v};
      return nomiInsieme({Nemotron3::silenceEmbedding, Nemotron3::preEncodeProjection});
    case Repo::lseendAmi:
    case Repo::lseendCallHome:
    case Repo::lseendDihard2:
    case Repo::lseendDihard3: {
      // Unlike the two cases above, the variant comes without its extension:
      // "200ms/ls_eend_dih2_200ms" becomes the path that modelFile builds.
      if (v) return {*v + ".mlmodelc"};
      auto f = LSEEND::allModelFiles();
      return NameSet(f.begin(), f.end());
    }
    // Always the first version on the gpu; other combinations come from calling
    // PocketTTS::requiredModels directly.
    case Repo::pocketTts: return PocketTTS::requiredModels(false, PocketTtsModelPlacement::gpu);
    case Repo::multilingualG2p: return nomiInsieme({MultilingualG2P::encoder, MultilingualG2P::decoder});
    case Repo::parakeetTdtCtc110m: return nomiInsieme({ASR::preprocessor, ASR::decoder, ASR::joint});
    case Repo::cohereTranscribeCoreml: {
      // "v1" and "v2" have to be asked for by name; everything else takes the third decoder.
      std::string_view decoder = v == "v2"   ? CohereTranscribe::decoderV2
                                 : v == "v1" ? CohereTranscribe::decoderV1
                                             : CohereTranscribe::decoderV3;
      return nomiInsieme({CohereTranscribe::encoder, CohereTranscribe::vocabulary, decoder});
    }
    case Repo::canary1bV2: {
      // int4 is the starting choice. Each test below replaces encoder and decoder together, so the
      // two never differ in precision.
      std::string_view enc = Canary::encoderInt4Stem, dec = Canary::decoderInt4Stem;
      if (v == "fp16") enc = Canary::encoderStem, dec = Canary::decoderStem;
      if (v == "int8") enc = Canary::encoderInt8Stem, dec = Canary::decoderInt8Stem;
      NameSet s = nomiInsieme({Canary::preprocessor, Canary::projection, Canary::vocabulary});
      s.insert(nomiBundle(enc));
      s.insert(nomiBundle(dec));
      return s;
    }
    case Repo::styletts2: {
      if (v == "all") {
        NameSet s;
        // merge gathers the pair of each bucket into one set, so "all" covers every size in
        // bucketSizes.
        for (int b : StyleTTS2::bucketSizes) s.merge(StyleTTS2::bucketModels(b));
        return s;
      }
      if (v == "t64") return StyleTTS2::bucketModels(64);
      if (v == "t128") return StyleTTS2::bucketModels(128);
      if (v == "t256") return StyleTTS2::bucketModels(256);
      // An unknown variant, or none, takes the base models instead of a bucket.
      NameSet s;
      nomiAggiungi(s, StyleTTS2::baseModels);
      return s;
    }
    case Repo::supertonic3: return nomiSupertonic(v);
    case Repo::neuTts: {
      NameSet s;
      nomiAggiungi(s, NeuTts::models);
      return s;
    }
    // A variant passed in wins; the environment is consulted only when there is none.
    case Repo::orvatts: return Orvatts::requiredModels(v ? *v : Orvatts::defaultPlacement());
    case Repo::ombrelMicro:
    case Repo::ombrelNano: {
      NameSet s = nomiInsieme({Ombrel::encoder});
      // The encoder is shared, and a synthesizer is required for each listed size, since no
      // variant narrows the choice.
      for (int n : Ombrel::synthesizerSizes) s.insert(Ombrel::synthesizerFile(n));
      return s;
    }
    case Repo::quillonInt8:
    case Repo::quillonFp32:
    case Repo::quillonV12Int8:
    case Repo::quillonV12Fp32: return nomiInsieme({Quillon::text, Quillon::acoustic, Quillon::vocabulary});
    case Repo::chatterbox: {
      NameSet s;
      nomiAggiungi(s, Chatterbox::models);
      return s;
    }
    case Repo::chatterboxNano: {
      // Only the exact word "extended" selects the larger models. Flow and vocoder names then come
      // from the same capacity.
      auto c = v == "extended" ? ChatterboxNanoOutputCapacity::extended : ChatterboxNanoOutputCapacity::standard;
      return {std::string(ChatterboxNano::prefill), std::string(ChatterboxNano::decode), ChatterboxNano::flowFile(c),
              ChatterboxNano::vocoderFile(c)};
    }
  }
  // A repository without a case above ends here with an empty set, which a caller cannot tell from
  // one that needs no files.
  return {};
}

}  // namespace ModelNames

// Without a variant there is no file to name, so the result is empty; otherwise the
// configuration's own precision picks the folder.
std::optional<std::string> SortformerConfig::modelFile() const {
  if (!modelVariant) return std::nullopt;
  return ModelNames::Sortformer::modelFile(precision, *modelVariant);
}

}  // namespace sonetrakit
