#pragma once
// Scores of the language, emotion and audio-event tags from the leading logit
// frames: each frame restricted to the tokens of one group, then a softmax.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Piattaforma/MLCore/MultiArray.hpp"

namespace sonetrakit {

struct SenseVoiceTagScore {
  std::string tag;
  float probability = 0;
  bool operator==(const SenseVoiceTagScore&) const = default;
};

struct SenseVoiceTagScores {
  std::vector<SenseVoiceTagScore> language, emotion, event;
  bool operator==(const SenseVoiceTagScores&) const = default;
  static const SenseVoiceTagScores& empty();
};

struct SenseVoiceTagScoring {
  struct Candidate {
    int id = 0;
    std::string tag;
    bool operator==(const Candidate&) const = default;
  };
  struct Candidates {
    std::vector<Candidate> language;  // by id
    std::vector<Candidate> emotion;   // in the order of emotionTags
    std::vector<Candidate> event;     // in the order of eventTags
  };

  static const std::vector<std::string>& emotionTags();
  static const std::vector<std::string>& eventTags();

  static Candidates makeCandidates(const std::map<int, std::string>& vocabulary);
  // All lower case and without "itn".
  static bool isLanguageTag(const std::string& name);
  // The first min(T, n) frames of [1, T, V] logits, V values each.
  static std::vector<std::vector<float>> leadingFrameLogits(const piattaforma::mlcore::MultiArray& logits, int n);
  // Softmax over the candidates that have a finite logit in the row, highest first.
  static std::vector<SenseVoiceTagScore> score(const std::vector<float>& row, const std::vector<Candidate>& candidates);
};

}  // namespace sonetrakit
