#pragma once
// The windowed CTC recogniser: log-mel features through the model's own window
// and filterbank, normalised per band, an encoder over 48 s windows (4 s of
// context each side) stitched into one sequence of encoder states, a CTC head
// over windows of 600 encoder frames, greedy collapse into timed words; and,
// on request, a speaker for every word from the Nemotron 3 diarizer run beside
// the transcription. The diarizer is loaded once per manager (per compute
// units) and kept; a failed load is tried again at the next call.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteConfig.hpp"
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteModels.hpp"

namespace sonetrakit {

class Nemotron3Diarizer;

class NemotronTranscribeLiteManager {
 public:
  // Frames a window owns [start, end) and the frames it is given [contextStart, contextEnd).
  struct Window {
    int start = 0, end = 0, contextStart = 0, contextEnd = 0;
    bool operator==(const Window&) const = default;
  };
  struct Diarization {
    std::vector<float> probabilities;  // frame-major, 8 speakers a frame, 10 ms frames
    int frameCount = 0;
    double seconds = 0;                // includes loading the diarizer when this call did
  };

  // A set the loader made; tables of other sizes are refused with the loader's text.
  explicit NemotronTranscribeLiteManager(NemotronTranscribeLiteModels models);
  ~NemotronTranscribeLiteManager();
  NemotronTranscribeLiteManager(const NemotronTranscribeLiteManager&) = delete;
  NemotronTranscribeLiteManager& operator=(const NemotronTranscribeLiteManager&) = delete;

  static fondamenta::Compito<std::shared_ptr<NemotronTranscribeLiteManager>> load(
      piattaforma::mlcore::ComputeUnits computeUnits = NemotronTranscribeLiteModels::defaultComputeUnits,
      ProgressHandler progressHandler = {});

  // Each model once on zero inputs of full window size.
  void prewarm();
  NemotronTranscribeLiteResult transcribeFile(const std::filesystem::path& audioFile);
  // Every speaker none, no diarizer time.
  NemotronTranscribeLiteResult transcribe(const std::vector<float>& samples);
  // Channel-major states (channel c, frame t at c·T + t) and T.
  std::pair<std::vector<float>, int> runEncoder(const std::vector<float>& samples);
  // Two token slots per encoder frame; the blank where no window wrote.
  std::vector<std::int32_t> runCtcHead(const std::vector<float>& states, int frames);

  // The transcription on the caller's executor, the diarizer in a task of its
  // own; the transcription's error wins, the diarizer's ends the call otherwise.
  fondamenta::Compito<NemotronTranscribeLiteResult> transcribeWithSpeakers(
      std::vector<float> samples,
      piattaforma::mlcore::ComputeUnits computeUnits = piattaforma::mlcore::ComputeUnits::all);
  // The diarizer over the whole recording, from a fresh streaming state.
  fondamenta::Compito<Diarization> diarize(std::shared_ptr<const std::vector<float>> samples,
                                           piattaforma::mlcore::ComputeUnits computeUnits);

  static std::vector<Window> windowPlan(int frames, int core, int context);
  static std::vector<std::pair<double, std::string>> decodeWords(const std::vector<std::int32_t>& tokenIds,
                                                                 const std::vector<std::string>& vocabulary);
  // Frame-major input of at least `frames` × `bands` values; band-major output
  // with rows of `rowLength`, entries past `frames` left 0.
  static std::vector<float> normalizePerFeature(const std::vector<float>& features, int rowLength, int frames,
                                                int bands);
  static std::shared_ptr<piattaforma::mlcore::FeatureProvider> predict(
      const piattaforma::mlcore::Model& model,
      const std::map<std::string, std::shared_ptr<piattaforma::mlcore::MultiArray>>& inputs);
  static std::shared_ptr<piattaforma::mlcore::MultiArray> makeLengthArray(int n);

  // The speaker of each word: diarizer frames pooled to encoder frames, fitted
  // to `frames`, rare speakers dropped, the most probable active speaker
  // nearest the word's start (the previous word's when none is near).
  static std::vector<int> assignSpeakers(const std::vector<NemotronTranscribeLiteWord>& words,
                                         const std::vector<float>& probabilities, int frameCount, int frames,
                                         int speakerCount);
  static std::vector<float> poolSpeakerFrames(const std::vector<float>& probabilities, int frameCount,
                                              int speakerCount, int factor);
  static std::vector<float> fitSpeakerFrames(const std::vector<float>& probabilities, int speakerCount, int frames);
  static std::vector<float> dropRareSpeakers(std::vector<float> probabilities, int speakerCount, int minimumFrames,
                                             float threshold);
  static std::vector<NemotronTranscribeLiteWord> applySpeakers(std::vector<NemotronTranscribeLiteWord> words,
                                                               const std::vector<int>& speakers);
  // The encoder frame a word starting at `start` seconds falls in.
  static int encoderFrameOf(double start);

  const NemotronTranscribeLiteModels& models() const { return models_; }

 private:
  struct DiarizzatoreNtl;
  fondamenta::Compito<std::shared_ptr<DiarizzatoreNtl>> diarizer(piattaforma::mlcore::ComputeUnits computeUnits);

  NemotronTranscribeLiteModels models_;
  AudioMelSpectrogram mel_;
  // One transcription at a time: the mel front end's buffers are shared.
  std::recursive_mutex serie_;
  std::mutex diarizzatoreM_;
  std::optional<piattaforma::mlcore::ComputeUnits> unitaDiarizzatore_;
  std::shared_ptr<fondamenta::Maniglia<std::shared_ptr<DiarizzatoreNtl>>> caricamento_;
};

}  // namespace sonetrakit
