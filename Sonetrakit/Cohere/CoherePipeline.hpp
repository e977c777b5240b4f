#pragma once
// The Cohere recogniser: an encoder over 35 s of normalised log-mel features and
// a decoder whose key/value caches are model inputs and outputs, decoded
// greedily with a repetition penalty and a repeated n-gram ban; long audio in
// 35 s windows every 30 s, their token lists joined on a shared run. The
// pipeline keeps only its front end: the models are loaded apart and passed to
// every call, and all decoding state lives in the call, so calls may overlap.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Cohere/CohereAsrConfig.hpp"

namespace sonetrakit {

class AppLogger;

class CoherePipeline {
 public:
  using MultiArray = piattaforma::mlcore::MultiArray;
  using DataType = piattaforma::mlcore::DataType;
  using ComputeUnits = piattaforma::mlcore::ComputeUnits;
  using Model = piattaforma::mlcore::Model;

  enum class DecoderVariant { v3, v2, v1 };
  static std::string variantName(DecoderVariant v);
  static std::string fileName(DecoderVariant v);
  static bool hasStaticAttentionMask(DecoderVariant v) { return v != DecoderVariant::v1; }

  struct LoadedModels {
    std::shared_ptr<Model> encoder;
    std::shared_ptr<Model> decoder;
    std::map<int, std::string> vocabulary;
    DecoderVariant decoderVariant = DecoderVariant::v3;
    int cacheLength = 0;
    DataType cacheDataType = DataType::Float16;
    ComputeUnits encoderComputeUnits = ComputeUnits::cpuAndNeuralEngine;
    ComputeUnits decoderComputeUnits = ComputeUnits::cpuAndNeuralEngine;
  };

  struct TranscriptionResult {
    std::string text;
    std::vector<int> tokenIds;
    double encoderSeconds = 0;
    double decoderSeconds = 0;
    double totalSeconds = 0;
    int cappedWindows = 0;
  };

  static constexpr ComputeUnits defaultEncoderComputeUnits = ComputeUnits::cpuAndNeuralEngine;
  static constexpr ComputeUnits defaultDecoderComputeUnits = ComputeUnits::cpuAndNeuralEngine;

  explicit CoherePipeline(std::shared_ptr<const CohereMelSpectrogram> melExtractor)
      : melExtractor_(std::move(melExtractor)) {}
  const CohereMelSpectrogram& melExtractor() const { return *melExtractor_; }
  static const AppLogger& logger();

  // Loading: reads the three folders, downloads nothing. A model is taken as a
  // compiled bundle or, failing that, as a package compiled for this load only.
  static LoadedModels loadModels(const std::filesystem::path& encoderDirectory,
                                 const std::filesystem::path& decoderDirectory,
                                 const std::filesystem::path& vocabularyDirectory, DecoderVariant variant,
                                 std::optional<ComputeUnits> computeUnits = std::nullopt,
                                 std::optional<ComputeUnits> encoderComputeUnits = std::nullopt,
                                 std::optional<ComputeUnits> decoderComputeUnits = std::nullopt);
  static int probeCacheLength(const Model& decoder, DecoderVariant variant, const std::string& path);
  static std::int64_t dimensionSize(const std::vector<std::int64_t>& shape,
                                    const piattaforma::mlcore::ShapeConstraint* constraint, int index);
  static std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder);
  static std::string computeUnitsLabel(ComputeUnits u);

  // Transcription.
  TranscriptionResult transcribeSingleWindow(const std::vector<float>& audio, const LoadedModels& models,
                                             CohereAsrConfig::Language language, std::optional<int> maxNewTokens,
                                             float repetitionPenalty, int noRepeatNgramSize) const;
  TranscriptionResult transcribe(const std::vector<float>& audio, const LoadedModels& models,
                                 CohereAsrConfig::Language language, std::optional<int> maxNewTokens,
                                 float repetitionPenalty, int noRepeatNgramSize) const;
  std::pair<std::shared_ptr<MultiArray>, int> runEncoder(const std::vector<std::vector<float>>& mel, int validFrames,
                                                         const Model& encoder) const;
  std::pair<std::vector<int>, bool> generateTokens(const std::shared_ptr<MultiArray>& encoderHiddenStates,
                                                   int encoderLength, CohereAsrConfig::Language language, int budget,
                                                   int noRepeatNgramSize, const Model& decoder,
                                                   float repetitionPenalty, int cacheLength, DataType cacheDataType,
                                                   bool hasStaticAttentionMask) const;
  static int encoderOutputLength(int validMelFrames, int encoderFrames, int melFrames, int encoderFramesPerInput);

  // Decoder inputs and token text.
  static void zeroFill(MultiArray& a);
  static std::shared_ptr<MultiArray> makeCrossAttentionMask(int length, int validLength, DataType dataType);
  static std::shared_ptr<MultiArray> makeSelfAttentionMask(int position, int cacheLength, bool isStatic,
                                                           DataType dataType);
  static std::vector<float> floatArray(const MultiArray& a);
  static void applyRepetitionPenalty(std::vector<float>& logits, const std::vector<int>& tokens, float penalty);
  static void banRepeatedNgrams(std::vector<float>& logits, const std::vector<int>& tokens, int size);
  static std::optional<std::uint8_t> byteValue(const std::string& piece);
  static std::string decodeText(const std::vector<int>& tokenIds, const std::map<int, std::string>& vocabulary);
  static std::vector<int> mergeWindowTokens(const std::vector<int>& earlier, const std::vector<int>& later,
                                            int maxOverlap, int minMatch);
  // The index of the largest score, the lowest among equal ones; 0 when empty.
  static int argmax(const std::vector<float>& scores);

 private:
  std::shared_ptr<const CohereMelSpectrogram> melExtractor_;
};

}  // namespace sonetrakit
