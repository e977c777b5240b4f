#pragma once
// CTC log-probabilities from 16 kHz audio (one model pass up to 15 s,
// overlapping chunks beyond) and the vocabulary terms found in them. A value
// type; every call runs the models on the caller's thread and keeps nothing.
#include <optional>
#include <string>
#include <vector>

#include "Sonetrakit/ContextBiasing/CustomVocabulary.hpp"
#include "Sonetrakit/Ctc/CtcModels.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

struct CtcKeywordSpotter {
  struct CtcLogProbResult {
    std::vector<std::vector<float>> logProbs;
    double frameDuration = 0;
    int totalFrames = 0;
    int audioSamplesUsed = 0;
  };
  struct KeywordDetection {
    CustomVocabularyTerm term;
    float score = 0;
    int totalFrames = 0;
    int startFrame = 0;
    int endFrame = 0;
    double startTime = 0;
    double endTime = 0;
  };
  struct SpotKeywordsResult {
    std::vector<KeywordDetection> detections;
    std::vector<std::vector<float>> logProbs;
    double frameDuration = 0;
    int totalFrames = 0;
  };

  CtcKeywordSpotter(CtcModels models, int blankId);

  AppLogger logger;
  CtcModels models;
  int blankId;
  int sampleRate = 16000;
  int maxModelSamples = 240000;
  // Below maxModelSamples, so the chunk stride is positive.
  int chunkOverlapSamples = 32000;
  bool debugMode = false;
  float temperature = 1.0f;
  float blankBias = 0.0f;

  // One pass over the first maxModelSamples samples. Throws ASRError
  // processingFailed for a model that lacks an output or gives another layout.
  CtcLogProbResult computeLogProbs(const std::vector<float>& samples) const;
  // Overlapping chunks of maxModelSamples, the overlaps averaged as probabilities.
  CtcLogProbResult computeLogProbsChunked(const std::vector<float>& samples) const;

  SpotKeywordsResult spotKeywords(const std::vector<float>& samples, const CustomVocabularyContext& vocabulary,
                                  std::optional<float> minScore = std::nullopt) const;
  SpotKeywordsResult spotKeywordsInLogProbs(std::vector<std::vector<float>> logProbs, double frameDuration,
                                            const CustomVocabularyContext& vocabulary,
                                            std::optional<float> minScore = std::nullopt) const;

  static std::vector<float> logSoftmax(std::vector<float> row, float temperature);
  static std::vector<std::vector<float>> logProbsFromLogits(std::vector<std::vector<float>> logits, int blankId,
                                                            float temperature, float blankBias);
  // ln of the mean of two probabilities, entry by entry over the shorter row.
  static std::vector<float> averageRows(std::vector<float> a, const std::vector<float>& b);
};

}  // namespace sonetrakit
