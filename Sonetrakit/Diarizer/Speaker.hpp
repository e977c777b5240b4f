#pragma once
// One known speaker of the segmentation-and-embedding diarizer: the main voice
// embedding, speech time, timestamps and a bounded history of per-segment
// embeddings; a thread-safe snapshot of it; and how known speakers are loaded.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Uuid.hpp"

namespace sonetrakit {

using TimePoint = std::chrono::system_clock::time_point;

struct RawEmbedding {
  RawEmbedding() = default;
  // Stores the embedding at unit length.
  RawEmbedding(fondamenta::Uuid segmentId, const std::vector<float>& embedding, TimePoint timestamp);

  fondamenta::Uuid segmentId;
  std::vector<float> embedding;
  TimePoint timestamp{};
};

struct SendableSpeaker;

class Speaker {
 public:
  static constexpr std::size_t kRawEmbeddingCap = 50;

  Speaker(std::optional<std::string> id, std::optional<std::string> name, const std::vector<float>& currentEmbedding,
          float duration = 0, std::optional<TimePoint> createdAt = std::nullopt,
          std::optional<TimePoint> updatedAt = std::nullopt, bool isPermanent = false);

  const std::string& id() const { return id_; }

  std::string name;
  std::vector<float> currentEmbedding;
  float duration = 0;
  TimePoint createdAt{};
  TimePoint updatedAt{};
  std::int64_t updateCount = 1;
  std::vector<RawEmbedding> rawEmbeddings;
  bool isPermanent = false;

  void addRawEmbedding(const RawEmbedding& raw);
  void recalculateMainEmbedding();
  void updateMainEmbedding(float duration, const std::vector<float>& embedding, fondamenta::Uuid segmentId,
                           float alpha);
  void mergeWith(const Speaker& other, std::optional<std::string> keepName = std::nullopt);
  std::optional<RawEmbedding> removeRawEmbedding(const fondamenta::Uuid& segmentId);

  SendableSpeaker toSendable() const;

  // Identity is the id alone.
  bool operator==(const Speaker& o) const { return id_ == o.id_; }

 private:
  friend void from_json(const nlohmann::json& j, Speaker& s);
  Speaker() = default;
  std::string id_;

 public:
  static Speaker fromJson(const nlohmann::json& j);
};

struct SendableSpeaker {
  SendableSpeaker(std::int64_t id, std::string name, float duration, std::vector<float> mainEmbedding,
                  TimePoint createdAt, TimePoint updatedAt);
  explicit SendableSpeaker(const Speaker& speaker);

  std::int64_t id;
  std::string name;
  float duration;
  std::vector<float> mainEmbedding;
  TimePoint createdAt;
  TimePoint updatedAt;

  std::string label() const;
  bool operator==(const SendableSpeaker& o) const { return id == o.id && name == o.name; }
};

enum class SpeakerInitializationMode { reset, merge, overwrite, skip };

// An id read as a number: optional sign, ASCII digits, within 64-bit range.
std::optional<std::int64_t> speakerNumber(const std::string& id);

// Keyed form; points in time as seconds since the Unix epoch.
void to_json(nlohmann::json& j, const RawEmbedding& r);
void from_json(const nlohmann::json& j, RawEmbedding& r);
void to_json(nlohmann::json& j, const Speaker& s);

}  // namespace sonetrakit

template <>
struct std::hash<sonetrakit::Speaker> {
  std::size_t operator()(const sonetrakit::Speaker& s) const noexcept { return std::hash<std::string>{}(s.id()); }
};
template <>
struct std::hash<sonetrakit::SendableSpeaker> {
  std::size_t operator()(const sonetrakit::SendableSpeaker& s) const noexcept { return std::hash<std::int64_t>{}(s.id); }
};
