/*
 * Keeps the fixed file names of the model families as compile-time constants, grouped in one
 * namespace per family, and declares the functions that build names depending on a variant,
 * precision, size or placement. A caller picks enum values, gets back relative paths or a NameSet,
 * and resolves them against the repository folder. The general entry is requiredModelNames, keyed
 * by Repo, while some families declare a narrower set of their own. SortformerConfig comes after
 * the names because it stores Sortformer enums, and the Sortformer namespace is then reopened for
 * functions that use the finished struct. No mutable state is declared here.
 */
#pragma once
// The file names every model family opens inside its repository folder, and the
// set that must be present before a repository counts as installed. Names are
// relative paths (they may contain "/"); a model is a compiled bundle folder
// ending in ".mlmodelc".
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Sonetrakit/Catalogue/Repo.hpp"

namespace sonetrakit {

using NameSet = std::set<std::string>;

// Voice enhancer's variant and chunk mode, in declaration order.
enum class LocalVqeVariant { v13, v12 };
// A scoped enum does not convert to int or to text by itself, so names and keys go through the
// LocalVQE functions, which take a variant and a chunk mode together. Two variants and two modes
// give four combinations.
enum class LocalVqeChunk { realtime16ms, batch256ms };

enum class ParakeetEncoderPrecision { int8, int8V2, int4 };
std::string_view rawValue(ParakeetEncoderPrecision);
// The optional result leaves room for text that names no case, so test it before dereferencing.
// Text read from settings should come through here rather than through a cast from a number,
// because the numeric values of the enumerators shift when a case is inserted.
std::optional<ParakeetEncoderPrecision> parakeetEncoderPrecisionFromRawValue(std::string_view);
std::string_view encoderFileName(ParakeetEncoderPrecision);

enum class PocketTtsPrecision { fp16, int8 };
// Placement is separate from PocketTtsPrecision: requiredModels in PocketTTS takes a placement and
// no precision, so the set of names it returns cannot depend on the precision.
enum class PocketTtsModelPlacement { gpu, ane, aneState };
std::string_view rawValue(PocketTtsModelPlacement);
std::optional<PocketTtsModelPlacement> pocketTtsModelPlacementFromRawValue(std::string_view);

enum class ChatterboxNanoOutputCapacity { standard, extended };
std::string_view rawValue(ChatterboxNanoOutputCapacity);
std::optional<ChatterboxNanoOutputCapacity> chatterboxNanoOutputCapacityFromRawValue(std::string_view);
int flowSize(ChatterboxNanoOutputCapacity);
int vocoderSize(ChatterboxNanoOutputCapacity);

namespace ModelNames {

// The names `repo` needs on disk for `variant` (compared exactly).
NameSet requiredModelNames(Repo repo, const std::optional<std::string>& variant = std::nullopt);

namespace QorS1Forms {
inline constexpr std::string_view model = "qor_s1_forms_fp16_options32.mlmodelc";
// Repeats the model name without its ".mlmodelc" ending. The two literals are independent, so
// renaming the bundle means editing both.
inline constexpr std::string_view stem = "qor_s1_forms_fp16_options32";
}  // namespace QorS1Forms

namespace Diarizer {
inline constexpr std::string_view segmentation = "pyannote_segmentation.mlmodelc";
inline constexpr std::string_view embedding = "wespeaker_v2.mlmodelc";
}  // namespace Diarizer

namespace OfflineDiarizer {
inline constexpr std::string_view segmentation = "Segmentation.mlmodelc";
inline constexpr std::string_view fbank = "FBank.mlmodelc";
inline constexpr std::string_view embedding = "Embedding.mlmodelc";
inline constexpr std::string_view pldaRho = "PldaRho.mlmodelc";
inline constexpr std::string_view pldaParameters = "plda-parameters.json";
}  // namespace OfflineDiarizer

namespace ASR {
inline constexpr std::string_view preprocessor = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoder = "Encoder.mlmodelc";
inline constexpr std::string_view encoderV2 = "Encoder_v2.mlmodelc";
// The suffix styles differ within this family: "Encoder_v2" has an underscore, while "EncoderInt4"
// and "JointDecisionv3" have none. A name therefore cannot be derived from a base name and a
// version by one rule; take the constant as written.
inline constexpr std::string_view encoderInt4 = "EncoderInt4.mlmodelc";
inline constexpr std::string_view decoder = "Decoder.mlmodelc";
inline constexpr std::string_view joint = "JointDecision.mlmodelc";
inline constexpr std::string_view jointV3 = "JointDecisionv3.mlmodelc";
inline constexpr std::string_view ctcHead = "CtcHead.mlmodelc";
inline constexpr std::string_view vocabulary = "parakeet_vocab.json";
}  // namespace ASR

namespace CTC {
inline constexpr std::string_view melSpectrogram = "MelSpectrogram.mlmodelc";
inline constexpr std::string_view audioEncoder = "AudioEncoder.mlmodelc";
// The same "vocab.json" is used by several families, and names such as "Preprocessor.mlmodelc"
// recur too. A name identifies a file only together with its repository folder, so files of two
// repositories must not be merged into one directory.
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace CTC

namespace NemotronTranscribeLite {
inline constexpr std::string_view encoder = "coreml/lite_encoder_w48.mlmodelc";
inline constexpr std::string_view ctcHead = "coreml/lite_ctc_head_w48.mlmodelc";
// A stem is the last path component without folder or extension:
// "coreml/lite_encoder_w48.mlmodelc" gives "lite_encoder_w48". The path and the stem are written
// out separately and have to change together.
inline constexpr std::string_view encoderStem = "lite_encoder_w48";
inline constexpr std::string_view ctcHeadStem = "lite_ctc_head_w48";
inline constexpr std::string_view vocabulary = "assets/vocab.json";
inline constexpr std::string_view melWindow = "assets/mel_window.bin";
inline constexpr std::string_view melFilterbank = "assets/mel_filterbank.bin";
}  // namespace NemotronTranscribeLite

namespace LFM3Audio {
// The backbone chunks, in order.
inline constexpr std::string_view backboneStems[] = {"LFM3-A-C4160-int8b32", "LFM3-B-C4160-int8b32"};
// The stems in this namespace carry neither folder nor extension, so they are not paths that can
// be opened. The asset constants below are already complete relative paths and must not be passed
// through the functions that take a stem.
inline constexpr std::string_view headStem = "LFM3-Head-int8b32";
inline constexpr std::string_view audioEncoderStem = "AudioEncoder-fp16";
inline constexpr std::string_view depthDecoderStem = "DepthDecoder-fp16";
inline constexpr std::string_view codecDecoderStem = "CodecDecoder-fp16";
inline constexpr std::string_view coreAIAudioStem = "LFM3-Audio-u8b32-f16L20-23";
inline constexpr std::string_view coreAIDepthDecoderStem = "DepthDecoder-fp16-gpu";
inline constexpr std::string_view config = "assets/config.json";
inline constexpr std::string_view tokenizer = "assets/tokenizer.json";
inline constexpr std::string_view embedTokens = "assets/embed_tokens.f16.bin";
inline constexpr std::string_view codebookEmbedding = "assets/codebook_embedding.f16.bin";
inline constexpr std::string_view depthTables = "assets/depth_tables.f16.bin";
inline constexpr std::string_view codecHead = "assets/codec_head.f32.bin";
std::string coreMLFile(std::string_view stem);
std::string coreAIBundle(std::string_view stem);
// Returns several paths for one stem, whereas coreAIBundle returns a single string. Code that
// handles the files of a bundle one by one needs this list; code that refers to the bundle as a
// whole needs the other.
std::vector<std::string> coreAIBundleFiles(std::string_view stem);
}  // namespace LFM3Audio

namespace SenseVoice {
inline constexpr std::string_view preprocessor = "SenseVoicePreprocessor.mlmodelc";
inline constexpr std::string_view model = "SenseVoiceSmall.mlmodelc";
inline constexpr std::string_view modelInt8 = "SenseVoiceSmall_int8.mlmodelc";
inline constexpr std::string_view modelFp32 = "SenseVoiceSmall_fp32.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace SenseVoice

namespace CampPlus {
inline constexpr std::string_view preprocessor = "CamPlusPreprocessor_v2.mlmodelc";
inline constexpr std::string_view model = "CamPlusPlus_v2.mlmodelc";
}  // namespace CampPlus

namespace FsmnVad {
inline constexpr std::string_view preprocessor = "FsmnVadPreprocessor.mlmodelc";
inline constexpr std::string_view model = "FsmnVad.mlmodelc";
}  // namespace FsmnVad

namespace Canary {
inline constexpr std::string_view preprocessor = "Preprocessor.mlmodelc";
inline constexpr std::string_view projection = "Projection.mlmodelc";
// From here the encoder and decoder names are stems, unlike the two complete bundle names above.
// "Encoder" needs the ".mlmodelc" ending before it matches the form of "Preprocessor.mlmodelc";
// used as it stands it names a different path.
inline constexpr std::string_view encoderStem = "Encoder";
inline constexpr std::string_view encoderInt4Stem = "EncoderInt4";
inline constexpr std::string_view encoderInt8Stem = "EncoderInt8";
inline constexpr std::string_view decoderStem = "Decoder";
inline constexpr std::string_view decoderInt4Stem = "DecoderInt4";
inline constexpr std::string_view decoderInt8Stem = "DecoderInt8";
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace Canary

namespace ParaformerZh {
inline constexpr std::string_view preprocessor = "ParaformerPreprocessor.mlmodelc";
inline constexpr std::string_view encoder = "ParaformerEncoder.mlmodelc";
inline constexpr std::string_view encoderInt8 = "ParaformerEncoder_int8.mlmodelc";
inline constexpr std::string_view cifAlphas = "ParaformerCifAlphas.mlmodelc";
inline constexpr std::string_view decoder = "ParaformerDecoder.mlmodelc";
inline constexpr std::string_view decoderInt8 = "ParaformerDecoder_int8.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace ParaformerZh

namespace TDTJa {
inline constexpr std::string_view preprocessor = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoder = "Encoder.mlmodelc";
// The version suffix is joined directly to the word, as in "Decoderv2", and the joint bundle is
// spelled "Jointerv2" here but "JointDecision" in ASR. The ASR constants cannot stand in for
// these, even though the preprocessor and encoder names are equal.
inline constexpr std::string_view decoder = "Decoderv2.mlmodelc";
inline constexpr std::string_view joint = "Jointerv2.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace TDTJa

namespace VAD {
inline constexpr std::string_view model = "silero-vad-unified-256ms-v6.2.1.mlmodelc";
}  // namespace VAD

namespace LocalVQE {
std::string fileName(LocalVqeVariant, LocalVqeChunk);
std::string variantKey(LocalVqeVariant, LocalVqeChunk);
std::vector<std::string> allModelFiles();
// "v1.3", "v1.2"; "16ms", "256ms".
std::string_view rawValue(LocalVqeVariant);
// Both overloads take enums declared in the outer sonetrakit namespace, but they live in
// ModelNames::LocalVQE, where argument-dependent lookup does not search. Callers outside this
// namespace have to qualify the call or bring the name in with a using-declaration.
std::string_view rawValue(LocalVqeChunk);
}  // namespace LocalVQE

namespace ParakeetEOU {
inline constexpr std::string_view encoder = "streaming_encoder.mlmodelc";
inline constexpr std::string_view decoder = "decoder.mlmodelc";
inline constexpr std::string_view joint = "joint_decision.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace ParakeetEOU

namespace NemotronStreaming {
inline constexpr std::string_view preprocessor = "preprocessor.mlmodelc";
inline constexpr std::string_view encoder = "encoder.mlmodelc";
// This encoder sits in an "encoder/" subfolder, while the plain encoder is a bundle at the top
// level. Code that creates or lists directories must handle the extra path component. The names
// are lower case, unlike "Encoder.mlmodelc" in ASR, which matters on a case-sensitive volume.
inline constexpr std::string_view encoderInt8 = "encoder/encoder_int8.mlmodelc";
inline constexpr std::string_view decoder = "decoder.mlmodelc";
inline constexpr std::string_view joint = "joint.mlmodelc";
inline constexpr std::string_view decoderJoint = "decoder_joint.mlmodelc";
inline constexpr std::string_view tokenizer = "tokenizer.json";
inline constexpr std::string_view metadata = "metadata.json";
}  // namespace NemotronStreaming

namespace NemotronUnified {
inline constexpr std::string_view decoder = "nemotron_unified_decoder.mlmodelc";
inline constexpr std::string_view joint = "nemotron_unified_joint_decision_single_step.mlmodelc";
inline constexpr std::string_view encoder = "nemotron_unified_encoder.mlmodelc";
inline constexpr std::string_view encoderInt8 = "nemotron_unified_encoder_int8.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
inline constexpr std::string_view metadata = "metadata.json";
}  // namespace NemotronUnified

namespace ParakeetUnified {
inline constexpr std::string_view shippedConfiguration = "70_13_13";
inline constexpr std::string_view decoder = "parakeet_unified_decoder.mlmodelc";
inline constexpr std::string_view joint = "parakeet_unified_joint_decision_single_step.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
inline constexpr std::string_view metadata = "metadata.json";
// The configuration is a string view and is not checked by the type system, so a misspelt one
// still compiles. shippedConfiguration is the value declared for it here. The bool is easy to
// misread at a call site: true asks for full precision.
std::string streamingEncoderFile(std::string_view configuration, bool fullPrecision);
std::string offlineEncoderFile(bool fullPrecision);
}  // namespace ParakeetUnified

namespace NemotronMultilingualStreaming {
inline constexpr std::string_view preprocessor = "preprocessor.mlmodelc";
inline constexpr std::string_view encoder = "encoder.mlmodelc";
inline constexpr std::string_view decoder = "decoder.mlmodelc";
inline constexpr std::string_view joint = "joint.mlmodelc";
inline constexpr std::string_view decoderJoint = "decoder_joint.mlmodelc";
inline constexpr std::string_view decoderJointNoEncProj = "decoder_joint_noencproj.mlmodelc";
inline constexpr std::string_view jointNoEncProjBatched = "joint_noencproj_batched.mlmodelc";
// An ".mlpackage" is Core ML's uncompiled package form, which has to be compiled before it can be
// loaded, while the ".mlmodelc" names above are already compiled. The package names share their
// stems with the compiled ones, so "encoder.mlpackage" and "encoder.mlmodelc" can lie side by side
// in one folder.
inline constexpr std::string_view preprocessorPackage = "preprocessor.mlpackage";
inline constexpr std::string_view encoderPackage = "encoder.mlpackage";
inline constexpr std::string_view decoderPackage = "decoder.mlpackage";
inline constexpr std::string_view jointPackage = "joint.mlpackage";
inline constexpr std::string_view tokenizer = "tokenizer.json";
inline constexpr std::string_view metadata = "metadata.json";
}  // namespace NemotronMultilingualStreaming

namespace Nemotron3 {
inline constexpr std::string_view silenceEmbedding = "learnable_sil_emb.bin";
inline constexpr std::string_view preEncodeProjection = "pre_encode_proj_t.bin";
inline constexpr std::string_view weightsVersion = "ga-2026-09-23";
// The leading dot makes this a hidden file on Unix-like systems. A listing or copy step that skips
// hidden entries will leave it behind.
inline constexpr std::string_view weightsMarker = ".sonetrakit-nemotron3-weights";
}  // namespace Nemotron3

namespace Sortformer {
enum class ModelPrecision { fp16, palettized };
// Each of the seven cases has a SortformerConfig preset function of the same name, and the
// efficient one has no v2 counterpart. Adding a case means extending that list and allVariants, as
// well as the functions here that switch on a variant. LSEEND declares an unrelated enum also
// called Variant, so qualify the name where both are in view.
enum class Variant { fastV2, fastV2_1, balancedV2, balancedV2_1, highContextV2, highContextV2_1, efficientV2_1 };
std::string_view rawValue(ModelPrecision);
std::optional<ModelPrecision> modelPrecisionFromRawValue(std::string_view);
std::string_view folder(ModelPrecision);
std::string_view modelName(Variant);
const std::vector<Variant>& allVariants();
inline constexpr std::string_view offlineStem = "SortformerOffline_v2.1";
inline constexpr Variant defaultVariant = Variant::fastV2_1;
inline constexpr std::string_view defaultFolder = "v3/fp16";
// Spells out the default choice in full: defaultFolder, a slash, then "Sortformer_v2.1.mlmodelc",
// for defaultVariant fastV2_1 at fp16. Nothing ties these literals to the enum constant, so
// changing the default means changing the variant, folder and file together.
inline constexpr std::string_view defaultModelFile = "v3/fp16/Sortformer_v2.1.mlmodelc";
std::string modelFile(ModelPrecision precision, Variant variant);
std::string modelFile(Variant variant);
std::string offlineModelFile(ModelPrecision precision);
std::vector<std::string> allModelFiles();
}  // namespace Sortformer

namespace LSEEND {
enum class Variant { ami, callhome, dihard2, dihard3 };
// Numbering starts at 1, so the underlying value is the step in units of 100 ms: step300ms is 3,
// which stands for 300 ms. Zero is not a case, and a value-initialised StepSize{} is therefore not
// one of the enumerators. Keep the cases consecutive, since the later values are implied by
// position.
enum class StepSize { step100ms = 1, step200ms, step300ms, step400ms, step500ms };
std::string_view description(Variant);
Repo repo(Variant);
std::string description(StepSize);
// Takes the underlying number, from 1 to 5, not a duration in milliseconds: pass 2 for 200 ms, not
// 200. The result is optional because an int can hold values that match no case.
std::optional<StepSize> stepSizeFromRawValue(int);
inline constexpr Variant defaultVariant = Variant::dihard3;
inline constexpr StepSize defaultStepSize = StepSize::step100ms;
std::string modelName(StepSize, Variant);
std::string modelFile(StepSize, Variant);
std::vector<std::string> modelFiles(StepSize, Variant);
std::vector<std::string> allModelFiles();
}  // namespace LSEEND

namespace PocketTTS {
inline constexpr std::string_view condStep = "cond_step.mlmodelc";
inline constexpr std::string_view condPrefill = "cond_prefill.mlmodelc";
inline constexpr std::string_view condPrefillAne = "cond_prefill_ane.mlmodelc";
inline constexpr std::string_view flowlmStep = "flowlm_step.mlmodelc";
inline constexpr std::string_view flowlmStepV2 = "flowlm_stepv2.mlmodelc";
inline constexpr std::string_view flowlmStepAne = "flowlm_step_ane.mlmodelc";
inline constexpr std::string_view flowDecoder = "flow_decoder.mlmodelc";
inline constexpr std::string_view flowDecoderFused = "flow_decoder_fused.mlmodelc";
inline constexpr std::string_view pocketState = "pocket_state.mlmodelc";
inline constexpr std::string_view mimiDecoder = "mimi_decoder.mlmodelc";
inline constexpr std::string_view mimiEncoderV2 = "mimi_encoderv2.mlmodelc";
inline constexpr std::string_view mimiEncoderV3 = "mimi_encoderv3.mlmodelc";
inline constexpr std::string_view constants = "constants_bin";
inline constexpr std::string_view speakerProjectionWeight = "speaker_proj_weight.bin";
inline constexpr std::string_view encoderRecoverPinv = "encoder_recover_pinv.bin";
namespace StateFunction {
inline constexpr std::string_view writeState = "write_state";
inline constexpr std::string_view prefill = "prefill";
inline constexpr std::string_view generate = "generate";
inline constexpr std::string_view decode = "decode";
inline constexpr std::string_view generateDecode = "generate_decode";
}  // namespace StateFunction
std::string_view flowStepFile(bool secondVersion);
// The result is a set, so a name shared by two roles counts once, and iteration follows string
// order, not load order. The constants are string views and do not convert implicitly to the set's
// std::string elements, so insert them with emplace or an explicit std::string.
NameSet requiredModels(bool secondVersion, PocketTtsModelPlacement placement);
}  // namespace PocketTTS

namespace StyleTTS2 {
inline constexpr std::string_view baseModels[] = {
    "text_encoder_fp16.mlmodelc",        "bert_fp16.mlmodelc",
    "ref_encoder_fp16.mlmodelc",         "fused_diffusion_sampler_fp16.mlmodelc",
    "duration_predictor_fp16.mlmodelc",  "fused_f0n_har_source.mlmodelc",
    "decoder_pre_fp16.mlmodelc",         "decoder_upsample_fp16.mlmodelc"};
// Sizes are ascending, so a first-fit scan finds the smallest that holds a count: 100 tokens lead
// to 128, exactly 128 stays at 128, and 257 finds no entry. Keep the order when adding a size. The
// eight base models above carry no size in their names.
inline constexpr int bucketSizes[] = {64, 128, 256};
NameSet bucketModels(int tokenCount);
}  // namespace StyleTTS2

namespace Supertonic3 {
inline constexpr std::string_view textEncoder = "TextEncoder_v2.mlmodelc";
inline constexpr std::string_view durationPredictor = "DurationPredictor_v2.mlmodelc";
inline constexpr std::string_view vectorEstimator = "VectorEstimator_v2.mlmodelc";
inline constexpr std::string_view vocoder = "Vocoder.mlmodelc";
inline constexpr std::string_view variantsFolder = "VectorEstimatorVariants";
inline constexpr std::string_view ttsConfig = "tts.json";
inline constexpr std::string_view unicodeIndexer = "unicode_indexer.json";
// Suffix and length are independent, giving four combinations of present and absent. An absent
// suffix and a present but empty string are different values of the optional, so pass std::nullopt
// when there is no suffix.
std::string vectorEstimatorName(const std::optional<std::string>& suffix, std::optional<int> length);
std::string vectorEstimatorFile(const std::optional<std::string>& suffix, std::optional<int> length);
}  // namespace Supertonic3

namespace Ombrel {
inline constexpr std::string_view encoder = "encoder.mlmodelc";
// The spacing is uneven: steps of 128 up to 1024, then a jump to 2048. A size must therefore be
// looked up, not computed by rounding to a multiple of 128: 1152 is such a multiple but is not
// listed, and the next listed size is 2048.
inline constexpr int synthesizerSizes[] = {256, 384, 512, 640, 768, 896, 1024, 2048};
std::string synthesizerFile(int size);
}  // namespace Ombrel

namespace Quillon {
inline constexpr std::string_view text = "QuillonText.mlmodelc";
inline constexpr std::string_view acoustic = "QuillonAcoustic.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace Quillon

namespace Orvatts {
inline constexpr std::string_view vocoder282 = "vocoder/Vocoder282.mlmodelc";
inline constexpr std::string_view vocoder555 = "vocoder/Vocoder555.mlmodelc";
inline constexpr std::string_view tokens = "tokens.txt";
inline constexpr std::string_view config = "config.json";
// SONETRAKIT_ORVATTS_VARIANT (trimmed, lower-cased: "gpu" or "ane"), read on each call; else "gpu".
std::string defaultPlacement();
// The placement arrives as a string, so the caller decides which one applies. When it comes from
// defaultPlacement, read it once and reuse the value: that function consults the environment on
// each call, and a change in between would make the checked files differ from the loaded ones.
NameSet requiredModels(std::string_view placement);
}  // namespace Orvatts

namespace MultilingualG2P {
inline constexpr std::string_view encoder = "MultilingualG2PEncoder.mlmodelc";
inline constexpr std::string_view decoder = "MultilingualG2PDecoder.mlmodelc";
}  // namespace MultilingualG2P

namespace CohereTranscribe {
inline constexpr std::string_view encoder = "cohere_encoder.mlmodelc";
inline constexpr std::string_view decoderV1 = "cohere_decoder_cache_external.mlmodelc";
// The first decoder has no version suffix, and the later two add "_v2" and "_v3" before the
// extension. The three are distinct bundles that can coexist in one folder, so finding one says
// nothing about the others.
inline constexpr std::string_view decoderV2 = "cohere_decoder_cache_external_v2.mlmodelc";
inline constexpr std::string_view decoderV3 = "cohere_decoder_cache_external_v3.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
}  // namespace CohereTranscribe

namespace G2P {
inline constexpr std::string_view encoder = "G2PEncoder.mlmodelc";
inline constexpr std::string_view decoder = "G2PDecoder.mlmodelc";
inline constexpr std::string_view vocabulary = "g2p_vocab.json";
inline constexpr std::string_view vocabularyStem = "g2p_vocab";
}  // namespace G2P

namespace KokoroAne {
// A plain array whose length follows from its initialiser; iterate over it or use std::size
// instead of repeating the count. The g2pw bundle and the voice files are kept outside it, and
// "af_heart.bin" lies at the top level while the other two voices are under "voices/".
inline constexpr std::string_view models[] = {
    "KokoroAlbert.mlmodelc",    "KokoroPostAlbert.mlmodelc", "KokoroAlignment.mlmodelc", "KokoroProsody_v2.mlmodelc",
    "KokoroNoise_v2.mlmodelc", "KokoroVocoder.mlmodelc",    "KokoroTail_v2.mlmodelc"};
inline constexpr std::string_view g2pw = "g2pw/g2pw.mlmodelc";
inline constexpr std::string_view vocabulary = "vocab.json";
inline constexpr std::string_view voiceHeart = "af_heart.bin";
inline constexpr std::string_view voiceZh = "voices/zf_001.bin";
inline constexpr std::string_view voiceJa = "voices/jf_alpha.bin";
}  // namespace KokoroAne

namespace NeuTts {
inline constexpr std::string_view models[] = {"LM-Prefill-T768-M2048-fp16.mlmodelc",
                                              "LM-Decode-M2048-fp16-stateful.mlmodelc",
                                              "NeuCodec-Decoder-fp16.mlmodelc"};
inline constexpr std::string_view tokenizer = "tokenizer.json";
}  // namespace NeuTts

namespace Chatterbox {
inline constexpr std::string_view models[] = {"T3-Prefill-T256-M1024-fp16.mlmodelc",
                                              "T3-Decode-M1024-fp16-stateful.mlmodelc", "Flow-N500-fp16.mlmodelc",
                                              "HiFT-T1000-fp16.mlmodelc"};
inline constexpr std::string_view assets[] = {"tables/tables.safetensors", "tables/voice-default.safetensors",
                                              "tokenizer/grapheme_mtl_merged_expanded_v1.json"};
}  // namespace Chatterbox

namespace ChatterboxNano {
inline constexpr std::string_view prefill = "T3Nano-Prefill-T512-M1536-fp16.mlmodelc";
inline constexpr std::string_view decode = "T3Nano-Decode-M1536-fp16-stateful.mlmodelc";
std::string flowFile(ChatterboxNanoOutputCapacity);
std::string vocoderFile(ChatterboxNanoOutputCapacity);
inline constexpr std::string_view assets[] = {"tables/tables.safetensors", "tables/voice-default.safetensors",
                                              "tokenizer/vocab.json", "tokenizer/merges.txt",
                                              "tokenizer/added_tokens.json"};
}  // namespace ChatterboxNano

}  // namespace ModelNames

// The geometry and constants of a streaming Sortformer pipeline; it must match
// the model file it is used with. A default-constructed value is a hand-made
// configuration with the default preset's geometry and no model variant.
struct SortformerConfig {
  // Empty by default, even though the default geometry equals a published preset. Equal numbers
  // therefore do not imply a variant; geometry is compared with hasSameGeometry or matches.
  std::optional<ModelNames::Sortformer::Variant> modelVariant;
  ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
  // This field, preEncoderDims, subsamplingFactor, the sample rate, the mel settings and maxIndex
  // are not parameters of make, so they keep their defaults unless assigned afterwards. The field
  // order also differs from make's parameter order: a third positional value in a braced
  // initialiser sets numSpeakers, whereas the third argument of make sets chunkLen.
  int numSpeakers = 4;
  int preEncoderDims = 512;
  int subsamplingFactor = 8;
  // Counted in frames after subsampling, as are the two contexts. With the defaults one such frame
  // is 8 mel frames, or 0.08 s, so the core chunk of 6 covers 0.48 s and the right context of 7
  // makes the model wait for another 0.56 s of audio.
  int chunkLen = 6;
  int chunkLeftContext = 1;
  int chunkRightContext = 7;
  int fifoLen = 40;
  int spkcacheLen = 188;
  // With chunkLen 6 and fifoLen 40 the range that make allows is 6 to 46, so 31 is kept, 60
  // becomes 46 and 2 becomes 6. Assigning the field directly bypasses this clamp, and so does
  // changing chunkLen or fifoLen after make has returned.
  int spkcacheUpdatePeriod = 31;
  int spkcacheSilFramesPerSpk = 3;
  bool debugMode = false;
  int sampleRate = 16000;
  // In samples, like melStride. At 16000 Hz the window is 25 ms and the stride 10 ms, so
  // neighbouring windows share 240 samples. Changing the sample rate alone changes both durations.
  int melWindow = 400;
  int melStride = 160;
  int melFeatures = 128;
  float silenceThreshold = 0.2f;
  float predScoreThreshold = 0.25f;
  float scoresBoostLatest = 0.05f;
  float strongBoostRate = 0.75f;
  float weakBoostRate = 1.5f;
  float minPosScoresRate = 0.5f;
  int maxIndex = 99999;

  // The normalising initialiser: chunk length at least 1, cache at least
  // (silence frames + 1) per slot, update period clamped into
  // [chunk length, FIFO length + chunk length]. Values whose derived counts
  // leave the integer range are refused with a configuration error.
  static SortformerConfig make(std::optional<ModelNames::Sortformer::Variant> modelVariant = std::nullopt,
                               ModelNames::Sortformer::ModelPrecision precision =
                                   ModelNames::Sortformer::ModelPrecision::fp16,
                               int chunkLen = 6, int chunkLeftContext = 1, int chunkRightContext = 7, int fifoLen = 40,
                               int spkcacheLen = 188, int spkcacheUpdatePeriod = 31, int spkcacheSilFramesPerSpk = 3,
                               float silenceThreshold = 0.2f, float predScoreThreshold = 0.25f,
                               float scoresBoostLatest = 0.05f, float strongBoostRate = 0.75f,
                               float weakBoostRate = 1.5f, float minPosScoresRate = 0.5f, bool debugMode = false);

  // The published variants' presets; `defaultPreset` is the fast v2.1 one.
  static SortformerConfig defaultPreset();
  static SortformerConfig fastV2();
  static SortformerConfig fastV2_1();
  static SortformerConfig balancedV2();
  static SortformerConfig balancedV2_1();
  static SortformerConfig highContextV2();
  static SortformerConfig highContextV2_1();
  static SortformerConfig efficientV2_1();

  float frameDurationSeconds() const {
    // The operands are converted to float before the division; in integers, 160 * 8 / 16000 would
    // truncate to 0. With the defaults it gives 1280 / 16000 = 0.08 s per output frame.
    return static_cast<float>(melStride) * static_cast<float>(subsamplingFactor) / static_cast<float>(sampleRate);
  }
  // The whole model input including both contexts: (6 + 1 + 7) * 8 = 112 mel frames by default, of
  // which coreChunkMelFrames counts the 48 that are new in each step. The arithmetic is in int,
  // and fields assigned by hand have not passed make's range check.
  int chunkMelFrames() const { return (chunkLen + chunkLeftContext + chunkRightContext) * subsamplingFactor; }
  int coreChunkMelFrames() const { return chunkLen * subsamplingFactor; }
  // Same chunk mel frames, FIFO and cache capacity; nothing else is compared.
  bool hasSameGeometry(const SortformerConfig& other) const {
    // The chunk is compared as a total, so 6 + 1 + 7 and 7 + 1 + 6 both give 112 and count as
    // equal, although their core chunks are 48 and 56 mel frames. Code that depends on how the
    // window is split must compare chunkLen and the contexts itself.
    return chunkMelFrames() == other.chunkMelFrames() && fifoLen == other.fifoLen && spkcacheLen == other.spkcacheLen;
  }

  // The result is optional, and a hand-made configuration holds no variant from which a file could
  // be named, so check it before use.
  std::optional<std::string> modelFile() const;
};

namespace ModelNames::Sortformer {
// The variant's published preset configuration.
SortformerConfig preset(Variant variant);
// Whether `config` has the window and buffers of the variant's preset (its
// geometry); the other fields are not compared.
bool matches(Variant variant, const SortformerConfig& config);
}  // namespace ModelNames::Sortformer

}  // namespace sonetrakit
