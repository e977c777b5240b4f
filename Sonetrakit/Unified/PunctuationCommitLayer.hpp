#pragma once
// Turns a stream of revised transcripts into committed text, which only grows,
// and a volatile ghost tail: text commits up to a transcript's last sentence
// mark, after the ghost stayed unchanged for the debounce time, on request, or
// at the end of an utterance. Runs on its executor like an actor: every
// operation is called there, and the debounce timer comes back there.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace sonetrakit {

struct CommitReason {
  enum class Kind { punctuation, debounceTimeout, manualCommit, endOfUtterance };
  Kind kind = Kind::manualCommit;
  std::string character;  // the mark, for punctuation

  static CommitReason punctuation(std::string c) { return {Kind::punctuation, std::move(c)}; }
  static CommitReason debounceTimeout() { return {Kind::debounceTimeout, {}}; }
  static CommitReason manualCommit() { return {Kind::manualCommit, {}}; }
  static CommitReason endOfUtterance() { return {Kind::endOfUtterance, {}}; }
  // Same case and, for punctuation, canonically equal characters.
  bool operator==(const CommitReason& o) const;
};

struct CommitLayerUpdate {
  std::string committedText;
  std::string ghostText;
  std::string totalText;
  std::optional<CommitReason> lastCommitReason;
  std::chrono::system_clock::time_point timestamp;
};

class PunctuationCommitLayer : public std::enable_shared_from_this<PunctuationCommitLayer> {
 public:
  using Callback = std::function<void(const CommitLayerUpdate&)>;
  // `debounceTimeout` in seconds, finite and not negative (std::invalid_argument
  // otherwise); the marks are characters (grapheme clusters).
  static std::shared_ptr<PunctuationCommitLayer> make(fondamenta::Esecutore& executor, double debounceTimeout,
                                                      std::set<std::string> punctuationMarks, bool commitOnTimeout);

  CommitLayerUpdate processTranscript(const std::string& transcript);
  CommitLayerUpdate endUtterance();
  CommitLayerUpdate commit();
  void reset();
  void setUpdateCallback(Callback callback) { updateCallback_ = std::move(callback); }

  const std::string& committedText() const { return committedText_; }
  const std::string& ghostText() const { return ghostText_; }
  std::chrono::system_clock::time_point lastUpdateTime() const { return lastUpdateTime_; }
  std::uint64_t debounceGeneration() const { return debounceGeneration_; }

 private:
  PunctuationCommitLayer(fondamenta::Esecutore& executor, double debounceTimeout, std::set<std::string> marks,
                         bool commitOnTimeout);
  void cancelDebounce();
  void scheduleDebounce();
  void commitGhost(const CommitReason& reason);
  CommitLayerUpdate commitWith(CommitReason reason);
  CommitLayerUpdate publish(std::optional<CommitReason> reason);
  void appendGhostToCommitted();
  bool isMark(std::string_view character) const;

  fondamenta::Esecutore& executor_;
  double debounceTimeout_;
  std::set<std::string> punctuationMarks_;  // NFC forms
  bool commitOnTimeout_;
  std::string committedText_;
  std::string ghostText_;
  std::chrono::system_clock::time_point lastUpdateTime_;
  fondamenta::Maniglia<> debounceTask_;
  std::uint64_t debounceGeneration_ = 0;
  Callback updateCallback_;
};

}  // namespace sonetrakit
