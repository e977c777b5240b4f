// The names each repository must hold on disk, per variant, against the published tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Sonetrakit/Catalogue/ModelNames.hpp"

namespace sonetrakit {
namespace {

using V = std::optional<std::string>;

// One call of requiredModelNames: the repository, the variant string (empty for none) and the
// complete set expected. Sets are compared whole, so an extra name fails as much as a missing one.
struct CasoRichiesti {
  Repo repo;
  V variante;
  NameSet attesi;
};

// The part shared by the three kokoroAne repositories; each row adds its own vocabulary and voice
// files. Just the prosody, noise and tail names carry _v2.
const NameSet kKokoroSette = {"KokoroAlbert.mlmodelc",   "KokoroPostAlbert.mlmodelc", "KokoroAlignment.mlmodelc",
                              "KokoroProsody_v2.mlmodelc", "KokoroNoise_v2.mlmodelc", "KokoroVocoder.mlmodelc",
                              "KokoroTail_v2.mlmodelc"};

// The first set is taken by value, so the shared constants passed in are never changed. A name
// present in both sets appears once in the result.
NameSet unione(NameSet a, const NameSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The 20 names made from four variants and five step sizes, such as
// "200ms/ls_eend_ami_200ms.mlmodelc": the step appears both as the folder and at the end of the
// name. Each of the four lseend repositories expects this whole set when no variant is given.
NameSet tuttiLseend() {
  NameSet s;
  for (const char* v : {"ami", "ch", "dih2", "dih3"})
    for (const char* p : {"100ms", "200ms", "300ms", "400ms", "500ms"})
      s.insert(std::string(p) + "/ls_eend_" + v + "_" + p + ".mlmodelc");
  return s;
}

// What the sortformer repository needs without a variant: the fp16 folder only. The efficient
// model exists here in v2.1 alone, and the offline model is left out although its name can be
// built.
const NameSet kSortformerTutti = {
    "v3/fp16/Sortformer_v2.mlmodelc",          "v3/fp16/Sortformer_v2.1.mlmodelc",
    "v3/fp16/SortformerNvidiaLow_v2.mlmodelc", "v3/fp16/SortformerNvidiaLow_v2.1.mlmodelc",
    "v3/fp16/SortformerNvidiaHigh_v2.mlmodelc", "v3/fp16/SortformerNvidiaHigh_v2.1.mlmodelc",
    "v3/fp16/SortformerEfficient_v2.1.mlmodelc"};

// The files that every supertonic3 variant needs. The variant decides only which vector estimator
// files are added to them.
const NameSet kSupertonicFissi = {"TextEncoder_v2.mlmodelc", "DurationPredictor_v2.mlmodelc", "Vocoder.mlmodelc",
                                  "tts.json", "unicode_indexer.json"};

// The lfm3Audio expectations are built from four groups. No variant takes them all, "recognition"
// takes this one and the audio group, "coreai" takes audio and codec, and "coreai-recognition"
// takes audio alone. A change to one group therefore reaches several rows.
const NameSet kLfmBackbone = {"coreml/LFM3-A-C4160-int8b32.mlmodelc", "coreml/LFM3-B-C4160-int8b32.mlmodelc",
                              "coreml/LFM3-Head-int8b32.mlmodelc"};
// The one group present in every lfm3Audio row.
const NameSet kLfmAudio = {"coreml/AudioEncoder-fp16.mlmodelc", "assets/config.json", "assets/tokenizer.json",
                           "assets/embed_tokens.f16.bin"};
// Needed by the default and "coreai" variants, but by neither recognition variant.
const NameSet kLfmCodec = {"coreml/CodecDecoder-fp16.mlmodelc", "assets/codebook_embedding.f16.bin",
                           "assets/codec_head.f32.bin"};
// Expected only when no variant is given.
const NameSet kLfmDepth = {"coreml/DepthDecoder-fp16.mlmodelc", "assets/depth_tables.f16.bin"};
// An .aimodel bundle is a directory, and the table lists the three files inside it one by one,
// whereas an .mlmodelc model is listed under its directory name alone.
const NameSet kCoreAIAudio = {"coreai/LFM3-Audio-u8b32-f16L20-23.aimodel/main.mlirb",
                              "coreai/LFM3-Audio-u8b32-f16L20-23.aimodel/main.hash",
                              "coreai/LFM3-Audio-u8b32-f16L20-23.aimodel/metadata.json"};
// Joined to the audio bundle for each lfm3AudioCoreAI row except "recognition".
const NameSet kCoreAIDepth = {"coreai/DepthDecoder-fp16-gpu.aimodel/main.mlirb",
                              "coreai/DepthDecoder-fp16-gpu.aimodel/main.hash",
                              "coreai/DepthDecoder-fp16-gpu.aimodel/metadata.json"};

// Expected both without a variant and for an unknown one such as "v1.4-16ms": a key that matches
// nothing asks for the full set, not for an error or an empty set.
const NameSet kVqeTutti = {"localvqe-v1.3-4.8M-16ms.mlmodelc", "localvqe-v1.3-4.8M-256ms.mlmodelc",
                           "localvqe-v1.2-1.3M-16ms.mlmodelc", "localvqe-v1.2-1.3M-256ms.mlmodelc"};

// The unsized StyleTTS2 models. They are also the answer to an unknown size such as "t32"; the
// known sizes t64, t128 and t256 ask for their own two models and none of these.
const NameSet kStyleBase = {"text_encoder_fp16.mlmodelc",       "bert_fp16.mlmodelc",
                            "ref_encoder_fp16.mlmodelc",        "fused_diffusion_sampler_fp16.mlmodelc",
                            "duration_predictor_fp16.mlmodelc", "fused_f0n_har_source.mlmodelc",
                            "decoder_pre_fp16.mlmodelc",        "decoder_upsample_fp16.mlmodelc"};

// One encoder and a synthesizer for each of eight sizes. The sizes step by 128 up to 1024 and then
// jump to 2048, so they can't be produced by a simple loop. The variant is ignored: the row with
// "x" expects the same set.
NameSet ombrel() {
  NameSet s = {"encoder.mlmodelc"};
  for (int n : {256, 384, 512, 640, 768, 896, 1024, 2048}) s.insert("synthesizer_f" + std::to_string(n) + ".mlmodelc");
  return s;
}

// The table is built on the first call and then shared by the tests that walk it. By that time the
// constants above are initialised, since they are in the same file and the tests run after
// start-up. Each repository needs at least one row, which a test below enforces.
const std::vector<CasoRichiesti>& casi() {
  // Variants are matched by exact text. "INT4" on parakeetV3 gives the default encoder while
  // "int4" gives EncoderInt4, and "Offline" or "offline " on the diarizer gives the two default
  // models. Some variants are used as part of a name without being checked: "dyn-x" ends up in the
  // estimator's name, "dyn-" leaves the end of it empty, orvatts "ANE" becomes the folder "ANE",
  // and sortformer returns a given path as it is. Spelling differs between families too:
  // parakeetUnified takes "offline-fp16", nemotronUnified "offlinefp16".
  static const std::vector<CasoRichiesti> c = {
      {Repo::qorS1Forms, {}, {"qor_s1_forms_fp16_options32.mlmodelc"}},
      {Repo::vad, {}, {"silero-vad-unified-256ms-v6.2.1.mlmodelc"}},
      {Repo::vad, "qualsiasi", {"silero-vad-unified-256ms-v6.2.1.mlmodelc"}},
      {Repo::localVqe, "v1.3-16ms", {"localvqe-v1.3-4.8M-16ms.mlmodelc"}},
      {Repo::localVqe, "v1.3-256ms", {"localvqe-v1.3-4.8M-256ms.mlmodelc"}},
      {Repo::localVqe, "v1.2-16ms", {"localvqe-v1.2-1.3M-16ms.mlmodelc"}},
      {Repo::localVqe, "v1.2-256ms", {"localvqe-v1.2-1.3M-256ms.mlmodelc"}},
      {Repo::localVqe, "v1.4-16ms", kVqeTutti},
      {Repo::localVqe, {}, kVqeTutti},
      {Repo::parakeetV3, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetV3, "int8", {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetV3, "INT4", {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetV3, "int8-v2", {"Preprocessor.mlmodelc", "Encoder_v2.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetV3, "int4", {"Preprocessor.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetNerix, "int4", {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetUltra, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::tarsil2, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::tarsil25, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::vask3, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::vask3Clean, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
      {Repo::parakeetV2, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
      {Repo::parakeetCtc110m, {}, {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"}},
      {Repo::parakeetCtc06b, {}, {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"}},
      {Repo::senseVoiceSmall, "int8", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_int8.mlmodelc"}},
      {Repo::senseVoiceSmall, "fp32", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_fp32.mlmodelc"}},
      {Repo::senseVoiceSmall, "fp16", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall.mlmodelc"}},
      {Repo::senseVoiceSmall, {}, {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall.mlmodelc"}},
      {Repo::nemotron35TranscribeLite, {}, {"coreml/lite_encoder_w48.mlmodelc", "coreml/lite_ctc_head_w48.mlmodelc",
                                            "assets/vocab.json", "assets/mel_window.bin", "assets/mel_filterbank.bin"}},
      {Repo::lfm3Audio, "recognition", unione(kLfmBackbone, kLfmAudio)},
      {Repo::lfm3Audio, "coreai", unione(kLfmAudio, kLfmCodec)},
      {Repo::lfm3Audio, "coreai-recognition", kLfmAudio},
      {Repo::lfm3Audio, {}, unione(unione(kLfmBackbone, kLfmAudio), unione(kLfmCodec, kLfmDepth))},
      {Repo::lfm3AudioCoreAI, "recognition", kCoreAIAudio},
      {Repo::lfm3AudioCoreAI, {}, unione(kCoreAIAudio, kCoreAIDepth)},
      {Repo::lfm3AudioCoreAI, "coreai", unione(kCoreAIAudio, kCoreAIDepth)},
      {Repo::campPlus, {}, {"CamPlusPreprocessor_v2.mlmodelc", "CamPlusPlus_v2.mlmodelc"}},
      {Repo::fsmnVad, {}, {"FsmnVadPreprocessor.mlmodelc", "FsmnVad.mlmodelc"}},
      {Repo::paraformerLargeZh, {}, {"ParaformerPreprocessor.mlmodelc", "ParaformerEncoder.mlmodelc",
                                     "ParaformerEncoder_int8.mlmodelc", "ParaformerCifAlphas.mlmodelc",
                                     "ParaformerDecoder.mlmodelc", "ParaformerDecoder_int8.mlmodelc"}},
      {Repo::parakeetJa, {}, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"}},
      {Repo::parakeetEou160, {}, {"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc", "vocab.json"}},
      {Repo::parakeetEou320, {}, {"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc", "vocab.json"}},
      {Repo::parakeetEou1280, {}, {"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc", "vocab.json"}},
      {Repo::nemotronStreaming2240, {}, {"preprocessor.mlmodelc", "encoder/encoder_int8.mlmodelc", "decoder.mlmodelc",
                                         "joint.mlmodelc", "decoder_joint.mlmodelc", "tokenizer.json", "metadata.json"}},
      {Repo::nemotronStreaming1120, {}, {"preprocessor.mlmodelc", "encoder/encoder_int8.mlmodelc", "decoder.mlmodelc",
                                         "joint.mlmodelc", "decoder_joint.mlmodelc", "tokenizer.json", "metadata.json"}},
      {Repo::nemotronStreaming560, {}, {"preprocessor.mlmodelc", "encoder/encoder_int8.mlmodelc", "decoder.mlmodelc",
                                        "joint.mlmodelc", "decoder_joint.mlmodelc", "tokenizer.json", "metadata.json"}},
      {Repo::parakeetUnified, {}, {"parakeet_unified_decoder.mlmodelc", "parakeet_unified_joint_decision_single_step.mlmodelc",
                                   "vocab.json", "metadata.json"}},
      {Repo::parakeetUnified, "offline", {"parakeet_unified_decoder.mlmodelc",
                                          "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                                          "metadata.json", "parakeet_unified_encoder_int8.mlmodelc"}},
      {Repo::parakeetUnified, "offline-fp16", {"parakeet_unified_decoder.mlmodelc",
                                               "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                                               "metadata.json", "parakeet_unified_encoder.mlmodelc"}},
      {Repo::parakeetUnified, "streaming-fp16", {"parakeet_unified_decoder.mlmodelc",
                                                 "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                                                 "metadata.json"}},
      {Repo::nemotronUnified, "offline", {"nemotron_unified_decoder.mlmodelc",
                                          "nemotron_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                                          "metadata.json", "nemotron_unified_encoder_int8.mlmodelc"}},
      {Repo::nemotronUnified, "offlinefp16", {"nemotron_unified_decoder.mlmodelc",
                                              "nemotron_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                                              "metadata.json", "nemotron_unified_encoder.mlmodelc"}},
      {Repo::nemotronUnified, {}, {"nemotron_unified_decoder.mlmodelc",
                                   "nemotron_unified_joint_decision_single_step.mlmodelc", "vocab.json", "metadata.json"}},
      {Repo::nemotronMultilingual, {}, {"preprocessor.mlmodelc", "encoder.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc",
                                        "decoder_joint.mlmodelc", "decoder_joint_noencproj.mlmodelc",
                                        "joint_noencproj_batched.mlmodelc"}},
      {Repo::diarizer, "offline", {"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc",
                                   "plda-parameters.json"}},
      {Repo::diarizer, "Offline", {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
      {Repo::diarizer, "offline ", {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
      {Repo::diarizer, {}, {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
      {Repo::kokoro, {}, {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"}},
      {Repo::kokoroAne, {}, unione(kKokoroSette, {"vocab.json", "af_heart.bin"})},
      {Repo::kokoroAneZh, {}, unione(kKokoroSette, {"vocab.json", "voices/zf_001.bin", "g2pw/g2pw.mlmodelc"})},
      {Repo::kokoroAneJa, {}, unione(kKokoroSette, {"vocab.json", "voices/jf_alpha.bin"})},
      {Repo::sortformer, "v3/palettized/SortformerNvidiaHigh_v2.mlmodelc", {"v3/palettized/SortformerNvidiaHigh_v2.mlmodelc"}},
      {Repo::sortformer, {}, kSortformerTutti},
      {Repo::nemotron3Diarization, "custom/model.mlmodelc", {"custom/model.mlmodelc"}},
      {Repo::nemotron3Diarization, {}, {"learnable_sil_emb.bin", "pre_encode_proj_t.bin"}},
      {Repo::lseendAmi, "200ms/ls_eend_ami_200ms", {"200ms/ls_eend_ami_200ms.mlmodelc"}},
      {Repo::lseendAmi, {}, tuttiLseend()},
      {Repo::lseendCallHome, {}, tuttiLseend()},
      {Repo::lseendDihard2, {}, tuttiLseend()},
      {Repo::lseendDihard3, {}, tuttiLseend()},
      {Repo::pocketTts, "ane", {"cond_prefill.mlmodelc", "flowlm_step.mlmodelc", "flow_decoder_fused.mlmodelc",
                                "mimi_decoder.mlmodelc", "constants_bin"}},
      {Repo::multilingualG2p, {}, {"MultilingualG2PEncoder.mlmodelc", "MultilingualG2PDecoder.mlmodelc"}},
      {Repo::parakeetTdtCtc110m, {}, {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
      {Repo::cohereTranscribeCoreml, "v2", {"cohere_encoder.mlmodelc", "vocab.json", "cohere_decoder_cache_external_v2.mlmodelc"}},
      {Repo::cohereTranscribeCoreml, "v1", {"cohere_encoder.mlmodelc", "vocab.json", "cohere_decoder_cache_external.mlmodelc"}},
      {Repo::cohereTranscribeCoreml, {}, {"cohere_encoder.mlmodelc", "vocab.json", "cohere_decoder_cache_external_v3.mlmodelc"}},
      {Repo::cohereTranscribeCoreml, "v3", {"cohere_encoder.mlmodelc", "vocab.json", "cohere_decoder_cache_external_v3.mlmodelc"}},
      {Repo::canary1bV2, {}, {"Preprocessor.mlmodelc", "Projection.mlmodelc", "vocab.json", "EncoderInt4.mlmodelc", "DecoderInt4.mlmodelc"}},
      {Repo::canary1bV2, "int4", {"Preprocessor.mlmodelc", "Projection.mlmodelc", "vocab.json", "EncoderInt4.mlmodelc", "DecoderInt4.mlmodelc"}},
      {Repo::canary1bV2, "fp16", {"Preprocessor.mlmodelc", "Projection.mlmodelc", "vocab.json", "Encoder.mlmodelc", "Decoder.mlmodelc"}},
      {Repo::canary1bV2, "int8", {"Preprocessor.mlmodelc", "Projection.mlmodelc", "vocab.json", "EncoderInt8.mlmodelc", "DecoderInt8.mlmodelc"}},
      {Repo::styletts2, "all", {"bert_fp16_t64.mlmodelc", "bert_fp16_t128.mlmodelc", "bert_fp16_t256.mlmodelc",
                                "fused_diffusion_sampler_fp16_t64.mlmodelc", "fused_diffusion_sampler_fp16_t128.mlmodelc",
                                "fused_diffusion_sampler_fp16_t256.mlmodelc"}},
      {Repo::styletts2, "t64", {"bert_fp16_t64.mlmodelc", "fused_diffusion_sampler_fp16_t64.mlmodelc"}},
      {Repo::styletts2, "t128", {"bert_fp16_t128.mlmodelc", "fused_diffusion_sampler_fp16_t128.mlmodelc"}},
      {Repo::styletts2, "t256", {"bert_fp16_t256.mlmodelc", "fused_diffusion_sampler_fp16_t256.mlmodelc"}},
      {Repo::styletts2, "t32", kStyleBase},
      {Repo::styletts2, {}, kStyleBase},
      {Repo::supertonic3, {}, unione(kSupertonicFissi, {"VectorEstimator_v2.mlmodelc"})},
      {Repo::supertonic3, "dyn-x", unione(kSupertonicFissi, {"VectorEstimatorVariants/VectorEstimator_v2_x.mlmodelc"})},
      {Repo::supertonic3, "dyn-", unione(kSupertonicFissi, {"VectorEstimatorVariants/VectorEstimator_v2_.mlmodelc"})},
      {Repo::supertonic3, "ane-q8", unione(kSupertonicFissi, {"VectorEstimatorVariants/VectorEstimator_v2_L128_q8.mlmodelc",
                                                              "VectorEstimatorVariants/VectorEstimator_v2_L256_q8.mlmodelc",
                                                              "VectorEstimatorVariants/VectorEstimator_v2_L512_q8.mlmodelc"})},
      {Repo::neuTts, {}, {"LM-Prefill-T768-M2048-fp16.mlmodelc", "LM-Decode-M2048-fp16-stateful.mlmodelc",
                          "NeuCodec-Decoder-fp16.mlmodelc"}},
      {Repo::orvatts, "ane", {"ane/TextEncoder.mlmodelc", "ane/FmDecoder.mlmodelc", "vocoder/Vocoder282.mlmodelc",
                              "vocoder/Vocoder555.mlmodelc", "tokens.txt", "config.json"}},
      {Repo::orvatts, "ANE", {"ANE/TextEncoder.mlmodelc", "ANE/FmDecoder.mlmodelc", "vocoder/Vocoder282.mlmodelc",
                              "vocoder/Vocoder555.mlmodelc", "tokens.txt", "config.json"}},
      {Repo::ombrelMicro, {}, ombrel()},
      {Repo::ombrelNano, "x", ombrel()},
      {Repo::quillonInt8, {}, {"QuillonText.mlmodelc", "QuillonAcoustic.mlmodelc", "vocab.json"}},
      {Repo::quillonFp32, {}, {"QuillonText.mlmodelc", "QuillonAcoustic.mlmodelc", "vocab.json"}},
      {Repo::quillonV12Int8, {}, {"QuillonText.mlmodelc", "QuillonAcoustic.mlmodelc", "vocab.json"}},
      {Repo::quillonV12Fp32, {}, {"QuillonText.mlmodelc", "QuillonAcoustic.mlmodelc", "vocab.json"}},
      {Repo::chatterbox, {}, {"T3-Prefill-T256-M1024-fp16.mlmodelc", "T3-Decode-M1024-fp16-stateful.mlmodelc",
                              "Flow-N500-fp16.mlmodelc", "HiFT-T1000-fp16.mlmodelc"}},
      {Repo::chatterboxNano, "extended", {"T3Nano-Prefill-T512-M1536-fp16.mlmodelc", "T3Nano-Decode-M1536-fp16-stateful.mlmodelc",
                                          "FlowMean-N1000-fp16.mlmodelc", "HiFT-T2000-fp16.mlmodelc"}},
      {Repo::chatterboxNano, "standard", {"T3Nano-Prefill-T512-M1536-fp16.mlmodelc", "T3Nano-Decode-M1536-fp16-stateful.mlmodelc",
                                          "FlowMean-N500-fp16.mlmodelc", "HiFT-T1000-fp16.mlmodelc"}},
      {Repo::chatterboxNano, {}, {"T3Nano-Prefill-T512-M1536-fp16.mlmodelc", "T3Nano-Decode-M1536-fp16-stateful.mlmodelc",
                                  "FlowMean-N500-fp16.mlmodelc", "HiFT-T1000-fp16.mlmodelc"}},
  };
  return c;
}

// Clears the environment variable that picks the default orvatts placement around each test. The
// environment belongs to the whole process, so a value from the shell or from an earlier test
// would otherwise change the names expected here.
class NomiModelli : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("SONETRAKIT_ORVATTS_VARIANT"); }
  // Runs after a failed check as well, so a value set in the middle of a test does not leak into
  // the next one.
  void TearDown() override { unsetenv("SONETRAKIT_ORVATTS_VARIANT"); }
};

TEST_F(NomiModelli, RichiestiPerVoceEVariante) {
  for (const auto& c : casi()) {
    // Names the repository and variant in a failure message; without it, a mismatch between two
    // sets would not say which row it came from.
    SCOPED_TRACE(std::string(caseName(c.repo)) + " / " + c.variante.value_or("(nessuna)"));
    // A failed expectation does not stop the loop, so one run reports each row that differs.
    EXPECT_EQ(ModelNames::requiredModelNames(c.repo, c.variante), c.attesi);
  }
}

TEST_F(NomiModelli, OgniVoceDelCatalogoHaUnInsiemeNonVuoto) {
  std::set<Repo> coperte;
  for (const auto& c : casi()) coperte.insert(c.repo);
  // Ties the table to the catalogue: a repository added to allRepos without a row above makes the
  // counts differ and fails here.
  EXPECT_EQ(coperte.size(), allRepos().size());
  // Asks without a variant, the case in which a forgotten repository would most easily go
  // unnoticed.
  for (Repo r : allRepos()) EXPECT_FALSE(ModelNames::requiredModelNames(r).empty()) << caseName(r);
}

TEST_F(NomiModelli, OrvattsLeggeLAmbienteAdOgniChiamata) {
  const NameSet gpu = {"gpu/TextEncoder.mlmodelc", "gpu/FmDecoder.mlmodelc", "vocoder/Vocoder282.mlmodelc",
                       "vocoder/Vocoder555.mlmodelc", "tokens.txt", "config.json"};
  // With the variable unset and no variant given, the placement is gpu.
  EXPECT_EQ(ModelNames::requiredModelNames(Repo::orvatts), gpu);
  // The value is trimmed and lower-cased before use, so "  ANE \n" selects the folder "ane". A
  // variant passed as an argument is not treated this way: the table expects "ANE" to stay in
  // capitals.
  setenv("SONETRAKIT_ORVATTS_VARIANT", "  ANE \n", 1);
  EXPECT_EQ(ModelNames::Orvatts::defaultPlacement(), "ane");
  EXPECT_TRUE(ModelNames::requiredModelNames(Repo::orvatts).count("ane/FmDecoder.mlmodelc"));
  // An unknown placement falls back to gpu instead of becoming a folder name. Since the variable
  // changes between calls in one process, this also shows that the first answer is not kept.
  setenv("SONETRAKIT_ORVATTS_VARIANT", "tpu", 1);
  EXPECT_EQ(ModelNames::requiredModelNames(Repo::orvatts), gpu);
  // A variable that is set but empty counts as unset.
  setenv("SONETRAKIT_ORVATTS_VARIANT", "", 1);
  EXPECT_EQ(ModelNames::Orvatts::defaultPlacement(), "gpu");
}

TEST_F(NomiModelli, EnumerazioniDaValoreGrezzo) {
  EXPECT_EQ(parakeetEncoderPrecisionFromRawValue("int8-v2"), ParakeetEncoderPrecision::int8V2);
  // Raw values must match in case too; a near miss gives no value, and the choice of a default is
  // left to the caller.
  EXPECT_EQ(parakeetEncoderPrecisionFromRawValue("Int8"), std::nullopt);
  EXPECT_EQ(encoderFileName(ParakeetEncoderPrecision::int4), "EncoderInt4.mlmodelc");
  EXPECT_EQ(pocketTtsModelPlacementFromRawValue("ane-state"), PocketTtsModelPlacement::aneState);
  // The enumeration refuses capitals here, unlike the environment variable for orvatts, which
  // accepts them.
  EXPECT_EQ(pocketTtsModelPlacementFromRawValue("ANE"), std::nullopt);
  EXPECT_EQ(chatterboxNanoOutputCapacityFromRawValue("extended"), ChatterboxNanoOutputCapacity::extended);
  EXPECT_EQ(chatterboxNanoOutputCapacityFromRawValue("Extended"), std::nullopt);
  EXPECT_EQ(ModelNames::Sortformer::modelPrecisionFromRawValue("palettized"),
            ModelNames::Sortformer::ModelPrecision::palettized);
  EXPECT_EQ(ModelNames::Sortformer::modelPrecisionFromRawValue("fp32"), std::nullopt);
  // Both sides of the step-size range.
  EXPECT_EQ(ModelNames::LSEEND::stepSizeFromRawValue(0), std::nullopt);
  // Raw values 1 to 5 stand for 100 to 500 ms, so the raw value is the step divided by 100, not
  // the step in milliseconds.
  EXPECT_EQ(ModelNames::LSEEND::stepSizeFromRawValue(1), ModelNames::LSEEND::StepSize::step100ms);
  EXPECT_EQ(ModelNames::LSEEND::stepSizeFromRawValue(5), ModelNames::LSEEND::StepSize::step500ms);
  EXPECT_EQ(ModelNames::LSEEND::stepSizeFromRawValue(6), std::nullopt);
  // The two sizes belong together, with the vocoder at twice the flow: standard pairs 500 with
  // 1000 and extended 1000 with 2000, as in the FlowMean and HiFT names of the table. Here the two
  // calls use different capacities, which is why both give 1000.
  EXPECT_EQ(flowSize(ChatterboxNanoOutputCapacity::extended), 1000);
  EXPECT_EQ(vocoderSize(ChatterboxNanoOutputCapacity::standard), 1000);
}

TEST_F(NomiModelli, CostruttoriDiNomi) {
  namespace M = ModelNames;
  using M::Sortformer::ModelPrecision;
  using M::Sortformer::Variant;
  // The precision gives the folder and the variant the file name, so the same variant in another
  // precision differs only in its folder.
  EXPECT_EQ(M::Sortformer::modelFile(ModelPrecision::palettized, Variant::highContextV2),
            "v3/palettized/SortformerNvidiaHigh_v2.mlmodelc");
  // The default file is a constant of its own; this keeps it in step with the name built from the
  // default variant, and the lines below pin both to literal values.
  EXPECT_EQ(M::Sortformer::modelFile(M::Sortformer::defaultVariant), M::Sortformer::defaultModelFile);
  EXPECT_EQ(M::Sortformer::defaultVariant, Variant::fastV2_1);
  EXPECT_EQ(M::Sortformer::defaultModelFile, "v3/fp16/Sortformer_v2.1.mlmodelc");
  EXPECT_EQ(M::Sortformer::defaultFolder, M::Sortformer::folder(ModelPrecision::fp16));
  EXPECT_EQ(M::Sortformer::defaultFolder, "v3/fp16");
  EXPECT_EQ(M::Sortformer::offlineModelFile(ModelPrecision::fp16), "v3/fp16/SortformerOffline_v2.1.mlmodelc");
  auto sortformer = M::Sortformer::allModelFiles();
  // Compared as a set, so the order of the list does not matter.
  EXPECT_EQ(NameSet(sortformer.begin(), sortformer.end()), kSortformerTutti);
  SortformerConfig cfg;
  // Without a variant the configuration names no file at all; it does not fall back to the default
  // model.
  EXPECT_EQ(cfg.modelFile(), std::nullopt);
  cfg.modelVariant = Variant::efficientV2_1;
  cfg.precision = ModelPrecision::palettized;
  EXPECT_EQ(cfg.modelFile(), "v3/palettized/SortformerEfficient_v2.1.mlmodelc");

  using M::LSEEND::StepSize;
  // The file names use short forms: callhome becomes "ch", and dihard3 becomes "dih3" in the
  // default below.
  EXPECT_EQ(M::LSEEND::modelName(StepSize::step300ms, M::LSEEND::Variant::callhome), "ls_eend_ch_300ms");
  EXPECT_EQ(M::LSEEND::modelFiles(M::LSEEND::defaultStepSize, M::LSEEND::defaultVariant),
            std::vector<std::string>{"100ms/ls_eend_dih3_100ms.mlmodelc"});
  // Four variants times five step sizes. The list starts with ami at 100 ms, and this order is
  // part of what is checked.
  EXPECT_EQ(M::LSEEND::allModelFiles().size(), 20u);
  EXPECT_EQ(M::LSEEND::allModelFiles().front(), "100ms/ls_eend_ami_100ms.mlmodelc");
  EXPECT_EQ(M::LSEEND::repo(M::LSEEND::Variant::dihard2), Repo::lseendDihard2);

  // The file name carries the model size, while the key on the next line leaves it out. The key is
  // the form that requiredModelNames takes as a variant.
  EXPECT_EQ(M::LocalVQE::fileName(LocalVqeVariant::v13, LocalVqeChunk::batch256ms), "localvqe-v1.3-4.8M-256ms.mlmodelc");
  EXPECT_EQ(M::LocalVQE::variantKey(LocalVqeVariant::v12, LocalVqeChunk::realtime16ms), "v1.2-16ms");

  // With false the int8 encoder is named, with true the plain one without the suffix. The table
  // follows the same pattern, "offline" taking the int8 file and "offline-fp16" the plain one.
  EXPECT_EQ(M::ParakeetUnified::streamingEncoderFile(M::ParakeetUnified::shippedConfiguration, false),
            "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc");
  EXPECT_EQ(M::ParakeetUnified::streamingEncoderFile("70_13_13", true),
            "parakeet_unified_encoder_streaming_70_13_13.mlmodelc");
  EXPECT_EQ(M::PocketTTS::requiredModels(true, PocketTtsModelPlacement::gpu).count("flowlm_stepv2.mlmodelc"), 1u);
  // The state placement replaces the separate prefill, step and flow models with the single
  // pocket_state model, keeping the decoder and the constants.
  EXPECT_EQ(M::PocketTTS::requiredModels(false, PocketTtsModelPlacement::aneState),
            (NameSet{"pocket_state.mlmodelc", "mimi_decoder.mlmodelc", "constants_bin"}));
  // With true, the ane placement uses names ending in _ane, but the flow decoder keeps its name.
  // The table row for pocketTts "ane" expects the prefill and step models without that ending, so
  // the two calls are not interchangeable.
  EXPECT_EQ(M::PocketTTS::requiredModels(true, PocketTtsModelPlacement::ane),
            (NameSet{"cond_prefill_ane.mlmodelc", "flowlm_step_ane.mlmodelc", "flow_decoder_fused.mlmodelc",
                     "mimi_decoder.mlmodelc", "constants_bin"}));
  // A length that is not one of the offered sizes gives an empty set; 100 is not rounded up to
  // 128.
  EXPECT_TRUE(M::StyleTTS2::bucketModels(100).empty());
  EXPECT_EQ(M::Supertonic3::vectorEstimatorName("q8", 256), "VectorEstimator_v2_L256_q8");
  // With neither argument the result is the base model at the top level. Giving just a length, as
  // on the next line, is enough to move it into the VectorEstimatorVariants folder.
  EXPECT_EQ(M::Supertonic3::vectorEstimatorFile(std::nullopt, std::nullopt), "VectorEstimator_v2.mlmodelc");
  EXPECT_EQ(M::Supertonic3::vectorEstimatorFile(std::nullopt, 128),
            "VectorEstimatorVariants/VectorEstimator_v2_L128.mlmodelc");
  EXPECT_EQ(M::Ombrel::synthesizerFile(640), "synthesizer_f640.mlmodelc");
  // Gives the bundle's directory only; the table's expected names add the files inside it, such as
  // main.mlirb.
  EXPECT_EQ(M::LFM3Audio::coreAIBundle("X"), "coreai/X.aimodel");
}

}  // namespace
}  // namespace sonetrakit
