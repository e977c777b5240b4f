#pragma once
// The streaming recogniser variants the package knows: identifiers, names,
// families, repositories and chunk geometry, and the factory of their
// recognisers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Streaming/NemotronStreamingConfig.hpp"
#include "Sonetrakit/Streaming/StreamingAsrManager.hpp"

namespace sonetrakit {

// Chunk geometry of the end-of-utterance models.
enum class StreamingChunkSize { ms160, ms320, ms1280 };

struct StreamingChunkSizes {
  static const std::vector<StreamingChunkSize>& allCases();
  static std::int64_t windowSamples(StreamingChunkSize c);
  static std::int64_t shiftSamples(StreamingChunkSize c);
  static std::int64_t windowMs(StreamingChunkSize c);
  static std::int64_t melFrames(StreamingChunkSize c);
  static std::int64_t encoderFrames(StreamingChunkSize c);
  static std::int64_t preCacheFrames(StreamingChunkSize c);
  static std::string label(StreamingChunkSize c);
  static std::int64_t msPerEncoderFrame(StreamingChunkSize c);
  static Repo repo(StreamingChunkSize c);
};

enum class StreamingEngineFamily { parakeetEou, nemotron, parakeetUnified };

enum class StreamingModelVariant {
  parakeetEou160ms,
  parakeetEou320ms,
  parakeetEou1280ms,
  nemotron2240ms,
  nemotron1120ms,
  nemotron560ms,
  parakeetUnified2080ms,
  parakeetUnified1120ms,
  parakeetUnified320ms,
  parakeetUnified640ms,
  parakeetUnifiedOffline15s,
};

struct StreamingModelVariants {
  static const std::vector<StreamingModelVariant>& allCases();
  static std::string rawValue(StreamingModelVariant v);
  // Exactly the identifiers of the table; none for anything else.
  static std::optional<StreamingModelVariant> fromRawValue(const std::string& raw);
  static std::string displayName(StreamingModelVariant v);
  static StreamingEngineFamily engineFamily(StreamingModelVariant v);
  static std::string familyRawValue(StreamingEngineFamily f);
  static std::optional<StreamingEngineFamily> familyFromRawValue(const std::string& raw);
  static Repo repo(StreamingModelVariant v);
  static std::optional<StreamingChunkSize> eouChunkSize(StreamingModelVariant v);
  static std::optional<NemotronChunkSize> nemotronChunkSize(StreamingModelVariant v);
  // (chunk frames, right-context frames) of the streaming unified variants; none
  // for the others, the offline one included.
  static std::optional<std::pair<std::int64_t, std::int64_t>> unifiedChunkFrames(StreamingModelVariant v);
  static std::size_t hash(StreamingModelVariant v) { return std::hash<std::string>{}(rawValue(v)); }
  // A recogniser not yet loaded; the unified ones with the caller's model
  // configuration or their own default.
  static std::unique_ptr<StreamingAsrManager> createManager(
      StreamingModelVariant v, std::optional<piattaforma::mlcore::ModelConfiguration> configuration = std::nullopt);
};

}  // namespace sonetrakit
