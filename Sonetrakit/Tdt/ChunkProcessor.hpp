#pragma once
// The long-audio runner of the offline transducer: plans overlapping 15 s
// windows (quiet starts, pause cuts, a trimmed silent tail), decodes them on a
// pool of managers that share one model set, keeps each window's tokens by its
// index, merges them at the seams into one token run, recovers words lost
// between windows, and builds the result on the calling manager.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/Language.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"

namespace sonetrakit {

struct TokenTuple {
  int token = 0;
  int timestamp = 0;  // encoder frame of the whole audio
  float confidence = 0;
  int duration = 0;  // encoder frames
  bool operator==(const TokenTuple&) const = default;
};
using TokenRun = std::vector<TokenTuple>;
using Vocabulary = std::map<int, std::string>;
using BoundarySet = std::optional<std::set<int>>;
using CaseVariantMap = std::optional<std::map<int, int>>;

class ChunkProcessor {
 public:
  using Samples = std::int64_t;
  std::shared_ptr<const AudioSampleSource> sampleSource;
  Samples totalSamples = 0;
  AppLogger logger{"ChunkProcessor"};
  double overlapSeconds = 2.0;
  int melContextSamples = 1280;
  int noMelWarmupPrefixFrames = 0;

  static constexpr Samples frameSamples = 1280;
  static constexpr Samples modelWindowSamples = 240000;

  struct WindowGeometry {
    Samples chunkSamples = 0, strideSamples = 0, contextSamples = 0, warmupSamples = 0;
    bool operator==(const WindowGeometry&) const = default;
  };
  struct ChunkStartDecision {
    Samples start = 0;
    bool useWarmupPrefix = false;
    bool pauseCut = false;
    bool operator==(const ChunkStartDecision&) const = default;
  };
  struct PlannedWindow {
    int index = 0;
    Samples start = 0, warmupSamples = 0, contextSamples = 0, chunkEnd = 0, audioEnd = 0;
    bool isLastChunk = false;
    bool operator==(const PlannedWindow&) const = default;
  };
  struct WindowFrames {
    Samples decodeStart = 0, end = 0;
    bool operator==(const WindowFrames&) const = default;
  };
  struct TaskResult {
    int index = 0;
    TokenRun tokens;
    int workerIndex = 0;
  };
  struct Plan {
    WindowGeometry geometry;
    std::vector<PlannedWindow> windows;
    std::vector<WindowFrames> frames;
  };
  using SeamFrames = std::optional<std::pair<WindowFrames, WindowFrames>>;

  // Window planning.
  WindowGeometry windowGeometry(bool usesMelChunkContext, std::optional<AsrModelVersion> version) const;
  Samples strideForChunk(Samples chunkSamples) const;
  Samples trailingSilenceEnd() const;
  std::vector<ChunkStartDecision> fixedGridStarts(Samples stride) const;
  std::vector<ChunkStartDecision> planChunkStarts(Samples chunk, Samples stride, bool checkWarmupPrefix,
                                                  bool usePauseCuts) const;
  std::vector<float> blockEnergies() const;
  std::optional<Samples> findPauseCut(Samples previousStart, Samples chunk, const std::vector<float>& energies) const;
  bool startsInSpeech(Samples position) const;
  float meanSquareAround(Samples centre, Samples halfWidth) const;
  std::vector<PlannedWindow> buildWindows(const std::vector<ChunkStartDecision>& decisions,
                                          const WindowGeometry& geometry, Samples effectiveEnd, bool endWasTrimmed,
                                          bool hasEncoderLadder) const;
  // The warm-up of a last window that starts less than a chunk before the end
  // of the speech, widened so that it holds about a whole chunk.
  static Samples backFilledWarmup(Samples start, Samples warmup, Samples chunk, Samples effectiveEnd);
  static std::vector<WindowFrames> windowFrames(const std::vector<PlannedWindow>& windows);
  Plan planWindows(bool usesMelChunkContext, std::optional<AsrModelVersion> version, int ladderRungs) const;

  // The run.
  using ProgressHandler = std::function<void(double)>;
  ASRResult process(const AsrManager& manager, std::chrono::steady_clock::time_point startTime,
                    const ProgressHandler& progressHandler, std::optional<Language> language) const;
  // The calling manager first, then copies sharing its models; none without
  // a loaded model set when more than one is asked for.
  static std::optional<std::vector<AsrManager>> makeWorkerPool(const AsrManager& manager, int count,
                                                               const AppLogger& logger);
  static TaskResult decodePlannedWindow(int decoderLayers, std::vector<float> samples, const PlannedWindow& window,
                                        const AsrManager& worker, Samples padLength, std::optional<Language> language,
                                        int workerIndex);

  // Seam-gap repair: holes of the merged run that hold speech are decoded
  // again from excerpts around them, on the worker pool.
  // An excerpt [start, start + length) of the audio, read by the worker that decodes it.
  struct Placement {
    Samples start = 0, length = 0;
    bool isLastChunk = false;
  };
  struct SeamGapProbe {
    int gapStartFrame = 0, gapEndFrame = 0;
    std::optional<std::pair<std::string, int>> leadWord;
    std::pair<std::string, int> tailWord;
    std::vector<Placement> placements;
  };
  struct ProbeResult {
    int probeIndex = 0, workerIndex = 0;
    TokenRun tokens;
  };
  float adaptiveSilenceThreshold() const;
  double speechSeconds(Samples first, Samples end, float threshold) const;
  TokenRun repairSeamGaps(TokenRun tokens, const std::vector<const AsrManager*>& workers, int decoderLayers,
                          Samples padLength, const std::vector<double>& ladderSeconds, double minGapSeconds,
                          float silenceThreshold, const BoundarySet& boundary, const Vocabulary& vocabulary,
                          std::optional<Language> language) const;
  ProbeResult decodeSeamGapProbe(const SeamGapProbe& probe, const AsrManager& worker, int decoderLayers,
                                 Samples padLength, const BoundarySet& boundary, const Vocabulary& vocabulary,
                                 std::optional<Language> language, int probeIndex, int workerIndex) const;
  static TokenRun extractGapTokens(const std::vector<int>& ids, const std::vector<int>& timestamps,
                                   const std::vector<float>& confidences, const std::vector<int>& durations,
                                   int gapStartFrame, int gapEndFrame,
                                   const std::optional<std::pair<std::string, int>>& leadWord,
                                   const std::pair<std::string, int>& tailWord, const BoundarySet& boundary,
                                   const Vocabulary& vocabulary);
  static bool hasConfidentMedian(const TokenRun& tokens);

  // Dual-decode arbitration: the first seams decoded under three window
  // plans, one plan chosen by fixed thresholds, the rest decoded with it.
  struct DualDecodeMeasures {
    int countA = 0, countB = 0, countC = 0;
    float confA = 0, confB = 0, confC = 0;
    float ratioB = 1, ratioC = 1, agreement = 1;
    char choice = 'A';
    // The diagnostic line.
    std::string line() const;
  };
  // Sums of the probed windows' confidences, per plan, and the tokens of plan
  // A that plan C reproduces.
  static DualDecodeMeasures arbitrate(int countA, int countB, int countC, float sumA, float sumB, float sumC,
                                      int matchedA);
  ASRResult processWithDualDecodeArbitration(const AsrManager& manager, const AsrManager& decoder, int decoderLayers,
                                             Samples padLength, std::chrono::steady_clock::time_point startTime,
                                             const ProgressHandler& progressHandler,
                                             std::optional<Language> language) const;
  TokenRun decodeWindowFromStart(Samples start, Samples chunk, Samples warmup, Samples audioLimit,
                                 const AsrManager& worker, int decoderLayers, Samples padLength,
                                 std::optional<Language> language) const;

  // Seams.
  TokenRun mergeSeam(const TokenRun& left, const TokenRun& right, const BoundarySet& boundary,
                     const CaseVariantMap& caseVariants, const SeamFrames& frames) const;
  TokenRun removeRepeatedWords(const TokenRun& tokens, const Vocabulary& vocabulary) const;
  static std::optional<std::size_t> lastBoundaryIndex(const TokenRun& tokens, std::size_t from,
                                                      const BoundarySet& boundary);
  static bool truncateBeforeLastBoundary(TokenRun& tokens, const BoundarySet& boundary);

  // Token word utilities.
  static bool hasWordCharacter(const std::string& text);
  static std::string strippedPiece(const std::string& piece);
  static BoundarySet wordBoundaryTokenIds(const Vocabulary& vocabulary);
  static CaseVariantMap caseVariantTokenMap(const Vocabulary& vocabulary);
  static bool isWordStart(int token, const BoundarySet& boundary, const Vocabulary& vocabulary);
  static void dropLeadingContinuations(TokenRun& tokens, const BoundarySet& boundary, const Vocabulary& vocabulary);
  static std::vector<std::pair<std::size_t, std::size_t>> wordSpans(const TokenRun& tokens,
                                                                    const BoundarySet& boundary,
                                                                    const Vocabulary& vocabulary);
  static std::string normalizedWordText(const std::vector<int>& ids, const Vocabulary& vocabulary);
  static std::string spanText(std::size_t start, std::size_t end, const TokenRun& tokens,
                              const Vocabulary& vocabulary);
  static std::pair<std::string, int> neighbourWord(const TokenRun& tokens, std::size_t index, int step,
                                                   const BoundarySet& boundary, const Vocabulary& vocabulary);
  static TokenRun makeTokenTuples(const std::vector<int>& ids, const std::vector<int>& timestamps,
                                  const std::vector<float>& confidences, const std::vector<int>& durations);
  static TokenRun enforceMonotonicTimestamps(TokenRun tokens);
  static void sortedByTimestamp(TokenRun& tokens);
  static std::vector<int> tokens(const TokenRun& run);
  static std::vector<int> timestamps(const TokenRun& run);
  static std::vector<float> confidences(const TokenRun& run);
  static std::vector<int> durations(const TokenRun& run);

  // A window's hypothesis as token tuples (none when nothing was decoded).
  static TokenRun windowTokens(const TdtHypothesis& hypothesis, int encoderLength);
  // The result of a run, assembled on the calling manager.
  ASRResult makeResult(const AsrManager& manager, const TokenRun& tokens,
                       std::chrono::steady_clock::time_point startTime) const;

  // Reads [from, from + count) into zeros (samples past the end stay 0), with
  // room for `room` samples, so that padding a window to the model's length
  // later does not move it again.
  std::vector<float> read(Samples from, Samples count, Samples room = 0) const;
  // Each frame's sum of squares, over the frames [from + k * frameSamples, ...)
  // for k < frames read as `read` does, each added in its samples' order in an
  // Acc (float or double): several frames at once, each on its own sum.
  template <class Acc>
  std::vector<Acc> frameSquareSums(Samples from, Samples frames) const;
};

}  // namespace sonetrakit
